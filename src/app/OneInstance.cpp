/*
 * Takes a non-blocking flock on a file chosen per folder and holds it through an open descriptor,
 * so the lock lasts as long as the object that owns the descriptor. m_fd is -1 while nothing is
 * held; a move hands the descriptor over, and closing it releases the lock. The file itself stays
 * behind, since only the lock on it counts.
 */
#include "OneInstance.h"

#include <cerrno>
#include <fcntl.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <sys/file.h>
#include <unistd.h>

OneInstance::~OneInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

OneInstance::OneInstance(OneInstance&& other) noexcept : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

OneInstance& OneInstance::operator=(OneInstance&& other) noexcept
{
    // Without this test a self-move would close the very descriptor it is meant to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

QString OneInstance::lockPath(const QString& folder)
{
    // Sixteen hex digits are the first 8 bytes of the hash. The path is hashed as given, so two
    // spellings of one folder would give two locks; callers should pass a resolved path, as
    // ProgramPlace::lockedFolder() returns.
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256).toHex().left(16);
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("OneInstance-") + QLatin1String(hash));
}

bool OneInstance::acquire(const QString& folder)
{
    const QByteArray path = QFile::encodeName(lockPath(folder));
    // O_CLOEXEC: a program started later (a spreadsheet, a browser) must not
    // inherit the lock and keep it alive after this process ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close(), which may overwrite it.
        const bool heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldElsewhere;
    }
    m_fd = fd;
    return true;
}
