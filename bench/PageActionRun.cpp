/*
 * Times the actions of the program's pages in two passes for one ledger size, then prints them
 * side by side. The program pass drives the window and keeps, under a string key per result, its
 * timings, the row counts it showed and the query totals. The engine pass runs the same statements
 * without the window and throws as soon as a count or total differs, so it has to come second: it
 * reads m_rows, m_totals and the statistics statement the first pass stored. Printing joins both
 * passes by key, so a result must be spelled alike in each.
 */
#include "PageActionRun.h"

#include "BenchCheck.h"
#include "BillPreviewTimer.h"
#include "Dataset.h"
#include "EngineTimer.h"
#include "ExportTimer.h"
#include "ImportTimer.h"
#include "JournalQuery.h"
#include "LedgerError.h"
#include "LedgerGenerator.h"
#include "PageTimer.h"
#include "ProcessMemory.h"
#include "ProgramTimer.h"
#include "QueryTimer.h"
#include "ResultRows.h"
#include "ResultTable.h"
#include "ScrollTimer.h"
#include "StatsTimer.h"
#include "TDataModule2.h"
#include "TextRules.h"
#include "TForm1.h"

#include <cstdio>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QTextStream>
#include <QtMath>

namespace {

constexpr int kBillRows = 10000;
// The longest actions repeat fewer times; their medians are steady enough.
constexpr int kMaxImportReps = 7;
// Applies to exports of 1,000,000 rows or more; smaller ones run the full number of repetitions.
constexpr int kMaxMillionExportReps = 3;
// The large bill opened in the import window; the smoke run takes a small one.
constexpr int kLargeBillRows = 1000000;
// Used for ledgers of fewer than 10,000 entries.
constexpr int kSmokeLargeBillRows = 20000;
constexpr int kLargeImportRows = 1000;
constexpr int kMaxLargeBillReps = 3;

// Throws rather than asserts, so a wrong result ends the run in every build type instead of
// leaving a timing for an action that did not do its work.
void expect(bool condition, const QString& what)
{
    if (!condition)
        throw LedgerError(QStringLiteral("unexpected outcome: %1").arg(what));
}

// Every entry between the two days: no direction, all items and members, no remark.
JournalFilter everyEntry(const QDate& start, const QDate& end)
{
    // Item and member need the explicit kAll; direction and remark stay as JournalFilter
    // initialises them.
    JournalFilter filter;
    filter.item = JournalQuery::kAll;
    filter.member = JournalQuery::kAll;
    filter.start = start;
    filter.end = end;
    return JournalQuery::trimmed(filter);
}

// Finds the action by its object name and handles pending events once. It does not wait for a
// paint, so it serves to set up a page, not to time one.
void trigger(TForm1& window, const char* action)
{
    BenchCheck::child<QAction>(window, action)->trigger();
    QCoreApplication::processEvents();
}

} // namespace

// A repetition count of zero or less becomes 1, so each loop over m_reps leaves at least one
// sample for the median.
PageActionRun::PageActionRun(int entries, int repetitions, const GeneratorOptions& options)
    : m_entries(entries), m_reps(qMax(1, repetitions)), m_from(options.from), m_to(options.to)
{
    // The last month that has ended, by today's date and within the ledger.
    const QDate limit = qMin(QDate::currentDate(), m_to.addDays(1));
    // The extra day in the limit lets a ledger that ends on the last day of a month use that
    // month. With an end of 2023-12-31 and a later today, the limit is 2024-01-01 and the month is
    // December; without the extra day it would be November. With today 2024-05-20 and a ledger
    // running beyond it, the range is 2024-04-01 to 2024-04-30.
    const QDate month = QDate(limit.year(), limit.month(), 1).addMonths(-1);
    // query_all has to span the whole ledger, because measureQueries compares its row count with
    // m_entries. query_year starts on 1 January of the last year, or on the ledger's first day if
    // that is later.
    m_ranges = {{"query_month", month, month.addMonths(1).addDays(-1)},
                {"query_year", qMax(m_from, QDate(m_to.year(), 1, 1)), m_to},
                {"query_all", m_from, m_to}};
}

// Goes to stderr, apart from the result lines that print writes to its stream.
void PageActionRun::progress(const QString& what) const
{
    std::fprintf(stderr, "zhangbu-bench: %d entries: program, %s\n", m_entries, qPrintable(what));
}

// The program must have been started with startUp before this, since form() and data() dereference
// what it creates.
void PageActionRun::measureProgram(ProgramTimer& program)
{
    measureScrolling(program);
    measureSwitching(program);
    measureQueries(program);
    measureStatistics(program);
    measureExport(program);
    // Last: it writes to the ledger and takes its rows out again.
    measureImport(program);
    // An import that was not fully undone shows up here as a surplus over m_entries.
    trigger(program.form(), "N4");
    program.data().journalReload();
    expect(program.entryCount() == m_entries, QStringLiteral("the journal holds every entry again"));
}

void PageActionRun::measureScrolling(ProgramTimer& program)
{
    progress(QStringLiteral("scrolling the journal grid"));
    trigger(program.form(), "N4");
    program.data().journalReload();
    ScrollTimer scroll(program.form());
    for (int r = 0; r < m_reps; ++r) {
        // Repetitions 0, 2, 4 start from the top and 1, 3, 5 do not, so the median covers both
        // kinds; a single repetition measures only the first.
        const bool fromTop = r % 2 == 0;
        m_program[QStringLiteral("scroll_page")].push_back(scroll.page(fromTop));
        m_program[QStringLiteral("scroll_end")].push_back(scroll.toEnd(fromTop));
    }
}

void PageActionRun::measureSwitching(ProgramTimer& program)
{
    progress(QStringLiteral("switching pages"));
    TForm1& window = program.form();
    const QList<PageTimer::Page>& cycle = PageTimer::cycle();
    // The cycle starts from the page it ends on.
    trigger(window, cycle.last().action);
    PageTimer pages(window);
    for (int r = 0; r < m_reps; ++r) {
        for (const PageTimer::Page& page : cycle)
            m_program[QLatin1String(page.key)].push_back(pages.switchTo(page));
    }

    // The statistics page's show handler runs the most detailed layout for
    // what its pickers show; its statement alone, without grid or chart.
    const auto unit = StatsQueries::unitOf(BenchCheck::child<QComboBox>(window, "ComboBox8")->currentText());
    const QString direction = BenchCheck::child<QComboBox>(window, "ComboBox10")->currentText();
    // Must precede the uses of *unit below: the combo box text may name no unit, and then the
    // optional is empty.
    expect(unit.has_value(), QStringLiteral("the statistics page shows a unit"));
    // Kept for measureEngine, which replays this statement with these parameters, so both passes
    // read the same rows.
    m_showSql = StatsQueries::layoutSql(StatsQueries::Layout::ItemMember, *unit);
    m_showParameters = {{QStringLiteral("direction"), TextRules::trimmed(direction)}};
    for (int r = 0; r < m_reps; ++r) {
        // A new Dataset for each repetition, made before the clock starts, so its construction is
        // not timed and no earlier result is reused.
        Dataset statement(program.data().ledger());
        const Stopwatch clock;
        StatsQueries::runLayout(statement, StatsQueries::Layout::ItemMember, *unit, direction);
        m_program[QStringLiteral("switch_stats_query")].push_back(clock.elapsed());
        m_rows[QStringLiteral("switch_stats_query")] = statement.recordCount();
    }
}

void PageActionRun::measureQueries(ProgramTimer& program)
{
    progress(QStringLiteral("query page"));
    QueryTimer query(program.form(), program.data());
    query.open();
    for (int r = 0; r < m_reps; ++r) {
        for (const Range& range : std::as_const(m_ranges)) {
            const QString key = QLatin1String(range.key);
            m_program[key].push_back(query.query(range.start, range.end));
            // Each repetition overwrites the count and total, so the engine pass is compared with
            // the last one.
            m_rows[key] = query.lastRowCount();
            m_totals[key] = query.lastTotal();
        }
        // Runs straight after the query_all range, the last entry of m_ranges.
        m_program[QStringLiteral("query_all_total")].push_back(query.totalAlone());
    }
    expect(m_rows.value(QStringLiteral("query_all")) == m_entries,
           QStringLiteral("the query over all years finds every entry"));
    // A high-water mark since the last reset, not this page's own share. Kilobytes become
    // megabytes: 262144 gives 256.
    m_peakQueryMb = double(ProcessMemory::peakKb()) / 1024.0;
}

void PageActionRun::measureStatistics(ProgramTimer& program)
{
    progress(QStringLiteral("statistics page"));
    StatsTimer stats(program.form(), program.data());
    stats.open();
    for (int r = 0; r < m_reps; ++r) {
        for (const StatsQueries::Layout layout : ResultRows::kLayouts) {
            for (const StatsQueries::Unit unit : ResultRows::kUnits) {
                // The key joins layout and unit, so every combination has its own median.
                // measureEngine nests its loops the same way to keep the statement order.
                const QString key = ResultRows::layoutKey(layout, unit);
                m_program[key].push_back(stats.layout(layout, unit));
                m_rows[key] = stats.lastRowCount();
            }
        }
        for (const StatsQueries::Unit unit : ResultRows::kUnits) {
            const QString key = ResultRows::comparisonKey(unit);
            m_program[key].push_back(stats.comparison(unit));
            m_rows[key] = stats.lastRowCount();
        }
    }
    stats.restore();
    m_peakStatsMb = double(ProcessMemory::peakKb()) / 1024.0;
}

void PageActionRun::measureExport(ProgramTimer& program)
{
    ExportTimer exporter(program.form(), program.data(), program.folder());
    for (const int size : ResultRows::exportSizes(m_entries)) {
        // Size 0 stands for the whole ledger: with 50,000 entries it exports 50,000 rows. The key
        // is still built from the size, so this result has the same name for every ledger.
        const int rows = size > 0 ? size : m_entries;
        progress(QStringLiteral("export of %1 rows").arg(rows));
        exporter.prepare(rows, m_entries);
        // With 5 repetitions asked for, a 1,000,000-row export runs 3 times and a 100,000-row
        // export 5 times. The preparation above happens once per size and is not part of the
        // samples.
        const int reps = rows >= 1000000 ? qMin(m_reps, kMaxMillionExportReps) : m_reps;
        for (int r = 0; r < reps; ++r)
            m_program[ResultRows::exportKey(size)].push_back(exporter.exportShown());
    }
    program.data().journalReload();
    m_peakExportMb = double(ProcessMemory::peakKb()) / 1024.0;
}

void PageActionRun::measureImport(ProgramTimer& program)
{
    progress(QStringLiteral("bill import of %1 rows").arg(kBillRows));
    // A year of transactions up to today, within the ledger's days.
    const QDate last = qMin(QDate::currentDate(), m_to);
    // With today 2024-05-20 inside the ledger, the transactions run from 2023-05-21 to 2024-05-20;
    // a ledger that starts later cuts the first day to m_from.
    ImportTimer importer(program.data(), program.folder(), kBillRows,
                         qMax(m_from, last.addYears(-1).addDays(1)), last);
    const int reps = qMin(m_reps, kMaxImportReps);
    for (int r = 0; r < reps; ++r) {
        // The bills are numbered from 1, at most 7, and the large ones below from 100, so no two
        // share a number. Undo has to follow write before the next round, or the rows would pile
        // up in the ledger.
        importer.makeBill(r + 1);
        m_program[QStringLiteral("import_read")].push_back(importer.readAndPreview());
        m_program[QStringLiteral("import_write")].push_back(importer.write());
        m_program[QStringLiteral("import_undo")].push_back(importer.undo());
        importer.remove();
        importer.makeWeChatZip(r + 1);
        // The zip is read and previewed but not written, so there is nothing to undo.
        m_program[QStringLiteral("import_read_zip")].push_back(importer.readAndPreviewWeChatZip());
        importer.remove();
    }

    const int largeRows = m_entries >= 10000 ? kLargeBillRows : kSmokeLargeBillRows;
    progress(QStringLiteral("a bill of %1 rows in the import window").arg(largeRows));
    BillPreviewTimer preview(program.data(), program.folder(), largeRows,
                             qMax(m_from, last.addYears(-1).addDays(1)), last);
    for (int r = 0; r < qMin(m_reps, kMaxLargeBillReps); ++r) {
        const BillPreviewTimer::Result result = preview.run(100 + r, kLargeImportRows);
        m_program[QStringLiteral("import_large")].push_back(result.preview);
        // Plain figures, milliseconds or megabytes, travel in the first field of a Timing; NaN
        // fills the second because there is no such value.
        m_program[QStringLiteral("import_large_stall")].push_back({result.previewStallMs, qQNaN()});
        // Later repetitions reuse what the first one freed: only the first tells the memory.
        if (r == 0) {
            m_program[QStringLiteral("import_large_held")].push_back({result.heldMb, qQNaN()});
            m_program[QStringLiteral("import_large_peak")].push_back({result.peakMb, qQNaN()});
        }
        m_program[QStringLiteral("import_large_bill")].push_back({result.billMb, qQNaN()});
        m_program[QStringLiteral("import_large_update")].push_back(result.import);
        // Uses the same preview object, after run has finished with its bill.
        const BillPreviewTimer::Pick pick = preview.pickColumn();
        m_program[QStringLiteral("import_csv_pick")].push_back(pick.pick);
        m_program[QStringLiteral("import_csv_stall")].push_back({pick.stallMs, qQNaN()});
        m_program[QStringLiteral("import_csv_size")].push_back({pick.csvMb, qQNaN()});
    }
}

// A key the program pass did not record reads as -1, which no row count equals, so a missing
// measurement fails as well as a differing one.
void PageActionRun::expectRows(const QString& key, qint64 engineRows) const
{
    expect(m_rows.value(key, -1) == engineRows,
           QStringLiteral("%1: the program showed %2 rows, the engine read %3")
               .arg(key)
               .arg(m_rows.value(key, -1))
               .arg(engineRows));
}

// The statements run in the order the program ran them, so each follows what
// it followed there: a query right after a large grouped statement takes
// tens of milliseconds longer on the same connection.
void PageActionRun::measureEngine(EngineTimer& engine)
{
    for (int r = 0; r < m_reps; ++r) {
        m_engine[QStringLiteral("switch_stats_query")].push_back(
            engine.readStatement(m_showSql, m_showParameters));
        expectRows(QStringLiteral("switch_stats_query"), engine.lastRowCount());
    }
    for (int r = 0; r < m_reps; ++r) {
        for (const Range& range : std::as_const(m_ranges)) {
            const QString key = QLatin1String(range.key);
            const JournalStatement statement = JournalQuery::statement(everyEntry(range.start, range.end));
            m_engine[key].push_back(engine.readStatement(statement.sql, statement.parameters, "金额"));
            expectRows(key, engine.lastRowCount());
            // The shown total is in yuan and the engine's in cents: 1234.56 * 100 is compared with
            // 123456. Half a cent absorbs floating-point error yet still catches a difference of
            // one cent.
            expect(qAbs(m_totals.value(key) * 100 - double(engine.lastCents())) < 0.5,
                   QStringLiteral("%1: the total line agrees with the engine's sum").arg(key));
        }
    }
    const QVariantMap expense{{QStringLiteral("direction"), QStringLiteral("支")}};
    for (int r = 0; r < m_reps; ++r) {
        for (const StatsQueries::Layout layout : ResultRows::kLayouts) {
            for (const StatsQueries::Unit unit : ResultRows::kUnits) {
                const QString key = ResultRows::layoutKey(layout, unit);
                m_engine[key].push_back(engine.readStatement(StatsQueries::layoutSql(layout, unit), expense));
                expectRows(key, engine.lastRowCount());
            }
        }
        for (const StatsQueries::Unit unit : ResultRows::kUnits) {
            const QString key = ResultRows::comparisonKey(unit);
            m_engine[key].push_back(engine.readStatement(StatsQueries::comparisonSql(unit), {}));
            expectRows(key, engine.lastRowCount());
        }
    }
}

// Follows the order of ResultRows::all(), since the hashes have none. Results measured in neither
// pass are skipped, one measured in a single pass gets an empty half, and a key absent from that
// list is not printed.
void PageActionRun::print(QTextStream& out) const
{
    for (const ResultRow& row : ResultRows::all()) {
        const auto program = m_program.constFind(row.key);
        const auto engine = m_engine.constFind(row.key);
        if (program == m_program.constEnd() && engine == m_engine.constEnd())
            continue;
        out << ResultTable::resultLine(
                   row.key,
                   program == m_program.constEnd() ? ResultTable::none() : ResultTable::median(*program),
                   engine == m_engine.constEnd() ? ResultTable::none() : ResultTable::median(*engine))
            << '\n';
    }
    for (const auto& [key, peak] :
         {std::pair{"rss_query", m_peakQueryMb}, std::pair{"rss_stats", m_peakStatsMb},
          std::pair{"rss_export", m_peakExportMb}}) {
        // The peaks start at -1, so a page that was not measured prints no line.
        if (peak > 0)
            out << ResultTable::resultLine(QLatin1String(key), {peak, qQNaN()}, ResultTable::none()) << '\n';
    }
}
