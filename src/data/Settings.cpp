/*
 * Reads and rewrites the INI settings through QSettings, with checks around it that turn failures
 * into LedgerError messages naming the file. load() copies the values into a Settings object,
 * which does not follow later changes to the file. write() and removeDatabaseKey() work on the
 * file alone, so an object loaded earlier keeps its old key. noKeyWithout() and
 * openableWebAddress() judge the values already loaded.
 */
#include "Settings.h"

#include "LedgerError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

QString Settings::pathIn(const QString& programDir)
{
    return QDir(programDir).filePath(fileName());
}

QString Settings::helpPagePath(const QString& programDir)
{
    return QDir(programDir).filePath(QStringLiteral("help.html"));
}

Settings Settings::load(const QString& programDir)
{
    const QString path = pathIn(programDir);
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.exists())
        throw LedgerError(QStringLiteral("找不到设置文件“%1”").arg(shown), LedgerError::Kind::File);
    // A folder, a pipe or a device in its place is refused before it is opened:
    // reading a pipe would wait for a writer forever.
    if (!info.isFile())
        throw LedgerError(QStringLiteral("无法读取设置文件“%1”：不是普通文件").arg(shown),
                          LedgerError::Kind::File);
    // Opened once just to get the system's reason for a refusal, since QSettings reports a bare
    // status without a text.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        throw LedgerError(QStringLiteral("无法读取设置文件“%1”：%2").arg(shown, probe.errorString()),
                          LedgerError::Kind::File);
    probe.close();
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw LedgerError(QStringLiteral("设置文件“%1”格式有误").arg(shown));
    Settings settings;
    // A missing entry gives an empty key and no error here; noKeyWithout() is what turns that into
    // one.
    settings.m_key = ini.value(QStringLiteral("database/key")).toString().toUtf8();
    settings.m_web = ini.value(QStringLiteral("web/address")).toString();
    // Read as text, so a bad entry can be told from a real 0, which is kept. " 14 " gives 14,
    // while "-1", "abc" and 3000000000 (too large for int) give the fallback.
    auto count = [&ini](const char* name, int fallback) {
        bool ok = false;
        const int value = ini.value(QLatin1String(name)).toString().trimmed().toInt(&ok);
        return ok && value >= 0 ? value : fallback;
    };
    // The fallback passed is the member's own initial value, so the defaults stand in the header
    // alone.
    settings.m_backupDaily = count("backup/daily", settings.m_backupDaily);
    settings.m_backupWeekly = count("backup/weekly", settings.m_backupWeekly);
    settings.m_backupMonthly = count("backup/monthly", settings.m_backupMonthly);
    settings.m_binKeepDays = count("bin/keepDays", settings.m_binKeepDays);
    // The path is made absolute because programDir may be relative, and a file address must not
    // depend on the current directory.
    if (settings.m_web.isEmpty())
        settings.m_web =
            QUrl::fromLocalFile(QFileInfo(helpPagePath(programDir)).absoluteFilePath()).toString();
    return settings;
}

void Settings::write(const QString& programDir, const QByteArray& databaseKey, const QString& webAddress)
{
    const QString path = pathIn(programDir);
    const QString shown = QDir::toNativeSeparators(path);
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Owner-only before it holds anything, whatever the umask: a new file is
    // created so, an existing one loses the others' rights before it is emptied.
    QFile file(path);
    const QFileInfo info(path);
    const bool existed = info.exists();
    // Tested before setPermissions, which would otherwise change the rights of a folder standing
    // at this path.
    if (existed && !info.isFile())
        throw LedgerError(QStringLiteral("无法写入设置文件“%1”：不是普通文件").arg(shown));
    if (existed && !file.setPermissions(ownerOnly))
        throw LedgerError(QStringLiteral("无法写入设置文件“%1”：%2").arg(shown, file.errorString()));
    // NewOnly makes the open fail if something has appeared at the path since exists() was asked,
    // so it is not overwritten unchecked.
    const bool opened = existed ? file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                                : file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
    // The umask can take bits away from the rights given at creation; setting them again makes
    // them exact.
    if (!opened || !file.setPermissions(ownerOnly))
        throw LedgerError(QStringLiteral("无法写入设置文件“%1”：%2").arg(shown, file.errorString()));
    file.close();
    // QSettings writes a copy and renames it over the file, keeping its rights.
    QSettings ini(path, QSettings::IniFormat);
    // The file was emptied above, so QSettings starts from nothing: backup and bin entries of an
    // earlier file are not carried over, and load() then uses their defaults.
    if (!databaseKey.isEmpty())
        ini.setValue(QStringLiteral("database/key"), QString::fromUtf8(databaseKey));
    ini.setValue(QStringLiteral("web/address"), webAddress);
    // Written now rather than in the destructor, so that status() can still report a failure.
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw LedgerError(QStringLiteral("无法写入设置文件“%1”").arg(shown));
}

void Settings::removeDatabaseKey(const QString& programDir)
{
    const QString path = pathIn(programDir);
    const QString shown = QDir::toNativeSeparators(path);
    // isFile() is also false for a missing path, so a missing file is refused with the same
    // message.
    if (!QFileInfo(path).isFile())
        throw LedgerError(QStringLiteral("无法写入设置文件“%1”：不是普通文件").arg(shown));
    // QSettings writes a copy and renames it over the file: the old one stays whole until then.
    QSettings ini(path, QSettings::IniFormat);
    // QSettings takes the removal of an absent entry as no error, so a file without a key is
    // accepted.
    ini.remove(QStringLiteral("database/key"));
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw LedgerError(QStringLiteral("无法写入设置文件“%1”").arg(shown));
}

// Does nothing when a key was loaded. The message states that slotFile is missing without testing
// it, so the caller must have found that out first.
void Settings::noKeyWithout(const QString& programDir, const QString& slotFile) const
{
    if (m_key.isEmpty())
        throw LedgerError(
            QStringLiteral("设置文件“%1”中没有数据库密钥，密钥文件“%2”也不存在")
                .arg(QDir::toNativeSeparators(pathIn(programDir)), QFileInfo(slotFile).fileName()),
            LedgerError::Kind::File);
}

QUrl Settings::openableWebAddress() const
{
    // Strict parsing rejects malformed text instead of repairing it, and a bare host name without
    // a scheme counts as relative; both give the empty QUrl.
    const QUrl url(m_web, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return {};
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    // The help page address that load() falls back to passes through here.
    if (scheme == QLatin1String("file") && url.isLocalFile())
        return url;
    return {};
}
