#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A throw-away program folder around a copy of a cached ledger: kvt.dll,
// zhangbu.ini with its key and the three pick lists. It lives beside the cache
// (on a real disk, so commits pay for their syncs) and is removed with the object.
class ProgramCopy final
{
public:
    // Throws LedgerError.
    ProgramCopy(const QString& cachedLedger, const QString& besideFolder, const QByteArray& key);

    // Fills a folder with the copied ledger, the settings with its key and the
    // pick lists: everything a program folder holds but the executable. Throws
    // LedgerError.
    static void fill(const QString& folder, const QString& cachedLedger, const QByteArray& key);

    // Removes what a process that ended without cleaning up left beside the cache.
    static void removeLeftovers(const QString& besideFolder, qint64 pid);

    QString path() const { return m_dir.path(); }
    QString ledgerPath() const;
    const QByteArray& key() const { return m_key; }

private:
    static QString prefix(qint64 pid);

    QTemporaryDir m_dir;
    QByteArray m_key;
};
