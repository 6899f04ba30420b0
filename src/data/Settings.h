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

    // Throws LedgerError naming the file when it is missing, no regular file,
    // unreadable or holds no key. Never writes to it.
    static Settings load(const QString& programDir);
    // Writes the settings file, owner-only (0600) from its creation on. Throws LedgerError.
    static void write(const QString& programDir, const QByteArray& databaseKey, const QString& webAddress);

    const QByteArray& databaseKey() const { return m_key; }
    const QString& webAddress() const { return m_web; }

    // The address the web commands may open: an absolute http or https address,
    // or a file address; anything else gives an empty QUrl.
    QUrl openableWebAddress() const;

private:
    QByteArray m_key;
    QString m_web;
};
