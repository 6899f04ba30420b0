#pragma once

#include "CsvTable.h"

#include <exception>
#include <memory>
#include <QByteArray>
#include <QString>
#include <QVector>

// A ZIP bill opened from memory: which bills it holds, and one of them decrypted
// and inflated in memory. Nothing is ever written to disk. Copies share the opened
// archive, so they are cheap; use them from one thread at a time.
class BillArchive final
{
public:
    // name is decoded as UTF-8 when the entry says so or is valid UTF-8, else as
    // GB18030 (Chinese Windows writes names in GBK without saying so); size is the
    // one the archive declares.
    struct Entry
    {
        int index = -1;
        QString name;
        qint64 size = 0;
        bool encrypted = false;
    };
    struct WrongPassword final : std::exception
    {
        const char* what() const noexcept override;
    };

    // By the signature a ZIP starts with (an .xlsx package is a ZIP too).
    static bool isZip(const QByteArray& bytes);

    // Throws ImportError naming the file by its name: not a ZIP, damaged or cut
    // off (also a central directory that does not agree with the entries), an
    // entry whose path leads out of the archive (a ".." part, absolute, a drive
    // letter; "\" counts as "/") refuses the whole archive, or no .csv or .xlsx in it.
    static BillArchive open(QByteArray bytes, const QString& path);

    // The .csv and .xlsx entries (by their ending, in any case) in archive order;
    // folders and what lies under __MACOSX/ are left out.
    const QVector<Entry>& bills() const { return m_bills; }

    // The bytes of the entry with this index, decrypted with password when it is
    // encrypted. At most limit bytes are ever produced, whatever the archive
    // declares: a larger entry throws ImportError (a ZIP bomb is refused, not
    // expanded), as does a damaged one or one of another size than declared. A wrong
    // password throws WrongPassword: refused by the password check, or, as a wrong
    // traditional password that passes its one check byte does, giving data that
    // does not inflate or fails the checksum. progress is told thousandths of the
    // declared size; returning false throws CsvTable::Stopped.
    QByteArray read(int index, const QString& password, qint64 limit,
                    const CsvTable::Progress& progress = {}) const;

private:
    struct Archive;

    BillArchive() = default;

    std::shared_ptr<Archive> m_archive;
    QString m_name;
    QVector<Entry> m_bills;
};
