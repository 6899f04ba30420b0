/*
 * Runs a function in a forked child that is held to a time and memory limit, and reports its text
 * or what stopped it. The child sends its text through a pipe; the parent reads to the end of the
 * pipe, collects the exit status and fills the Outcome from both. The remaining functions read or
 * reset this process's memory figures in Linux's /proc.
 */
#include "BoundedRun.h"

#include <csignal>
#include <exception>
#include <poll.h>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace BoundedRun {
namespace {

// Finds the line that starts with the field and a colon. The kernel gives the figure in kB, so
// "VmRSS: 2048 kB" returns 2097152.
qint64 statusBytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            const QByteArray value = line.mid(field.size() + 1).trimmed();
            return value.left(value.indexOf(' ')).toLongLong() * 1024;
        }
    }
    return -1;
}

// A write to a pipe may take just part of a long text, so it goes on from where the last one
// stopped.
void writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

qint64 peakBytes()
{
    return statusBytes("VmHWM");
}

qint64 residentBytes()
{
    return statusBytes("VmRSS");
}

bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // Unbuffered, so the byte reaches the kernel at once and a refusal shows in the result of
    // write.
    return refs.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && refs.write("5", 1) == 1;
}

Outcome run(const std::function<QString()>& work, int seconds, qint64 memoryBytes)
{
    Outcome outcome;
    int fds[2];
    if (::pipe(fds) != 0) {
        outcome.why = QStringLiteral("no pipe");
        return outcome;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::alarm(unsigned(seconds));
        // Room for this much more than the child holds mapped now.
        const qint64 mapped = statusBytes("VmSize");
        // When the size cannot be read it is -1, and no memory limit is set.
        if (mapped > 0) {
            const rlimit limit{rlim_t(mapped + memoryBytes), rlim_t(mapped + memoryBytes)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        QByteArray text;
        try {
            text = work().toUtf8();
        } catch (const std::exception& e) {
            // An exception still ends the child normally, so the caller gets finished as true with
            // this text.
            text = QByteArray("<exception> ") + e.what();
        }
        writeAll(fds[1], text);
        ::_exit(0);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        outcome.why = QStringLiteral("no child process");
        return outcome;
    }
    QByteArray text;
    QElapsedTimer clock;
    clock.start();
    // Five seconds more than the child's alarm, so with 10 seconds the parent gives up after 15000
    // ms.
    const qint64 deadline = qint64(seconds + 5) * 1000;
    for (;;) {
        pollfd wait{fds[0], POLLIN, 0};
        // Kept from going below zero, because poll takes a negative time as waiting without end.
        const int left = int(qMax<qint64>(0, deadline - clock.elapsed()));
        if (::poll(&wait, 1, left) <= 0)
            break; // the child's alarm should have ended it long before
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    ::close(fds[0]);
    if (clock.elapsed() >= deadline)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Text that arrived before a crash or a kill is not passed on.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        outcome.finished = true;
        outcome.text = QString::fromUtf8(text);
    } else if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGALRM || WTERMSIG(status) == SIGKILL)) {
        outcome.why = QStringLiteral("did not finish within %1 s").arg(seconds);
    } else if (WIFSIGNALED(status)) {
        outcome.why = QStringLiteral("died of signal %1 (memory bound %2 MB)")
                          .arg(WTERMSIG(status))
                          .arg(memoryBytes >> 20);
    } else {
        outcome.why = QStringLiteral("exited with %1").arg(WEXITSTATUS(status));
    }
    return outcome;
}

} // namespace BoundedRun
