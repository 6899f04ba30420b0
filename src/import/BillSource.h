#pragma once

#include "BillArchive.h"
#include "CsvTable.h"

#include <optional>
#include <QByteArray>
#include <QString>
#include <QVector>

// A bill file as the user picked it: a CSV, a workbook (.xlsx), or a ZIP that
// holds either, perhaps locked with a password. Told apart by their bytes, not
// their names. Everything stays in memory: nothing is unpacked to disk. No widgets.
class BillSource final
{
public:
    enum class Kind { Csv, Workbook, Archive };

    // Reads the whole file, a regular file of at most CsvTable::kMaxBytes.
    // Throws ImportError (also for a damaged ZIP or one with an unsafe entry
    // path) or CsvTable::Stopped.
    static BillSource open(const QString& path, const CsvTable::Progress& progress = {});

    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }

    // A ZIP's bills, in the order it holds them; none for a CSV or a workbook.
    QVector<BillArchive::Entry> entries() const;
    bool needsPassword(int entry) const;

    // The records of the bill: the file itself (entry unused), or the ZIP's
    // entry, decrypted with password when it is locked. The table names the
    // entry in its messages. A CSV or workbook gives its records once; a ZIP's
    // entries may be asked for again (another password). Throws ImportError,
    // BillArchive::WrongPassword or CsvTable::Stopped.
    CsvTable table(int entry, const QString& password, const CsvTable::Progress& progress = {});

private:
    Kind m_kind = Kind::Csv;
    QString m_path;
    QByteArray m_bytes; // a CSV's or workbook's, until table() takes them
    std::optional<BillArchive> m_archive;
};
