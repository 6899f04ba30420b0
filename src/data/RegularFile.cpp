/*
 * Loads a regular file into memory under a size limit, reporting each way it can end as an
 * outcome. One descriptor serves the type check, the size check and the reading, so all three
 * concern the same file. The size found at opening only sets the first buffer; the end of the file
 * is where a read returns nothing.
 */
#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {
namespace {

// Caps both a single read and each growth of the buffer, so progress can stop a large file between
// chunks.
constexpr qint64 kChunk = 4 * 1024 * 1024;

// Closes the descriptor on every return path of the read; copying is deleted because two owners
// would close it twice.
class Descriptor final
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Builds a result without bytes, so a read that breaks off hands out no partial content.
Content ended(Content::Outcome outcome, int error = 0, unsigned mode = 0)
{
    Content content;
    content.outcome = outcome;
    content.mode = mode;
    if (outcome == Content::Outcome::Failed) {
        content.error = qt_error_string(error);
        content.errorCode = error;
    }
    return content;
}

} // namespace

Content read(const QString& path, qint64 limit, const Progress& progress)
{
    using Outcome = Content::Outcome;
    const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return ended(Outcome::Failed, errno);
    struct stat info = {};
    if (::fstat(fd.get(), &info) != 0)
        return ended(Outcome::Failed, errno);
    const unsigned mode = unsigned(info.st_mode) & 07777;
    if (S_ISDIR(info.st_mode))
        return ended(Outcome::Folder, 0, mode);
    if (!S_ISREG(info.st_mode))
        return ended(Outcome::NotRegular, 0, mode);
    if (info.st_size > limit)
        return ended(Outcome::TooLarge, 0, mode);
    // A regular file never waits anyway; reads go back to blocking for any file system that would.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
        return ended(Outcome::Failed, errno, mode);

    Content content;
    content.mode = mode;
    const qint64 size = info.st_size;
    // One byte more than the size tells a file that grew since.
    content.bytes.resize(size + 1);
    qint64 done = 0;
    for (;;) {
        // With size 10 and limit 100 the buffer starts at 11 bytes; a file grown to fill it gets
        // up to 101. The cap of limit + 1 leaves room for the one byte that proves the file too
        // large, and keeps the next request above zero, so a result of 0 means the end.
        if (done == content.bytes.size()) {
            if (done > limit)
                return ended(Outcome::TooLarge, 0, mode);
            content.bytes.resize(qMin(done + kChunk, limit + 1));
        }
        const qint64 want = qMin(kChunk, content.bytes.size() - done);
        const ssize_t got = ::read(fd.get(), content.bytes.data() + done, size_t(want));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return ended(Outcome::Failed, errno, mode);
        }
        if (got == 0)
            break;
        done += got;
        // The total is raised to the bytes read when the file has grown, so progress never passes
        // it. An empty file makes no call.
        if (progress && !progress(done, qMax(size, done)))
            return ended(Outcome::Stopped, 0, mode);
    }
    if (done > limit)
        return ended(Outcome::TooLarge, 0, mode);
    content.bytes.truncate(done);
    return content;
}

} // namespace RegularFile
