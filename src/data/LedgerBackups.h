#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// How many copies the thinning keeps: the newest of each of that many days,
// weeks and months (zhangbu.ini: backup/daily, backup/weekly, backup/monthly).
struct BackupCounts
{
    int daily = 7;
    int weekly = 4;
    int monthly = 12;
};

// The encrypted copies of the ledger in the folder backup/ beside it, named
// kvt-YYYYMMDD-HHMMSS.bak, keyed with the ledger's own key (so they open with
// the same kvt.key); written, thinned out, listed and put back in place.
class LedgerBackups final
{
public:
    using Counts = BackupCounts;

    enum class State { Intact, Damaged, Newer };

    struct Copy
    {
        QString path;
        QDateTime at;       // from the file name
        qint64 entries = 0; // journal entries; 0 for a damaged copy
        qint64 size = 0;    // bytes
        State state = State::Damaged;
    };

    // backup/ in the ledger's folder.
    static QString folderFor(const QString& ledgerPath);
    // "kvt-YYYYMMDD-HHMMSS.bak" for that moment.
    static QString fileName(const QDateTime& at);
    // The moment a copy's file name tells; invalid for any other name.
    static QDateTime timeOf(const QString& fileName);
    // Whether backupDir holds a copy made on that day.
    static bool hasCopyOn(const QString& backupDir, const QDate& day);

    // Copies the ledger through the engine's online backup (one read transaction,
    // so a writer elsewhere never leaves it half old, half new) into a temporary
    // file in backupDir, checks that it opens with the key and passes the
    // integrity check, then renames it into place and thins out the older copies
    // (the new one always stays).
    // Returns the copy's path. Throws LedgerError with a Chinese message when
    // backupDir is no folder, cannot be written or the disk is full; the
    // temporary file is removed and the older copies stay.
    static QString write(const QString& ledgerPath, const QByteArray& key, const QString& backupDir,
                         const Counts& counts = Counts{}, const QDateTime& at = QDateTime::currentDateTime());

    // The names among these to remove so that only the newest copy of each of
    // the newest counts.daily days, counts.weekly weeks and counts.monthly
    // months stays. Names that are not copies' names are never removed.
    static QStringList toRemove(const QStringList& names, const Counts& counts);

    // Every copy in backupDir, newest first, each opened with the key and checked.
    static QList<Copy> list(const QString& backupDir, const QByteArray& key);

    // A copy's state: opened with the key, of a schema this program knows, and
    // passing the integrity check. *entries gets its journal's entry count.
    static State check(const QString& path, const QByteArray& key, qint64* entries = nullptr);

    // Writes the current ledger as a copy of its own, then checks backupFile and
    // puts it in place of the ledger: copied to a temporary file in the ledger's
    // folder, flushed to disk, checked again and renamed over the ledger, so the
    // ledger file is always one whole ledger, the old or the restored. Returns
    // the path of the copy of the old ledger. Throws LedgerError (the ledger
    // left as it was) for a damaged or newer copy or a failed write.
    static QString restore(const QString& ledgerPath, const QByteArray& key, const QString& backupFile,
                           const QString& backupDir);
};
