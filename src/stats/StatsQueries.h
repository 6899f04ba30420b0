#pragma once

#include <optional>
#include <QList>
#include <QString>

class Dataset;

// The statements of the statistics page, free of widgets: the grouped sums of
// one direction by period (and member, item, or both), and income beside
// expense by period. Every sum is exact (exact_sum).
namespace StatsQueries {

// The layouts of the " 查 询 " menu, named after what they add to the period.
enum class Layout {
    Amount,     // N16: period, 收支金额
    Member,     // N17: period, 成员, 收支金额
    Item,       // N18: period, 项目, 收支金额
    ItemMember, // N15: period, 项目, 成员, 收支金额
};

enum class Unit { Day, Month, Year };

// "日", "月" or "年", blanks and control characters around it ignored; any
// other text is no unit.
std::optional<Unit> unitOf(const QString& text);

// The grouped statement of a layout, its columns the period key (日期, 月份 or
// 年份), the layout's group columns and 收支金额; the direction is :direction.
QString layoutSql(Layout layout, Unit unit);
// The same rows by month or year from the kept monthly sums (MonthlySums), by
// day without groups from the kept daily figures (DailySums); the layouts by day
// and group have the journal's statement, as no kept table holds their rows.
QString keptLayoutSql(Layout layout, Unit unit);
// Widths of the leading columns: the period 100, each group column 120.
QList<int> layoutWidths(Layout layout);

// Both directions side by side: 日期 (by day) or 时间, then 方向 and 收支金额.
QString comparisonSql(Unit unit);
QString keptComparisonSql(Unit unit);
inline constexpr int kComparisonKeyWidth = 100;

// Replaces the statistics dataset's rows by a layout's result for the direction
// (trimmed, then compared as plain text); by month or year read from the kept
// monthly sums, by day from the kept daily figures (built first when stale),
// else from the journal. A layout by day and group is read from the journal a
// few days at a time, its row count known from the daily figures. A statement
// the engine refuses leaves the dataset closed and empty and throws LedgerError
// with its text.
void runLayout(Dataset& stats, Layout layout, Unit unit, const QString& direction);
void runComparison(Dataset& stats, Unit unit);

} // namespace StatsQueries
