/*
 * Runs in one of two modes, chosen from the raw arguments. With --size it measures a single ledger
 * size in this process, behind a real GUI application. Otherwise it reads the user's options and
 * either prepares a program folder or hands a list of sizes to BenchDriver. Exit code 2 means
 * unusable arguments and 1 a failure while working, with the reason on standard error.
 */
#include "App.h"
#include "BenchDriver.h"
#include "DueEntriesTimer.h"
#include "Ledger.h"
#include "LedgerCache.h"
#include "LedgerError.h"
#include "ProgramCopy.h"
#include "Schema.h"
#include "SizeRun.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int kSmokeEntries = 2000;

// The handler that quietHandler replaced, kept so that every other message still reaches it. It is
// set in runSize().
QtMessageHandler g_defaultHandler = nullptr;

// The offscreen platform says this for every window it shows; it is no fault of
// the program and would only bury the progress lines.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    g_defaultHandler(type, context, message);
}

// Compares whole arguments, so --sizes is not taken for --size, but --size=2000 is not recognised
// either; the number has to follow as a separate argument.
bool hasArgument(int argc, char* argv[], const char* name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

// One size in this process, under the offscreen platform unless another one
// is named.
int runSize(int argc, char* argv[])
{
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come first. A value already set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application, so it is destroyed after it and the runtime folder outlasts
    // everything that may use it.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) {
        // A runtime folder is expected to be accessible to its owner alone.
        QFile::setPermissions(runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    // Installed ahead of the application so that messages from its construction are filtered too.
    g_defaultHandler = qInstallMessageHandler(quietHandler);
    QApplication application(argc, argv);
    App::setUpLook(application);
    QCommandLineParser parser;
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Entries."), QStringLiteral("n"));
    const QCommandLineOption reps(QStringLiteral("reps"), QStringLiteral("Repetitions."),
                                  QStringLiteral("n"));
    const QCommandLineOption cache(QStringLiteral("cache"), QStringLiteral("Cache folder."),
                                   QStringLiteral("dir"), LedgerCache::defaultFolder());
    parser.addOptions({size, reps, cache});
    parser.process(application);
    // A missing or unreadable number comes back as 0, so the one test below covers those cases as
    // well as zero and negative sizes.
    const int entries = parser.value(size).toInt();
    if (entries <= 0) {
        std::fprintf(stderr, "zhangbu-bench: --size needs a positive number of entries\n");
        return 2;
    }
    // The default depends on the size, so it can be worked out only once the number of entries is
    // known.
    const int repetitions =
        parser.isSet(reps) ? parser.value(reps).toInt() : BenchDriver::defaultRepetitions(entries);
    try {
        QTextStream out(stdout);
        SizeRun(entries, repetitions, parser.value(cache)).run(out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zhangbu-bench: %d entries: %s\n", entries, e.what());
        return 1;
    }
    return 0;
}

// A program folder on a cached ledger of this many entries, for starting the
// real program from outside (scripts/startup-outside.sh); the executable is
// not copied. Prints the folder's absolute path.
// With rules, the ledger also gets the benchmark's 100 recurring rules, every
// occurrence up to today recorded, so each start runs the due check and finds nothing.
int prepareFolder(const QString& entriesText, const QStringList& folders, const QString& cacheFolder,
                  bool rules)
{
    bool ok = false;
    const int entries = entriesText.toInt(&ok);
    if (!ok || entries <= 0 || folders.size() != 1) {
        std::fprintf(stderr, "zhangbu-bench: --prepare-folder needs a positive number of entries and one "
                             "folder\n");
        return 2;
    }
    const QString folder = QDir(folders.first()).absolutePath();
    try {
        // Checked before anything is created or filled, so an existing ledger is never replaced by
        // a generated one.
        if (QFile::exists(QDir(folder).filePath(QStringLiteral("kvt.dll"))))
            throw LedgerError(QStringLiteral("%1 holds a ledger already").arg(folder));
        if (!QDir().mkpath(folder))
            throw LedgerError(QStringLiteral("cannot make the folder %1").arg(folder));
        ProgramCopy::fill(folder, LedgerCache(QDir(cacheFolder).absolutePath()).ensure(entries),
                          LedgerCache::kKey);
        if (rules) {
            // Opens the ledger in the new folder, not the path the cache returned. The schema is
            // migrated before the rules are added, and the handle is gone at the end of this
            // block, before the path is printed.
            auto ledger = Ledger::open(QDir(folder).filePath(QStringLiteral("kvt.dll")), LedgerCache::kKey);
            Schema::migrate(*ledger);
            const QDate today = QDate::currentDate();
            DueEntriesTimer::addRules(*ledger, today, today);
        }
    } catch (const LedgerError& e) {
        std::fprintf(stderr, "zhangbu-bench: %s\n", qPrintable(e.text()));
        return 1;
    }
    // On success the path is the only thing this function prints to standard output, with errors
    // going to standard error, so a script can capture it directly.
    std::printf("%s\n", qPrintable(folder));
    return 0;
}

// Shows no window itself, so a QCoreApplication is enough and no display platform is needed.
int runAll(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the user actions of 栎川账簿 through the real main window against the engine's own time, on "
        "ledgers of 10 000, 100 000 and 1 000 000 entries. Each size runs in a process of its own."));
    parser.addHelpOption();
    const QCommandLineOption sizes(
        QStringLiteral("sizes"),
        QStringLiteral("Comma-separated numbers of entries (default 10000,100000,1000000)."),
        QStringLiteral("list"), QStringLiteral("10000,100000,1000000"));
    const QCommandLineOption reps(QStringLiteral("reps"),
                                  QStringLiteral("Repetitions per action (default by size)."),
                                  QStringLiteral("n"));
    const QCommandLineOption cache(
        QStringLiteral("cache"),
        QStringLiteral("Folder of the generated ledgers (default %1).").arg(LedgerCache::defaultFolder()),
        QStringLiteral("dir"), LedgerCache::defaultFolder());
    const QCommandLineOption smoke(
        QStringLiteral("smoke"), QStringLiteral("A seconds-long check that every step works: %1 entries, one "
                                                "repetition, a throw-away cache.")
                                     .arg(kSmokeEntries));
    const QCommandLineOption prepare(
        QStringLiteral("prepare-folder"),
        QStringLiteral("Only make a program folder (without the executable) on the cached ledger of n "
                       "entries, login password %1, and print its path.")
            .arg(LedgerCache::kPassword),
        QStringLiteral("n"));
    const QCommandLineOption withRules(
        QStringLiteral("with-rules"),
        QStringLiteral(
            "With --prepare-folder: add %1 recurring rules, every occurrence up to today recorded.")
            .arg(DueEntriesTimer::kRules));
    parser.addOptions({sizes, reps, cache, smoke, prepare, withRules});
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("The folder for --prepare-folder."),
                                 QStringLiteral("[folder]"));
    // Prints the help or an error for an unknown option and exits the process by itself, so the
    // code below sees only options that parsed.
    parser.process(application);
    // Takes precedence over the measuring options: --smoke, --sizes and --reps have no effect
    // together with it.
    if (parser.isSet(prepare))
        return prepareFolder(parser.value(prepare), parser.positionalArguments(), parser.value(cache),
                             parser.isSet(withRules));

    BenchDriver::Options options;
    // Lives outside the branch because the driver still needs the folder in the last statement; it
    // is removed when the function returns.
    QTemporaryDir smokeCache;
    if (parser.isSet(smoke)) {
        if (!smokeCache.isValid()) {
            std::fprintf(stderr, "zhangbu-bench: cannot make a temporary folder\n");
            return 1;
        }
        // A smoke run sets all three options itself, so --sizes, --reps and --cache are ignored.
        options.sizes = {kSmokeEntries};
        options.repetitions = 1;
        options.cacheFolder = smokeCache.path();
    } else {
        // Empty parts are dropped and spaces trimmed, so "10000,, 100000" gives two sizes. Order
        // and duplicates are kept.
        for (const QString& part : parser.value(sizes).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int entries = part.trimmed().toInt(&ok);
            // One bad part rejects the whole list before any size has been measured.
            if (!ok || entries <= 0) {
                std::fprintf(stderr, "zhangbu-bench: \"%s\" is not a number of entries\n", qPrintable(part));
                return 2;
            }
            options.sizes.append(entries);
        }
        // Zero stands for an absent --reps, in which case the count goes by size, as the option's
        // help says.
        options.repetitions = parser.isSet(reps) ? parser.value(reps).toInt() : 0;
        // Made absolute so that it names the same folder whatever the working directory of the
        // process that uses it.
        options.cacheFolder = QDir(parser.value(cache)).absolutePath();
    }
    return BenchDriver(options).run();
}

} // namespace

// The choice is made before any Qt object exists, because the modes need different application
// classes and a process may hold only one application object at a time.
int main(int argc, char* argv[])
{
    return hasArgument(argc, argv, "--size") ? runSize(argc, argv) : runAll(argc, argv);
}
