#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The settings file zhangbu.ini in the program folder (Qt's INI format, readable
// only by the user): the database key and the configured web address.
class Settings final
{
public:
    static QString fileName() { return QStringLiteral("zhangbu.ini"); }
    static QString pathIn(const QString& programDir);
    static QString helpPagePath(const QString& programDir);

    // Throws LedgerError naming the file when it is missing, no regular file or
    // unreadable. Never writes to it.
    static Settings load(const QString& programDir);
    // Writes the settings file, owner-only (0600) from its creation on; an empty
    // key writes none (the key lies sealed in the key-slot file). Throws LedgerError.
    static void write(const QString& programDir, const QByteArray& databaseKey, const QString& webAddress);
    // Takes the database key out of the settings file, the rest kept; the file
    // is replaced whole. Throws LedgerError.
    static void removeDatabaseKey(const QString& programDir);

    // The key of an older folder; empty in one whose key is sealed in kvt.key.
    const QByteArray& databaseKey() const { return m_key; }
    // Throws LedgerError naming both files when the settings hold no key, for
    // a folder whose key-slot file slotFile is missing too.
    void noKeyWithout(const QString& programDir, const QString& slotFile) const;
    const QString& webAddress() const { return m_web; }
    // How many automatic backups stay: backup/daily, backup/weekly and
    // backup/monthly (7, 4 and 12 when missing, negative or not a number).
    int backupDaily() const { return m_backupDaily; }
    int backupWeekly() const { return m_backupWeekly; }
    int backupMonthly() const { return m_backupMonthly; }
    // How many days a deleted entry stays in the recycle bin: bin/keepDays (90
    // when missing, negative or not a number).
    int binKeepDays() const { return m_binKeepDays; }

    // The address the web commands may open: an absolute http or https address,
    // or a file address; anything else gives an empty QUrl.
    QUrl openableWebAddress() const;

private:
    QByteArray m_key;
    QString m_web;
    int m_backupDaily = 7;
    int m_backupWeekly = 4;
    int m_backupMonthly = 12;
    int m_binKeepDays = 90;
};
