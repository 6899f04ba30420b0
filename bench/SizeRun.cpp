/*
 * Measures one journal size from start to end and writes its result lines. The ledger is read once
 * to warm the system cache, then the program is driven through its actions, and after it has gone
 * the engine runs its own statements on the same file. Samples collect in one list per action and
 * are reduced to medians at the end. Entry counts are checked along the way, and since nothing is
 * written to the output before the last check here, a mismatch throws without leaving half a
 * result.
 */
#include "SizeRun.h"

#include "BudgetTimer.h"
#include "DailySums.h"
#include "DueEntriesTimer.h"
#include "EngineTimer.h"
#include "LedgerCache.h"
#include "LedgerError.h"
#include "LedgerGenerator.h"
#include "MonthlySums.h"
#include "PageActionRun.h"
#include "ProcessMemory.h"
#include "ProgramCopy.h"
#include "ProgramTimer.h"
#include "ResultTable.h"
#include "TDataModule2.h"
#include "TextRules.h"

#include <cstdio>
#include <QList>
#include <QTextStream>
#include <QtMath>
#include <tuple>
#include <vector>

namespace {

// Goes to stderr, so the stream given to run() carries result lines only.
void progress(const QString& text)
{
    std::fprintf(stderr, "zhangbu-bench: %s\n", qPrintable(text));
}

// Turns kB into MB, 2048 into 2.0. A negative size, such as the -1 the peaks start from, becomes
// NaN, which a result line takes as a missing value.
double mb(qint64 kb)
{
    return kb < 0 ? qQNaN() : double(kb) / 1024.0;
}

} // namespace

// At least one repetition is made even for 0 or a negative number, so no median is taken of an
// empty list.
SizeRun::SizeRun(int entries, int repetitions, const QString& cacheFolder)
    : m_entries(entries), m_repetitions(qMax(1, repetitions)), m_cacheFolder(cacheFolder)
{
}

void SizeRun::run(QTextStream& out)
{
    LedgerCache cache(m_cacheFolder);
    const QString cached = cache.ensure(m_entries);
    // Program and engine both open the ledger through this copy's path, not through the cached
    // path.
    ProgramCopy copy(cached, cache.folder(), LedgerCache::kKey);
    const GeneratorOptions options = benchOptions(m_entries);
    const QString openingDate = TextRules::dateText(options.from);
    // A new entry is dated today, as the entry panel starts; the edit moves it
    // into the middle of the journal.
    const QDate addDate = QDate::currentDate();
    // Whole days, rounded down: a range from 1 January to 31 December of a 365-day year spans 364
    // days, so the edit moves the entry 182 days on, to 2 July.
    const QDate modifyDate = options.from.addDays(options.from.daysTo(options.to) / 2);
    const int reps = m_repetitions;

    // The file is read once before anything is timed, so both sides start
    // from the same warm system cache.
    {
        // The block closes this reader before the program starts. Its count also stops the run
        // early if the cached ledger is not of the size asked for.
        EngineTimer warm(copy.ledgerPath(), copy.key(), openingDate);
        warm.journalRead();
        if (warm.lastRowCount() != m_entries)
            throw LedgerError(QStringLiteral("the cached ledger holds %1 entries, not %2")
                                  .arg(warm.lastRowCount())
                                  .arg(m_entries));
    }

    // Lives outside both blocks below, because it gathers the program's samples in the first and
    // the engine's in the second, and prints them together at the end.
    PageActionRun pages(m_entries, reps, options);
    using Samples = std::vector<Stopwatch::Timing>;
    Samples startup, check, dataModule, show, reload, add, modify, remove, balance;
    Samples budgets;
    Samples monthlySums;
    Samples dailySums;
    Samples dueCheck;
    Stopwatch::Timing firstStartUp;
    qint64 peakShownKb = -1;
    qint64 peakLoginKb = -1;
    {
        // The block ends the program's life before the engine opens the same ledger, so the two
        // never hold it at once.
        ProgramTimer program(copy, LedgerCache::kPassword);
        progress(QStringLiteral("%1 entries: program, first start-up").arg(m_entries));
        const ProgramTimer::StartUp first = program.startUp();
        // Kept out of the start-up samples: the first start in a process also pays for what later
        // ones find already loaded, and has a row of its own.
        firstStartUp = first.total;
        if (program.entryCount() != m_entries)
            throw LedgerError(QStringLiteral("the journal shows %1 entries, not %2")
                                  .arg(program.entryCount())
                                  .arg(m_entries));

        progress(QStringLiteral("%1 entries: program, journal reload, add, modify, delete, balance")
                     .arg(m_entries));
        for (int r = 0; r < reps; ++r)
            reload.push_back(program.journalReload());
        // The three calls share one entry, so they must stay together in this order. Separate
        // loops would add several entries and then delete without matching them.
        for (int r = 0; r < reps; ++r) {
            add.push_back(program.add(addDate));
            modify.push_back(program.modify(modifyDate));
            remove.push_back(program.remove());
        }
        for (int r = 0; r < reps; ++r)
            balance.push_back(program.balanceSummary());
        // Counted from the accepted password of the first start-up, through
        // every action with the journal shown.
        peakShownKb = ProcessMemory::peakKb();
        // A process's peak never falls, so the lower figure from before the login can only come
        // from the value the timer noted at that moment.
        peakLoginKb = program.peakBeforeStartKb();
        // The statistics' kept monthly sums built from the whole journal, as after
        // a migration or another program's write; the statistics below find them current.
        progress(QStringLiteral("%1 entries: program, kept monthly sums built").arg(m_entries));
        for (int r = 0; r < reps; ++r) {
            // Marks the kept sums as out of date before the clock starts. Without this, every
            // round after the first would find them current and time only the check.
            program.data().ledger().exec(QStringLiteral("UPDATE tongjihuizongzhuangtai SET 有效 = 0"));
            const Stopwatch clock;
            if (!program.data().monthlySums().ensureCurrent())
                throw LedgerError(QStringLiteral("the kept monthly sums were not built"));
            monthlySums.push_back(clock.elapsed());
        }
        progress(QStringLiteral("%1 entries: program, kept daily sums built").arg(m_entries));
        for (int r = 0; r < reps; ++r) {
            // The daily sums have a state table of their own, so marking the monthly ones does not
            // make these rebuild.
            program.data().ledger().exec(QStringLiteral("UPDATE tongjirizhuangtai SET 有效 = 0"));
            const Stopwatch clock;
            if (!program.data().dailySums().ensureCurrent())
                throw LedgerError(QStringLiteral("the kept daily sums were not built"));
            dailySums.push_back(clock.elapsed());
        }
        // Runs after both peaks were taken, so the memory its pages use cannot raise the figure
        // for the journal alone.
        pages.measureProgram(program);
        progress(QStringLiteral("%1 entries: program, budgets").arg(m_entries));
        {
            BudgetTimer budgetTimer(program.data(), program.folder());
            for (int r = 0; r < reps; ++r)
                budgets.push_back(budgetTimer.open(modifyDate));
        }

        progress(QStringLiteral("%1 entries: program, due recurring entries").arg(m_entries));
        {
            DueEntriesTimer dueTimer(program.data(), addDate);
            for (int r = 0; r < reps; ++r)
                dueCheck.push_back(dueTimer.check());
        }

        progress(QStringLiteral("%1 entries: program, start-up").arg(m_entries));
        for (int r = 0; r < reps; ++r) {
            // startUp() ends the running program first, so each round is a complete start. One
            // start feeds all four lists, but each median is taken on its own, so the medians of
            // the parts need not add up to that of the total.
            const ProgramTimer::StartUp times = program.startUp();
            startup.push_back(times.total);
            check.push_back(times.passwordCheck);
            dataModule.push_back(times.dataModule);
            show.push_back(times.show);
        }
        // Checked after the restarts, so the count comes from a journal read anew from the file
        // and not from what the window held during the writes.
        if (program.entryCount() != m_entries)
            throw LedgerError(
                QStringLiteral("the add, modify and delete cycles changed the number of entries"));
    }

    progress(QStringLiteral("%1 entries: engine").arg(m_entries));
    Samples eStartup, eJournal, eBalance, eAdd, eModify, eRemove, eWrite;
    {
        EngineTimer engine(copy.ledgerPath(), copy.key(), openingDate);
        for (int r = 0; r < reps; ++r)
            eStartup.push_back(engine.startUp());
        for (int r = 0; r < reps; ++r)
            eJournal.push_back(engine.journalRead());
        // Follows the program's cycle step by step. Each step also gives the time of its bare
        // statement, so the write row is a median over all three kinds: 5 repetitions make 15
        // samples.
        for (int r = 0; r < reps; ++r) {
            eAdd.push_back(engine.insertEntry(TextRules::dateText(addDate)));
            eWrite.push_back(engine.lastStatement());
            eModify.push_back(engine.updateEntry(TextRules::dateText(modifyDate)));
            eWrite.push_back(engine.lastStatement());
            eRemove.push_back(engine.removeEntry());
            eWrite.push_back(engine.lastStatement());
        }
        for (int r = 0; r < reps; ++r)
            eBalance.push_back(engine.balanceSums());
        if (engine.lastRowCount() != m_entries)
            throw LedgerError(QStringLiteral("the engine read %1 entries, not %2")
                                  .arg(engine.lastRowCount())
                                  .arg(m_entries));
        progress(QStringLiteral("%1 entries: engine, query and statistics statements").arg(m_entries));
        pages.measureEngine(engine);
    }

    // Stands for the side that was not measured, such as the engine's for a password check or the
    // program's for the bare write.
    const Stopwatch::Timing none = ResultTable::none();
    const auto med = &ResultTable::median;
    // The memory rows carry megabytes in the first field of a Timing and NaN in the second, which
    // lets them share the line format of the times.
    const QList<std::tuple<const char*, Stopwatch::Timing, Stopwatch::Timing>> results = {
        {"startup", med(startup), med(eStartup)},
        {"startup_first", firstStartUp, none},
        {"startup_data", med(dataModule), none},
        {"startup_show", med(show), none},
        {"password", med(check), none},
        {"reload", med(reload), med(eJournal)},
        {"add", med(add), med(eAdd)},
        {"modify", med(modify), med(eModify)},
        {"delete", med(remove), med(eRemove)},
        {"write", none, med(eWrite)},
        {"balance", med(balance), med(eBalance)},
        {"budgets", med(budgets), none},
        {"monthly_sums", med(monthlySums), none},
        {"daily_sums", med(dailySums), none},
        {"due_check", med(dueCheck), none},
        {"rss_shown", {mb(peakShownKb), qQNaN()}, none},
        {"rss_login", {mb(peakLoginKb), qQNaN()}, none},
    };
    for (const auto& [key, program, engine] : results)
        out << ResultTable::resultLine(QLatin1String(key), program, engine) << '\n';
    pages.print(out);
    out.flush();
}
