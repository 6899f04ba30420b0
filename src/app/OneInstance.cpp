#include "OneInstance.h"

#include <cerrno>
#include <fcntl.h>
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

QString OneInstance::lockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("OneInstance"));
}

bool OneInstance::acquire()
{
    const QByteArray path = QFile::encodeName(lockPath());
    // O_CLOEXEC: a program started later (a spreadsheet, a browser) must not
    // inherit the lock and keep it alive after this process ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldElsewhere;
    }
    m_fd = fd;
    return true;
}
