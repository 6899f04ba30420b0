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
    if (!QFileInfo::exists(path))
        throw LedgerError(QStringLiteral("找不到设置文件“%1”").arg(shown));
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        throw LedgerError(QStringLiteral("无法读取设置文件“%1”：%2").arg(shown, probe.errorString()));
    probe.close();
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw LedgerError(QStringLiteral("设置文件“%1”格式有误").arg(shown));
    Settings settings;
    settings.m_key = ini.value(QStringLiteral("database/key")).toString().toUtf8();
    if (settings.m_key.isEmpty())
        throw LedgerError(QStringLiteral("设置文件“%1”中没有数据库密钥").arg(shown));
    settings.m_web = ini.value(QStringLiteral("web/address")).toString();
    if (settings.m_web.isEmpty())
        settings.m_web =
            QUrl::fromLocalFile(QFileInfo(helpPagePath(programDir)).absoluteFilePath()).toString();
    return settings;
}

void Settings::write(const QString& programDir, const QByteArray& databaseKey, const QString& webAddress)
{
    const QString path = pathIn(programDir);
    // Create it empty with owner-only rights first, so the key is never readable by others.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw LedgerError(QStringLiteral("无法写入设置文件“%1”：%2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    file.close();
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(QStringLiteral("database/key"), QString::fromUtf8(databaseKey));
    ini.setValue(QStringLiteral("web/address"), webAddress);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw LedgerError(QStringLiteral("无法写入设置文件“%1”").arg(QDir::toNativeSeparators(path)));
}

QUrl Settings::openableWebAddress() const
{
    const QUrl url(m_web, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return {};
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    if (scheme == QLatin1String("file") && url.isLocalFile())
        return url;
    return {};
}
