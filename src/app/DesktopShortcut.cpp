#include "DesktopShortcut.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace DesktopShortcut {
namespace {

// Desktop entry values escape backslashes; Exec needs its argument quoted as well.
QString escaped(QString value)
{
    return value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

QString quotedExec(const QString& path)
{
    QString quoted = path;
    for (const char* special : {"\\", "\"", "`", "$"})
        quoted.replace(QLatin1String(special), QLatin1String("\\") + QLatin1String(special));
    return escaped(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

} // namespace

QString fileName()
{
    return QStringLiteral("栎川账簿.desktop");
}

bool write(const QString& programPath, const QString& desktopDir)
{
    const QFileInfo program(programPath);
    if (desktopDir.isEmpty() || !QFileInfo(desktopDir).isDir() || !program.isFile())
        return false;
    const QString folder = program.absolutePath();
    const QString icon = QDir(folder).filePath(QStringLiteral("zhangbu.png"));
    QString text =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=栎川账簿\nExec=%1\nPath=%2\nTerminal=false\n")
            .arg(quotedExec(program.absoluteFilePath()), escaped(folder));
    if (QFileInfo::exists(icon))
        text += QStringLiteral("Icon=%1\n").arg(escaped(icon));
    QSaveFile file(QDir(desktopDir).filePath(fileName()));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return false;
    // Desktops start only launchers that are marked executable.
    QFile::setPermissions(file.fileName(),
                          QFile::permissions(file.fileName()) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

} // namespace DesktopShortcut
