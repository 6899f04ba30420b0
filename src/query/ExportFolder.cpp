#include "ExportFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

namespace ExportFolder {
namespace {

const QString kPrefix = QStringLiteral("zhangbu-export-");

// A real folder (not a link to one) that belongs to this user and no one else may enter.
bool isOwnPrivateFolder(const QString& path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

void removeOwnFiles(const QString& folder)
{
    QDir dir(folder);
    // The workbook, and the part a run that ended while writing left behind.
    dir.remove(fileName());
    dir.remove(fileName() + QStringLiteral(".part"));
    // Succeeds only when nothing else lies in the folder.
    QDir().rmdir(folder);
}

} // namespace

QString fileName()
{
    return QStringLiteral("查账结果.xlsx");
}

QString create()
{
    QTemporaryDir dir(QDir::tempPath() + QLatin1Char('/') + kPrefix + QStringLiteral("XXXXXX"));
    if (!dir.isValid())
        return {};
    dir.setAutoRemove(false);
    if (!isOwnPrivateFolder(dir.path())) {
        QDir().rmdir(dir.path());
        return {};
    }
    return dir.path();
}

void remove(const QString& folder)
{
    if (!folder.isEmpty())
        removeOwnFiles(folder);
}

void removeEarlier()
{
    const QDir temp(QDir::tempPath());
    const QStringList names = temp.entryList({kPrefix + QStringLiteral("??????")},
                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString folder = temp.filePath(name);
        if (isOwnPrivateFolder(folder))
            removeOwnFiles(folder);
    }
}

} // namespace ExportFolder
