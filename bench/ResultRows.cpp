/*
 * Holds the benchmark's table as data: makeRows() builds the list once, and all() hands out that
 * one list. A row and a measurement belong together by equal key text, so keys that come in
 * families are formed by the functions at the end instead of being typed out. targetAt() picks the
 * figure that applies to a journal size, and exportSizes() tells which of the export rows a
 * journal of that size can fill.
 */
#include "ResultRows.h"

namespace {

using Kind = ResultRow::Kind;

// In ascending order, which exportSizes() passes on. Each size has a row of its own in makeRows(),
// so a size added here needs one there too.
constexpr int kExportSizes[] = {10000, 100000, 1000000};

QString layoutName(StatsQueries::Layout layout)
{
    switch (layout) {
    case StatsQueries::Layout::Member:
        return QStringLiteral("period+member");
    case StatsQueries::Layout::Item:
        return QStringLiteral("period+item");
    case StatsQueries::Layout::ItemMember:
        return QStringLiteral("period+item+member");
    // Amount groups by period alone and takes the return below the switch. Without a default
    // label, a compiler can warn about an enumerator that has no case.
    case StatsQueries::Layout::Amount:
        break;
    }
    return QStringLiteral("period");
}

QString unitName(StatsQueries::Unit unit)
{
    switch (unit) {
    case StatsQueries::Unit::Month:
        return QStringLiteral("month");
    case StatsQueries::Unit::Year:
        return QStringLiteral("year");
    case StatsQueries::Unit::Day:
        break;
    }
    return QStringLiteral("day");
}

// The targets are positional and 0 means none, so a target for every size has to follow two zeros:
// "0, 0, 50" is 50 at any number of entries, while "300, 2000" is 300 at 100 000 and 2000 at 1 000
// 000. The unit follows from the kind: milliseconds, megabytes or a multiple of the engine's time.
ResultRow row(const QString& key, const QString& label, Kind kind, double target100k = 0, double target1M = 0,
              double targetAny = 0, const QString& allowanceKey = QString())
{
    ResultRow made;
    made.key = key;
    made.label = label;
    made.kind = kind;
    made.target100k = target100k;
    made.target1M = target1M;
    made.targetAny = targetAny;
    made.allowanceKey = allowanceKey;
    return made;
}

QList<ResultRow> makeRows()
{
    // A label indented by two spaces details or repeats what stands just above it, so these rows
    // must keep their places.
    QList<ResultRow> rows = {
        row("startup", "start-up after the password, to the main window shown", Kind::Ms, 300, 2000),
        row("startup_first", "  the same, first start-up in the process", Kind::InfoMs),
        row("startup_data", "  of which the data module (open, datasets)", Kind::InfoMs),
        row("startup_show", "  of which show (window built, reload, balance, paint)", Kind::InfoMs),
        row("password", "password check in the login window (before start-up)", Kind::InfoMs),
        row("reload", "journal reload (full re-read)", Kind::Ratio, 1.3, 1.3),
        row("add", "add, with the journal shown and the balance line", Kind::Ms, 20, 60),
        row("modify", "modify, with the journal shown and the balance line", Kind::Ms, 20, 60),
        row("delete", "delete, with the journal shown and the balance line", Kind::Ms, 20, 60),
        row("write", "  of which the INSERT, UPDATE or DELETE with its commit", Kind::InfoMs),
        row("balance", "balance summary", Kind::Ms, 3, 20),
        row("monthly_sums", "statistics' kept monthly sums built from the whole journal", Kind::InfoMs),
        row("daily_sums", "statistics' kept daily sums built from the whole journal", Kind::InfoMs),
        row("budgets", "budget window, 20 budgets of a month: open to painted", Kind::Ms, 0, 0, 50),
        row("rss_shown", "peak RSS with the journal shown (after the login)", Kind::Mb, 80, 200),
        row("rss_login", "peak RSS up to the accepted password (Qt, Argon2id)", Kind::InfoMb),
        row("query_month", "query over the last full month, grid and total", Kind::Ms, 5, 10),
        row("query_year", "query over the last year, grid and total", Kind::Ms),
        row("query_all", "query over all years, grid and total", Kind::Ratio, 0, 0, 1.3),
        row("query_all_total", "  of which the exact total of its rows", Kind::InfoMs),
        row("rss_query", "peak RSS after a query over all years", Kind::Mb, 80, 130),
    };
    // Four layouts by three units give twelve rows, with the day, month and year of one layout
    // next to each other. Each may take 1.3 times the engine's time at any size.
    for (const StatsQueries::Layout layout : ResultRows::kLayouts) {
        for (const StatsQueries::Unit unit : ResultRows::kUnits)
            rows.append(row(ResultRows::layoutKey(layout, unit),
                            QStringLiteral("statistics %1 by %2 (支), grid and chart")
                                .arg(layoutName(layout), unitName(unit)),
                            Kind::Ratio, 0, 0, 1.3));
    }
    for (const StatsQueries::Unit unit : ResultRows::kUnits)
        rows.append(row(ResultRows::comparisonKey(unit),
                        QStringLiteral("statistics 收 beside 支 by %1, grid and chart").arg(unitName(unit)),
                        Kind::Ratio, 0, 0, 1.3));
    // The first target stays 0, so this peak is held to 130 MB at 1 000 000 entries and has no
    // target at 100 000.
    rows.append(row("rss_stats", "peak RSS after every statistics layout and comparison", Kind::Mb, 0, 130));
    rows.append(row(ResultRows::exportKey(10000), "export of 10 000 rows to a finished workbook", Kind::Ms));
    rows.append(row(ResultRows::exportKey(100000), "export of 100 000 rows to a finished workbook", Kind::Ms,
                    0, 0, 1500));
    rows.append(row(ResultRows::exportKey(1000000), "export of 1 000 000 rows to a finished workbook",
                    Kind::Ms, 0, 0, 15000));
    // Size 0 is the mark exportSizes() returns for a journal below the smallest export size, so
    // this row is filled in place of the three above, not beside them.
    rows.append(
        row(ResultRows::exportKey(0), "export of the whole journal (fewer than 10 000 rows)", Kind::Ms));
    rows.append(row("rss_export", "peak RSS after the exports", Kind::Mb, 0, 130));
    rows.append(row("scroll_page", "journal grid: a page down or up, painted", Kind::Ms, 0, 0, 16));
    rows.append(row("scroll_end", "journal grid: to the last or first row, painted", Kind::Ms, 0, 0, 16));
    // The names are narrow literals with Chinese text, which is why they go through fromUtf8()
    // below.
    const QList<QPair<const char*, const char*>> pages = {
        {"switch_entry", "记账 (N4)"},
        {"switch_query", "查账 (N5)"},
        {"switch_stats", "快捷统计 (N14)"},
        {"switch_items", "收支项目维护 (N8)"},
        {"switch_opening", "初始金额维护 (N13)"},
        {"switch_members", "家庭成员维护 (N19)"},
        {"switch_password", "登录密码修改 (N7)"},
    };
    for (const auto& [key, name] : pages) {
        // The key is a plain char pointer, so == would compare addresses; qstrcmp() compares the
        // text.
        const bool stats = qstrcmp(key, "switch_stats") == 0;
        // Only the statistics page names an allowance row, because showing it also runs a
        // statement. If that statement takes 30 ms, the switch may take 16 + 30 = 46 ms.
        rows.append(row(key, QStringLiteral("page switch to %1, painted").arg(QString::fromUtf8(name)),
                        Kind::Ms, 0, 0, 16, stats ? QStringLiteral("switch_stats_query") : QString()));
        // Appended at once so that it follows its page switch. Its key must stay equal to the
        // allowance key given above.
        if (stats)
            rows.append(row("switch_stats_query", "  of which its show handler's statistics statement",
                            Kind::InfoMs));
    }
    rows.append(row("import_read", "bill import of 10 000 rows: read and preview", Kind::Ms, 0, 0, 1000));
    rows.append(
        row("import_read_zip", "  the same as a WeChat Pay .xlsx in an AES-256 ZIP", Kind::Ms, 0, 0, 1000));
    rows.append(
        row("import_write", "bill import of 10 000 rows: write of the checked rows", Kind::Ms, 0, 0, 2000));
    rows.append(row("import_undo", "bill import of 10 000 rows: undone, its entries into the recycle bin",
                    Kind::Ms, 0, 0, 2000));
    rows.append(row("import_large", "bill of 1 000 000 rows (smoke: 20 000) opened in the import window",
                    Kind::InfoMs));
    // The import of the large bill has no target for its whole duration, but the window has one
    // for how long it may stop answering meanwhile: 100 ms at any size.
    rows.append(row("import_large_stall", "  the same: longest wait of the window's event loop", Kind::Ms, 0,
                    0, 100));
    rows.append(row("import_large_bill", "  the same: the bill's size", Kind::InfoMb));
    rows.append(row("import_large_held", "  the same: RSS growth for the preview (first run)", Kind::InfoMb));
    rows.append(
        row("import_large_peak", "  the same: peak RSS growth while it is read (first run)", Kind::InfoMb));
    rows.append(row("import_large_update", "  then 导入 of 1 000 of its rows, the preview brought up to date",
                    Kind::InfoMs));
    rows.append(row("import_csv_pick",
                    "column pick completing the mapping of a CSV of as many rows, previewed", Kind::InfoMs));
    rows.append(
        row("import_csv_stall", "  the same: longest wait of the window's event loop", Kind::Ms, 0, 0, 100));
    rows.append(row("import_csv_size", "  the same: the CSV's size", Kind::InfoMb));
    return rows;
}

} // namespace

double ResultRow::targetAt(int entries) const
{
    // The kind decides first, so a figure given to an Info row has no effect.
    if (kind == Kind::InfoMs || kind == Kind::InfoMb)
        return 0;
    if (targetAny > 0)
        return targetAny;
    // The size must match exactly, nothing is interpolated: the start-up row gives 300 at 100 000
    // entries, 2000 at 1 000 000 and 0, meaning no target, at 500 000.
    return entries == 100000 ? target100k : (entries == 1000000 ? target1M : 0);
}

namespace ResultRows {

const QList<ResultRow>& all()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid for callers that hold it.
    static const QList<ResultRow> rows = makeRows();
    return rows;
}

QString layoutKey(StatsQueries::Layout layout, StatsQueries::Unit unit)
{
    // The key carries the enumerators' numbers, not their names. Reordering either enum changes
    // the keys, so lines written by a build with another order would land in the wrong rows.
    return QStringLiteral("stats_%1_%2").arg(int(layout)).arg(int(unit));
}

QString comparisonKey(StatsQueries::Unit unit)
{
    return QStringLiteral("compare_%1").arg(int(unit));
}

QString exportKey(int rows)
{
    return QStringLiteral("export_%1").arg(rows);
}

// A journal of 250 000 entries gives 10 000 and 100 000, one of exactly 1 000 000 gives all three,
// and one of 5 000 gives the single size 0.
QList<int> exportSizes(int entries)
{
    QList<int> sizes;
    for (const int size : kExportSizes) {
        if (size <= entries)
            sizes.append(size);
    }
    // The list is never empty, so a caller looping over it has at least one export to measure.
    if (sizes.isEmpty())
        sizes.append(0);
    return sizes;
}

} // namespace ResultRows
