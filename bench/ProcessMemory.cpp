/*
 * Reads and resets the process's memory figures through /proc/self, with -1 for a figure that
 * cannot be had.
 */
#include "ProcessMemory.h"

#include <QFile>
#include <sys/resource.h>

namespace ProcessMemory {
namespace {

qint64 statusField(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A /proc file has no size, so it is read whole rather than tested for its end.
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // The colon makes the whole field name match, not just its beginning.
        if (line.startsWith(name + ':')) {
            const QByteArray value = line.mid(name.size() + 1).trimmed();
            bool ok = false;
            // A value of "123456 kB" is cut at the space and gives 123456.
            const qint64 kb = value.left(value.indexOf(' ')).toLongLong(&ok);
            return ok ? kb : -1;
        }
    }
    return -1;
}

} // namespace

qint64 peakKb()
{
    const qint64 kb = statusField("VmHWM");
    if (kb >= 0)
        return kb;
    // On Linux ru_maxrss is in kilobytes too, so no conversion is needed.
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? qint64(usage.ru_maxrss) : -1;
}

qint64 currentKb()
{
    return statusField("VmRSS");
}

bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // Unbuffered, so a refusal by the kernel shows in the result of write.
    if (!refs.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    return refs.write("5", 1) == 1;
}

} // namespace ProcessMemory
