#include "DesktopShortcut.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace DesktopShortcut {
namespace {

// The escapes of a string value: backslash, line breaks, tabs, and a leading blank.
QString escaped(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case ' ':
            out += out.isEmpty() ? QLatin1String("\\s") : QLatin1String(" ");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The program as the one quoted argument of Exec: the reserved characters are
// backslash-escaped inside the quotes, a literal "%" is doubled so that it is no
// field code, and the whole is then escaped as a string value.
QString quotedExec(const QString& path)
{
    QString quoted = path;
    for (const char* reserved : {"\\", "\"", "`", "$"})
        quoted.replace(QLatin1String(reserved), QLatin1String("\\") + QLatin1String(reserved));
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    return escaped(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

// File managers that ask before starting an unknown launcher take this mark as
// the user's consent; where gio is missing or refuses, the launcher still works.
void markTrusted(const QString& file)
{
    QProcess gio;
    gio.setProgram(QStringLiteral("gio"));
    gio.setArguments(
        {QStringLiteral("set"), file, QStringLiteral("metadata::trusted"), QStringLiteral("true")});
    gio.setStandardInputFile(QProcess::nullDevice());
    gio.setStandardOutputFile(QProcess::nullDevice());
    gio.setStandardErrorFile(QProcess::nullDevice());
    gio.start();
    if (gio.waitForStarted(2000) && !gio.waitForFinished(5000))
        gio.kill();
    gio.waitForFinished(1000);
}

// A link named after the program's path, so each program folder keeps its own
// and writing the shortcut again replaces it. Empty when it cannot be made.
QString launcherFor(const QString& program, const QString& launcherDir)
{
    if (launcherDir.isEmpty() || launcherDir.contains(QLatin1Char('%')) || !QDir().mkpath(launcherDir))
        return {};
    const QByteArray hash = QCryptographicHash::hash(program.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString link =
        QDir(launcherDir).filePath(QStringLiteral("zhangbu-") + QLatin1String(hash.left(16)));
    const QFileInfo existing(link);
    if (existing.isSymLink() && existing.symLinkTarget() == program)
        return link;
    if ((existing.exists() || existing.isSymLink()) && !QFile::remove(link))
        return {};
    return QFile::link(program, link) ? link : QString();
}

// The entry for program started in folder, with icon (a file or a theme's icon
// name; none when empty).
bool writeEntry(const QFileInfo& program, const QString& folder, const QString& icon,
                const QString& desktopDir, const QString& launcherDir)
{
    if (desktopDir.isEmpty() || !QFileInfo(desktopDir).isDir() || !program.isFile())
        return false;
    // The program finds its folder through its real path, and Path gives the
    // working folder: started through the link it runs as from its own folder.
    QString target = program.absoluteFilePath();
    if (target.contains(QLatin1Char('%'))) {
        target = launcherFor(target, launcherDir);
        if (target.isEmpty())
            return false;
    }
    QString text =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=栎川账簿\nExec=%1\nPath=%2\nTerminal=false\n")
            .arg(quotedExec(target), escaped(folder));
    if (!icon.isEmpty())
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
    markTrusted(file.fileName());
    return true;
}

} // namespace

QString fileName()
{
    return QStringLiteral("栎川账簿.desktop");
}

QString applicationId()
{
    return QStringLiteral("cn.lichuan.zhangbu");
}

bool write(const QString& programPath, const QString& desktopDir, const QString& launcherDir)
{
    const QFileInfo program(programPath);
    const QString folder = program.absolutePath();
    const QString icon = QDir(folder).filePath(QStringLiteral("zhangbu.png"));
    return writeEntry(program, folder, QFileInfo::exists(icon) ? icon : QString(), desktopDir, launcherDir);
}

bool writeInstalled(const QString& programPath, const QString& workingFolder, const QString& desktopDir,
                    const QString& launcherDir)
{
    return writeEntry(QFileInfo(programPath), QDir::cleanPath(QFileInfo(workingFolder).absoluteFilePath()),
                      applicationId(), desktopDir, launcherDir);
}

QString defaultLauncherDir()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("zhangbu/launchers"));
}

} // namespace DesktopShortcut
