#include "StatsQueries.h"

#include "Dataset.h"
#include "LedgerError.h"
#include "Logging.h"
#include "MonthlySums.h"
#include "TextRules.h"

#include <QVariantMap>

namespace StatsQueries {
namespace {

const QString kSumColumn = QStringLiteral("收支金额");
const QString kDirection = QStringLiteral("方向");

// Where the grouped rows come from: the journal's entries, or the kept cells
// of the monthly sums, whose exact texts exact_sum adds up exactly as well.
struct Source
{
    bool kept = false;
    QString table() const { return kept ? QStringLiteral("tongjihuizong") : QStringLiteral("shouzhi"); }
    QString sum() const
    {
        return kept ? QStringLiteral("exact_sum(合计)") : QStringLiteral("exact_sum(金额, 编号)");
    }
};

// The period key as the engine computes it from the "yyyy-MM-dd" date text,
// or takes it from a cell's month, which is strftime('%Y-%m', 日期).
QString periodExpression(Unit unit, const Source& source)
{
    if (source.kept) {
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
    sql += source.sum() + QStringLiteral(" as ") + kSumColumn + QStringLiteral(" from ") + source.table();
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    const QString tail = groups.isEmpty() ? QString() : QLatin1Char(',') + groups.join(QLatin1Char(','));
    return sql + QStringLiteral(" group by ") + key + tail + QStringLiteral(" order by ") + key +
           QStringLiteral(" desc") + tail;
}

// Runs the statement over the kept monthly sums when they are current, else
// over the journal; both give the same rows. A kept statement the engine
// refuses (a sum of cells leaving the exact range) falls back to the journal's.
void runGrouped(Dataset& stats, Unit unit, const QString& journalSql, const QString& keptSql,
                const QVariantMap& parameters)
{
    if (unit != Unit::Day && MonthlySums(stats.ledger()).ensureCurrent()) {
        try {
            stats.runQuery(keptSql, parameters);
            return;
        } catch (const LedgerError& error) {
            qCWarning(zbData).noquote() << "statistics from the kept monthly sums failed:" << error.text();
        }
    }
    stats.runQuery(journalSql, parameters);
}

const Source kKept{true};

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
    if (unit == Unit::Day)
        return layoutSql(layout, unit);
    return groupedSql(unit, layoutKeyName(unit), groupColumns(layout), QStringLiteral("方向=:direction"),
                      kKept);
}

QList<int> layoutWidths(Layout layout)
{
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
    if (unit == Unit::Day)
        return comparisonSql(unit);
    return groupedSql(unit, comparisonKeyName(unit), {kDirection}, QString(), kKept);
}

void runLayout(Dataset& stats, Layout layout, Unit unit, const QString& direction)
{
    runGrouped(stats, unit, layoutSql(layout, unit), keptLayoutSql(layout, unit),
               QVariantMap{{QStringLiteral("direction"), TextRules::trimmed(direction)}});
}

void runComparison(Dataset& stats, Unit unit)
{
    runGrouped(stats, unit, comparisonSql(unit), keptComparisonSql(unit), {});
}

} // namespace StatsQueries
