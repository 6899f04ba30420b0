/*
 * Works through the requested sizes one after another and gathers what each child process prints
 * on standard output into a single table. A size that fails at any stage is reported, counted and
 * skipped, so the remaining sizes still run and the table shows those that gave results. Progress
 * goes to standard error, which leaves standard output to the report alone. The exit code is
 * decided at the end from the number of failures.
 */
#include "BenchDriver.h"

#include "LedgerCache.h"
#include "LedgerError.h"
#include "ProgramCopy.h"
#include "ResultTable.h"

#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <sqlcipher/sqlite3.h>

namespace {

// Flushed at once, so a message is visible before a long step begins.
void progress(const QString& text)
{
    std::fprintf(stderr, "zhangbu-bench: %s\n", qPrintable(text));
    std::fflush(stderr);
}

// Keeps the first three fields of the file: "0.52 0.58 0.59 1/467 12345" becomes "0.52 0.58 0.59".
// Where the file cannot be opened the report says "unknown".
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

} // namespace

BenchDriver::BenchDriver(const Options& options) : m_options(options) {}

// The limits are inclusive: 20000 entries get 21 repetitions, 20001 get 11. The counts are odd, so
// a median is one of the measured values and not a mean of two.
int BenchDriver::defaultRepetitions(int entries)
{
    if (entries <= 20000)
        return 21;
    if (entries <= 200000)
        return 11;
    return 7;
}

int BenchDriver::run()
{
    // The children get a runtime folder of their own, so the single-instance
    // lock of a real copy of the program never meets the benchmark's.
    QTemporaryDir runtime;
    if (!runtime.isValid()) {
        progress(QStringLiteral("cannot make a runtime folder: ") + runtime.errorString());
        return 1;
    }
    // A runtime folder is expected to be accessible to its owner only.
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A platform chosen by the caller is kept, offscreen is only the fallback. The runtime folder
    // is replaced in either case.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    const QString loadBefore = loadAverage();
    LedgerCache cache(m_options.cacheFolder);
    ResultTable table;
    // Parallel lists: both grow together, and only for a size that gave results, so one index
    // serves both when the report is written.
    QList<int> measured;
    QList<int> repetitions;
    int failures = 0;
    for (const int entries : m_options.sizes) {
        const int reps = m_options.repetitions > 0 ? m_options.repetitions : defaultRepetitions(entries);
        try {
            QElapsedTimer clock;
            clock.start();
            progress(QStringLiteral("%1 entries: ledger in %2").arg(entries).arg(cache.folder()));
            cache.ensure(entries);
            // A ledger found in the cache normally takes less than this second, so the message is
            // kept for slow preparations.
            if (clock.elapsed() > 1000)
                progress(QStringLiteral("%1 entries: ledger made in %2 s")
                             .arg(entries)
                             .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
        } catch (const LedgerError& e) {
            progress(QStringLiteral("%1 entries: cannot make the ledger: %2").arg(entries).arg(e.text()));
            ++failures;
            continue;
        }

        // Error output is passed straight through, so the child's messages appear while it runs.
        // Its standard output stays captured for the table.
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child gets the resolved repetition count, the same number the report quotes later.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--size"), QString::number(entries), QStringLiteral("--reps"),
                     QString::number(reps), QStringLiteral("--cache"), cache.folder()});
        const bool started = child.waitForStarted();
        // Read while the child is known to be running, since QProcess gives 0 once the process has
        // ended.
        const qint64 pid = child.processId();
        // No time limit: the default of 30 seconds could cut off a large size.
        const bool ran = started && child.waitForFinished(-1);
        // Done before the outcome is judged, so a child that crashed or failed is cleaned up after
        // as well.
        if (pid > 0)
            ProgramCopy::removeLeftovers(cache.folder(), pid);
        if (!ran) {
            progress(QStringLiteral("%1 entries: the size run did not run: %2")
                         .arg(entries)
                         .arg(child.errorString()));
            ++failures;
            continue;
        }
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
        // Both are needed, as the exit code means nothing after a crash.
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            progress(QStringLiteral("%1 entries: the size run failed (exit code %2)")
                         .arg(entries)
                         .arg(child.exitCode()));
            ++failures;
            continue;
        }
        int results = 0;
        for (const QString& line : lines)
            results += table.addLine(entries, line) ? 1 : 0;
        // A child that ends normally without a single accepted line still counts as a failure.
        if (results == 0) {
            progress(QStringLiteral("%1 entries: the size run printed no results").arg(entries));
            ++failures;
            continue;
        }
        measured.append(entries);
        repetitions.append(reps);
    }

    if (measured.isEmpty()) {
        progress(QStringLiteral("no size was measured"));
        return 1;
    }
    QStringList repText;
    for (int i = 0; i < measured.size(); ++i)
        repText.append(
            QStringLiteral("%1 at %2 entries").arg(repetitions[i]).arg(ResultTable::grouped(measured[i])));
    // The second load average is read here, after the last child has ended. The temporary strings
    // behind qPrintable live until the call returns.
    std::printf(
        "栎川账簿 benchmark: medians of repeated runs (%s).\n"
        "program = through the real main window under the %s platform;\n"
        "engine = the same statements stepped in a bare SQLCipher C loop on the same file;\n"
        "cpu = processor time of the process over the same span (what the action costs when others share "
        "the machine).\n"
        "Qt %s, SQLCipher on SQLite %s, %d CPUs, load average %s before and %s after.\n\n",
        qPrintable(repText.join(QStringLiteral(", "))),
        qPrintable(environment.value(QStringLiteral("QT_QPA_PLATFORM"))), qVersion(), sqlite3_libversion(),
        QThread::idealThreadCount(), qPrintable(loadBefore), qPrintable(loadAverage()));
    std::printf("%s", qPrintable(table.render(measured)));
    std::fflush(stdout);
    // One failed size is enough for 1, even though the table of the others has been printed.
    return failures == 0 ? 0 : 1;
}
