#include "ExportFolder.h"

#include "FileError.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ExportFolder {
namespace {

const QString kPrefix = QStringLiteral("zhangbu-export-");
const QString kLockName = QStringLiteral(".lock");

// The lock file of each folder this run made, by folder, held open and locked
// until the folder is removed or the process ends (the kernel frees it then).
std::map<QString, int>& heldLocks()
{
    static std::map<QString, int> locks;
    return locks;
}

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

QByteArray lockPath(const QString& folder)
{
    return QFile::encodeName(QDir(folder).filePath(kLockName));
}

// Whether the descriptor still is the file at path: a copy clearing earlier
// folders may have taken the lock file away between its making and its locking.
bool isStillAt(int fd, const QByteArray& path)
{
    struct stat open
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Makes and locks the lock file of a new folder: its descriptor, or -1 with the error number.
int lockNewFolder(const QString& folder, int& error)
{
    const QByteArray path = lockPath(folder);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !isStillAt(fd, path)) {
        error = ENOENT;
        ::close(fd);
        return -1;
    }
    return fd;
}

// The workbook, the part a run that ended while writing left behind and, when
// the caller holds it, the lock file; then the folder, when nothing else lies in it.
void removeOwnFiles(const QString& folder, bool withLock)
{
    QDir dir(folder);
    dir.remove(fileName());
    dir.remove(fileName() + QStringLiteral(".part"));
    if (withLock)
        dir.remove(kLockName);
    QDir().rmdir(folder);
}

} // namespace

QString fileName()
{
    return QStringLiteral("查账结果.xlsx");
}

QString temporaryLocation()
{
    // QDir::tempPath() is empty when $TMPDIR names no existing folder.
    const QString fromEnvironment = QDir::tempPath();
    if (!fromEnvironment.isEmpty() && QFileInfo(fromEnvironment).isDir())
        return fromEnvironment;
    return QStringLiteral("/tmp");
}

QString create(QString* failure)
{
    const QString location = temporaryLocation();
    const auto fail = [&](int error) {
        if (failure)
            *failure = QStringLiteral("无法在临时文件夹“%1”中建立导出文件夹（%2）")
                           .arg(QDir::toNativeSeparators(location), FileError::reason(error));
        return QString();
    };
    // Another copy clearing earlier folders can take a folder away while it has
    // no lock file yet; a new one is made then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QByteArray name = QFile::encodeName(QDir(location).filePath(kPrefix + QStringLiteral("XXXXXX")));
        if (!::mkdtemp(name.data()))
            return fail(errno);
        const QString folder = QFile::decodeName(name);
        if (!isOwnPrivateFolder(folder)) {
            QDir().rmdir(folder);
            return fail(EACCES);
        }
        int error = 0;
        const int fd = lockNewFolder(folder, error);
        if (fd >= 0) {
            heldLocks()[folder] = fd;
            return folder;
        }
        QDir().rmdir(folder);
        if (error != ENOENT)
            return fail(error);
    }
    return fail(EBUSY);
}

void remove(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const auto held = heldLocks().find(folder);
    removeOwnFiles(folder, held != heldLocks().end());
    if (held != heldLocks().end()) {
        ::close(held->second);
        heldLocks().erase(held);
    }
}

void removeEarlier()
{
    const QDir location(temporaryLocation());
    const QStringList names = location.entryList({kPrefix + QStringLiteral("??????")},
                                                 QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString folder = location.filePath(name);
        if (!isOwnPrivateFolder(folder) || heldLocks().count(folder))
            continue;
        const int fd = ::open(lockPath(folder).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // An older version's folder, without a lock file.
            if (errno == ENOENT)
                removeOwnFiles(folder, false);
            continue;
        }
        // Locked: a running copy's workbook, which its spreadsheet may still read.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            removeOwnFiles(folder, true);
        ::close(fd);
    }
}

} // namespace ExportFolder
