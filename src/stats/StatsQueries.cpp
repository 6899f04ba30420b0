#include "StatsQueries.h"

#include "DailySums.h"
#include "Dataset.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "Logging.h"
#include "MonthlySums.h"
#include "PeriodGroups.h"
#include "TextRules.h"

#include <memory>
#include <QVariantMap>

namespace StatsQueries {
namespace {

const QString kSumColumn = QStringLiteral("收支金额");
const QString kDirection = QStringLiteral("方向");

// Where the grouped rows come from: the journal's entries, the kept cells of
// the monthly sums, or the kept daily figures; exact_sum adds the cells' exact
// texts up exactly as it adds the entries' amounts.
struct Source
{
    enum Table { Journal, Monthly, Daily } table = Journal;
    QString tableName() const
    {
        switch (table) {
        case Monthly:
            return QStringLiteral("tongjihuizong");
        case Daily:
            return QStringLiteral("tongjiri");
        case Journal:
            break;
        }
        return QStringLiteral("shouzhi");
    }
    QString sum() const
    {
        return table == Journal ? QStringLiteral("exact_sum(金额, 编号)") : QStringLiteral("exact_sum(合计)");
    }
};

// The period key as the engine computes it from the "yyyy-MM-dd" date text,
// or takes it from a cell's month, which is strftime('%Y-%m', 日期).
QString periodExpression(Unit unit, const Source& source)
{
    if (source.table == Source::Monthly) {
        if (unit == Unit::Year)
            return QStringLiteral("substr(月份, 1, 4)");
        if (unit == Unit::Month)
            return QStringLiteral("月份");
    }
    switch (unit) {
    case Unit::Month:
        return QStringLiteral("strftime('%Y-%m', 日期)");
    case Unit::Year:
        return QStringLiteral("strftime('%Y', 日期)");
    case Unit::Day:
        break;
    }
    return QStringLiteral("日期");
}

QString layoutKeyName(Unit unit)
{
    switch (unit) {
    case Unit::Month:
        return QStringLiteral("月份");
    case Unit::Year:
        return QStringLiteral("年份");
    case Unit::Day:
        break;
    }
    return QStringLiteral("日期");
}

QString comparisonKeyName(Unit unit)
{
    return unit == Unit::Day ? QStringLiteral("日期") : QStringLiteral("时间");
}

QStringList groupColumns(Layout layout)
{
    switch (layout) {
    case Layout::Member:
        return {QStringLiteral("成员")};
    case Layout::Item:
        return {QStringLiteral("项目")};
    case Layout::ItemMember:
        return {QStringLiteral("项目"), QStringLiteral("成员")};
    case Layout::Amount:
        break;
    }
    return {};
}

// One row per period and group, newest period first. Rows of one period come
// in the order of their group columns, so the same ledger always shows alike.
QString groupedSql(Unit unit, const QString& keyName, const QStringList& groups, const QString& condition,
                   const Source& source = {})
{
    const QString key = periodExpression(unit, source);
    QString sql = QStringLiteral("select %1 as %2,").arg(key, keyName);
    for (const QString& column : groups)
        sql += column + QLatin1Char(',');
    sql += source.sum() + QStringLiteral(" as ") + kSumColumn + QStringLiteral(" from ") + source.tableName();
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    const QString tail = groups.isEmpty() ? QString() : QLatin1Char(',') + groups.join(QLatin1Char(','));
    return sql + QStringLiteral(" group by ") + key + tail + QStringLiteral(" order by ") + key +
           QStringLiteral(" desc") + tail;
}

const Source kMonthly{Source::Monthly};
const Source kDaily{Source::Daily};

// Runs the statement over the kept figures of the unit (daily or monthly) when
// they are current, else over the journal; both give the same rows. A kept
// statement the engine refuses (a sum of cells leaving the exact range) falls
// back to the journal's.
void runGrouped(Dataset& stats, Unit unit, const QString& journalSql, const QString& keptSql,
                const QVariantMap& parameters)
{
    const bool kept = unit == Unit::Day ? DailySums(stats.ledger()).ensureCurrent()
                                        : MonthlySums(stats.ledger()).ensureCurrent();
    if (kept) {
        try {
            stats.runQuery(keptSql, parameters);
            return;
        } catch (const LedgerError& error) {
            qCWarning(zbData).noquote() << "statistics from the kept sums failed:" << error.text();
        }
    }
    stats.runQuery(journalSql, parameters);
}

// How a layout by day or month and group counts its rows in each period: by
// day the daily figures keep the counts, by month the cells are counted.
QString periodCountsSql(Layout layout, Unit unit)
{
    if (unit == Unit::Day) {
        const QString column = layout == Layout::Member ? QStringLiteral("成员数")
                               : layout == Layout::Item ? QStringLiteral("项目数")
                                                        : QStringLiteral("组数");
        return QStringLiteral("select 日期, %1 from tongjiri where 方向=:direction order by 日期 desc")
            .arg(column);
    }
    // A cell is one month, direction, item and member: by both, the cells are the rows.
    if (layout == Layout::ItemMember)
        return QStringLiteral("select 月份, count(*) from tongjihuizong where 方向=:direction group by 月份 "
                              "order by 月份 desc");
    return QStringLiteral("select 月份, count(*) from (select distinct 月份,%1 from tongjihuizong "
                          "where 方向=:direction) group by 月份 order by 月份 desc")
        .arg(groupColumns(layout).join(QLatin1Char(',')));
}

// A layout by day or month and group read in blocks of whole periods
// (PeriodGroups), when the unit's kept figures are current and every period
// key is a text (a block picks its periods by their text). The first block is
// read at once, so a statement that fails fails here. False when it cannot be
// read so: the caller reads it whole.
bool runInPeriods(Dataset& stats, Layout layout, Unit unit, const QVariantMap& parameters)
{
    Ledger& ledger = stats.ledger();
    const bool byDay = unit == Unit::Day;
    if (!(byDay ? DailySums(ledger).ensureCurrent() : MonthlySums(ledger).ensureCurrent()))
        return false;
    try {
        const QString key = layoutKeyName(unit);
        const QString blockSql =
            groupedSql(unit, key, groupColumns(layout),
                       QStringLiteral("方向=:direction and %1>=:low and %1<=:high").arg(key),
                       byDay ? Source{} : kMonthly) +
            QStringLiteral(" limit :limit offset :skip");
        auto periods =
            std::make_shared<const PeriodGroups>(ledger, periodCountsSql(layout, unit), parameters, blockSql);
        stats.runInBlocks(byDay ? layoutSql(layout, unit) : keptLayoutSql(layout, unit), parameters,
                          periods->rowCount(),
                          [periods](ColumnStore& store, int row) { periods->readBlockAt(store, row); });
        if (stats.recordCount() > 0)
            stats.value(0, 0);
        return true;
    } catch (const LedgerError& error) {
        qCWarning(zbData).noquote() << "statistics not read in blocks:" << error.text();
        return false;
    }
}

} // namespace

std::optional<Unit> unitOf(const QString& text)
{
    const QString unit = TextRules::trimmed(text);
    if (unit == QStringLiteral("日"))
        return Unit::Day;
    if (unit == QStringLiteral("月"))
        return Unit::Month;
    if (unit == QStringLiteral("年"))
        return Unit::Year;
    return std::nullopt;
}

QString layoutSql(Layout layout, Unit unit)
{
    return groupedSql(unit, layoutKeyName(unit), groupColumns(layout), QStringLiteral("方向=:direction"));
}

QString keptLayoutSql(Layout layout, Unit unit)
{
    // The daily figures hold no groups within a day: those layouts read the journal.
    if (unit == Unit::Day && layout != Layout::Amount)
        return layoutSql(layout, unit);
    return groupedSql(unit, layoutKeyName(unit), groupColumns(layout), QStringLiteral("方向=:direction"),
                      unit == Unit::Day ? kDaily : kMonthly);
}

QList<int> layoutWidths(Layout layout)
{
    // ItemMember gives 100, 120, 120; the sum column gets no entry.
    QList<int> widths{100};
    for (qsizetype i = 0; i < groupColumns(layout).size(); ++i)
        widths << 120;
    return widths;
}

QString comparisonSql(Unit unit)
{
    return groupedSql(unit, comparisonKeyName(unit), {kDirection}, QString());
}

QString keptComparisonSql(Unit unit)
{
    return groupedSql(unit, comparisonKeyName(unit), {kDirection}, QString(),
                      unit == Unit::Day ? kDaily : kMonthly);
}

void runLayout(Dataset& stats, Layout layout, Unit unit, const QString& direction)
{
    const QVariantMap parameters{{QStringLiteral("direction"), TextRules::trimmed(direction)}};
    if (unit != Unit::Year && layout != Layout::Amount && runInPeriods(stats, layout, unit, parameters))
        return;
    if (unit == Unit::Day && layout != Layout::Amount) {
        stats.runQuery(layoutSql(layout, unit), parameters);
        return;
    }
    runGrouped(stats, unit, layoutSql(layout, unit), keptLayoutSql(layout, unit), parameters);
}

void runComparison(Dataset& stats, Unit unit)
{
    runGrouped(stats, unit, comparisonSql(unit), keptComparisonSql(unit), {});
}

} // namespace StatsQueries
