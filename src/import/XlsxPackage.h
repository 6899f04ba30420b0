#pragma once

#include "CsvTable.h"

#include <memory>
#include <QByteArray>
#include <QString>
#include <zip.h>

// An .xlsx package opened from memory: its parts by name, and the progress of
// reading them, told in thousandths of the bytes all planned parts declare.
class XlsxPackage final
{
public:
    struct ZipCloser
    {
        void operator()(zip_t* zip) const { zip_discard(zip); }
    };
    using Zip = std::unique_ptr<zip_t, ZipCloser>;

    // The ZIP the bytes hold, read in place (the bytes must outlive it); null
    // when they are none, *damaged telling a ZIP that is broken or cut off.
    static Zip open(const QByteArray& bytes, bool* damaged);

    // name is the file's name in messages.
    XlsxPackage(zip_t* zip, const QString& name, const CsvTable::Progress& progress);

    zip_t* zip() const { return m_zip; }
    const QString& name() const { return m_name; }
    // A part's index by its name, in any case (part names are not case-sensitive); -1 when absent.
    zip_int64_t locate(const QString& part) const;
    // The size the package declares for a part; -1 when it declares none.
    qint64 declaredSize(zip_int64_t index) const;

    // Counts a part into the bytes the progress is a share of; a part read
    // again (a sheet read a second time) is counted again.
    void plan(zip_int64_t index);
    // Told of the bytes inflated from any part. Throws CsvTable::Stopped when progress asks to stop.
    void inflated(qint64 bytes);

private:
    zip_t* m_zip;
    QString m_name;
    const CsvTable::Progress& m_progress;
    qint64 m_planned = 0;
    qint64 m_done = 0;
    qint64 m_nextReport = 0;
    int m_told = 0;
};
