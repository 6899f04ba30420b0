/*
 * Writes the grouped sum statements over shouzhi and runs them on the dataset handed in. Layouts
 * and the comparison share one builder, groupedSql: a layout passes its group columns and a
 * condition on :direction, the comparison passes 方向 as the group column and no condition. The unit
 * picks both the key's expression and the name its column gets. Nothing is kept here between
 * calls; the result lives in the dataset.
 */
#include "StatsQueries.h"

#include "Dataset.h"
#include "TextRules.h"

#include <QVariantMap>

namespace StatsQueries {
namespace {

const QString kSumColumn = QStringLiteral("收支金额");
const QString kDirection = QStringLiteral("方向");

// The period key as the engine computes it from the "yyyy-MM-dd" date text.
QString periodExpression(Unit unit)
{
    switch (unit) {
    case Unit::Month:
        return QStringLiteral("strftime('%Y-%m', 日期)");
    case Unit::Year:
        return QStringLiteral("strftime('%Y', 日期)");
    case Unit::Day:
        // A day needs no cutting down: the date text itself is the key.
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
QString groupedSql(Unit unit, const QString& keyName, const QStringList& groups, const QString& condition)
{
    // The expression is repeated in group by and order by. By month with 成员, the order reads
    // "strftime('%Y-%m', 日期) desc,成员".
    const QString key = periodExpression(unit);
    QString sql = QStringLiteral("select %1 as %2,").arg(key, keyName);
    for (const QString& column : groups)
        sql += column + QLatin1Char(',');
    sql += QStringLiteral("exact_sum(金额, 编号) as ") + kSumColumn + QStringLiteral(" from shouzhi");
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    // Carries its own leading comma, so it can follow both the group key and "desc": 项目 and 成员
    // give ",项目,成员", no groups give nothing. "desc" applies to the period alone; the groups sort
    // ascending.
    const QString tail = groups.isEmpty() ? QString() : QLatin1Char(',') + groups.join(QLatin1Char(','));
    return sql + QStringLiteral(" group by ") + key + tail + QStringLiteral(" order by ") + key +
           QStringLiteral(" desc") + tail;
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

void runLayout(Dataset& stats, Layout layout, Unit unit, const QString& direction)
{
    // The direction travels as the value for :direction, not as part of the statement's text. The
    // map key is the placeholder's name without its colon.
    stats.runQuery(layoutSql(layout, unit),
                   QVariantMap{{QStringLiteral("direction"), TextRules::trimmed(direction)}});
}

void runComparison(Dataset& stats, Unit unit)
{
    stats.runQuery(comparisonSql(unit));
}

} // namespace StatsQueries
