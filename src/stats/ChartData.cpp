#include "ChartData.h"

#include "Dataset.h"
#include "ExactSum.h"
#include "LedgerNames.h"
#include "TextRules.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <QHash>
#include <QSet>
#include <vector>

const QString ChartData::kIncome = QStringLiteral("收入");
const QString ChartData::kExpense = QStringLiteral("支出");
const QString ChartData::kRest = QStringLiteral("其他");
// Serves twice: as the name the last column must have in layoutOf, and as the name of the single
// series when nothing splits the amounts.
const QString ChartData::kUnsplit = QStringLiteral("收支金额");
const QString ChartData::kNoName = QStringLiteral("（空）");

namespace {

// Which columns of the result carry what; kind None for a result the chart does not draw.
struct Layout
{
    ChartData::Kind kind = ChartData::Kind::None;
    int period = 0;
    int group = -1; // the column the stacks are split by; -1 for one series
    int direction = -1;
    int amount = -1;
};

Layout layoutOf(const Dataset& dataset)
{
    Layout layout;
    if (!dataset.isOpen() || dataset.recordCount() == 0)
        return layout;
    const int count = dataset.fieldCount();
    if (count < 2 || count > 4 || dataset.fieldName(count - 1) != ChartData::kUnsplit)
        return layout;
    layout.amount = count - 1;
    const QString first = dataset.fieldName(0);
    const QString second = dataset.fieldName(1);
    // Must be tested before the general period check, which would turn a 方向 column away as an
    // unknown group. 时间 is accepted only in this layout.
    if (count == 3 && (first == QStringLiteral("日期") || first == QStringLiteral("时间")) &&
        second == QStringLiteral("方向")) {
        layout.kind = ChartData::Kind::Comparison;
        layout.direction = 1;
        return layout;
    }
    if (first != QStringLiteral("日期") && first != QStringLiteral("月份") && first != QStringLiteral("年份"))
        return layout;
    const bool byItemOrMember =
        count == 3 && (second == QStringLiteral("项目") || second == QStringLiteral("成员"));
    // With item and member the stacks are the items, each summing its members.
    const bool byItemAndMember =
        count == 4 && second == QStringLiteral("项目") && dataset.fieldName(2) == QStringLiteral("成员");
    if (byItemOrMember || byItemAndMember)
        layout.group = 1;
    else if (count != 2)
        return layout;
    // Reached with two columns, or with a known group in column 1; 日期, 项目, 收支金额 gives period 0,
    // group 1 and amount 2.
    layout.kind = ChartData::Kind::Grouped;
    return layout;
}

// The series a row adds to; empty for a row the chart leaves out.
QString seriesName(const Dataset& dataset, const Layout& layout, int row)
{
    if (layout.kind == ChartData::Kind::Comparison) {
        const QString direction = dataset.displayText(row, layout.direction);
        if (direction == LedgerNames::kIncome)
            return ChartData::kIncome;
        if (direction == LedgerNames::kExpense)
            return ChartData::kExpense;
        return {};
    }
    if (layout.group < 0)
        return ChartData::kUnsplit;
    const QString name = dataset.displayText(row, layout.group);
    return name.isEmpty() ? ChartData::kNoName : name;
}

// How many of the first rows the chart reads. A result read in blocks comes
// in its statement's order, newest period first, every key a text: the rows
// past the newest periods are left unread.
int rowsToRead(const Dataset& dataset, int column, int maxPeriods)
{
    if (!dataset.readsInBlocks())
        return dataset.recordCount();
    int periods = 0;
    QString previous;
    for (int row = 0; row < dataset.recordCount(); ++row) {
        const QString key = dataset.displayText(row, column);
        if (row == 0 || key != previous) {
            if (++periods > maxPeriods)
                return row;
            previous = key;
        }
    }
    return dataset.recordCount();
}

// Period keys ("yyyy", "yyyy-MM", "yyyy-MM-dd") sort as text in time order.
QStringList newestPeriods(const Dataset& dataset, int rows, int column, int maxPeriods)
{
    QStringList keys;
    QSet<QString> seen;
    QString previous;
    for (int row = 0; row < rows; ++row) {
        const QString key = dataset.displayText(row, column);
        // The rows come grouped by period: most repeat the key before them.
        if (row > 0 && key == previous)
            continue;
        previous = key;
        if (!seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    }
    std::sort(keys.begin(), keys.end(), std::greater<QString>());
    if (keys.size() > maxPeriods)
        keys.resize(maxPeriods);
    std::reverse(keys.begin(), keys.end());
    return keys;
}

} // namespace

ChartData ChartData::fromDataset(const Dataset& dataset, int maxPeriods)
{
    ChartData data;
    // A limit of zero or less still gives one period.
    data.build(dataset, std::clamp(maxPeriods, 1, kMaxPeriods));
    return data;
}

void ChartData::build(const Dataset& dataset, int maxPeriods)
{
    const Layout layout = layoutOf(dataset);
    if (layout.kind == Kind::None)
        return;
    const int rows = rowsToRead(dataset, layout.period, maxPeriods);
    const QStringList keys = newestPeriods(dataset, rows, layout.period, maxPeriods);
    QHash<QString, int> columnOf;
    for (int i = 0; i < keys.size(); ++i)
        columnOf.insert(keys.at(i), i);
    // The column of each row's period, -1 for a period not drawn; looked up once
    // per run of rows with the same key.
    std::vector<int> columns(static_cast<size_t>(rows), -1);
    QString previous;
    int previousColumn = -1;
    for (int row = 0; row < rows; ++row) {
        const QString key = dataset.displayText(row, layout.period);
        if (row == 0 || key != previous) {
            previous = key;
            previousColumn = columnOf.value(key, -1);
        }
        columns[static_cast<size_t>(row)] = previousColumn;
    }
    auto drawn = [&](int row) {
        return columns[static_cast<size_t>(row)] >= 0 && !dataset.isNull(row, layout.amount);
    };

    QStringList names;
    if (layout.kind == Kind::Comparison) {
        names = {kIncome, kExpense};
    } else if (layout.group < 0) {
        names = {kUnsplit};
    } else {
        // The largest groups over the drawn periods get a series each; a group
        // that is itself named "其他" always goes with the rest.
        QHash<QString, ExactSum> totals;
        for (int row = 0; row < rows; ++row) {
            if (drawn(row) &&
                !totals[seriesName(dataset, layout, row)].add(dataset.value(row, layout.amount).toDouble()))
                return;
        }
        QStringList ranked;
        for (auto it = totals.cbegin(); it != totals.cend(); ++it) {
            if (it.key() != kRest)
                ranked.append(it.key());
        }
        std::sort(ranked.begin(), ranked.end(), [&](const QString& a, const QString& b) {
            const double ta = totals.value(a).toDouble();
            const double tb = totals.value(b).toDouble();
            return ta != tb ? ta > tb : a < b;
        });
        names = ranked.mid(0, kMaxGroups);
        if (ranked.size() > kMaxGroups || totals.contains(kRest))
            names.append(kRest);
    }

    const int restIndex = names.indexOf(kRest);
    const int width = static_cast<int>(keys.size());
    std::vector<ExactSum> cells(static_cast<size_t>(names.size()) * static_cast<size_t>(width));
    for (int row = 0; row < rows; ++row) {
        if (!drawn(row))
            continue;
        const QString name = seriesName(dataset, layout, row);
        int target = name.isEmpty() ? -1 : static_cast<int>(names.indexOf(name));
        if (target < 0 && !name.isEmpty())
            target = restIndex;
        if (target < 0)
            continue;
        const int column = columns[static_cast<size_t>(row)];
        // A sum the accumulator cannot hold leaves the chart empty rather than drawn wrong.
        if (!cells[static_cast<size_t>(target * width + column)].add(
                dataset.value(row, layout.amount).toDouble()))
            return;
    }

    for (int s = 0; s < names.size(); ++s) {
        Series series{names.at(s), {}};
        for (int c = 0; c < width; ++c)
            series.values.append(cells[static_cast<size_t>(s * width + c)].toDouble());
        m_series.append(series);
    }
    m_categories = keys;
    m_kind = layout.kind;
    fitScale();
}

void ChartData::fitScale()
{
    double lowest = 0;
    double highest = 0;
    for (int c = 0; c < m_categories.size(); ++c) {
        // Stacked bars pile positive and negative parts on either side of zero.
        double up = 0;
        double down = 0;
        for (const Series& series : std::as_const(m_series)) {
            const double value = series.values.at(c);
            // For 5, -2 and 3 in one period, stacking reaches up to 8 and down to -2, while bars
            // side by side reach 5 and -2.
            if (m_kind == Kind::Grouped) {
                (value > 0 ? up : down) += value;
            } else {
                up = std::max(up, value);
                down = std::min(down, value);
            }
        }
        lowest = std::min(lowest, down);
        highest = std::max(highest, up);
    }
    m_scale = scaleFor(lowest, highest);
}

ChartData::Scale ChartData::scaleFor(double lowest, double highest)
{
    // Zero is always within the scale. When all values are zero the range becomes 0 to 1, because
    // a span of zero would have no logarithm below.
    lowest = std::min(lowest, 0.0);
    highest = std::max(highest, 0.0);
    if (!(highest > lowest))
        highest = lowest + 1;
    // A step of 1, 2, 2.5 or 5 times a power of ten, about a fifth of the span.
    const double rough = (highest - lowest) / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    // Holds when rough is more than five magnitudes. For 0 to 730, rough is 146 and the magnitude
    // 100, so the loop picks 200; for 0 to 3000, rough is 600 and the step stays 1000.
    double step = 10 * magnitude;
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        // The small tolerance keeps a factor that fits exactly from being passed over because of
        // rounding.
        if (factor * magnitude >= rough * (1 - 1e-12)) {
            step = factor * magnitude;
            break;
        }
    }
    Scale scale;
    scale.step = step;
    // Both ends move outwards to whole steps: with a step of 200, -250 and 730 become -400 and
    // 800. The 1e-9 stops a quotient that rounding left just above 3 from adding an empty step.
    scale.low = std::floor(lowest / step + 1e-9) * step;
    scale.high = std::ceil(highest / step - 1e-9) * step;
    return scale;
}

QList<double> ChartData::Scale::ticks() const
{
    QList<double> values;
    // Without a positive step the divisions below would have no usable result, so the low end is
    // the only tick.
    if (!(step > 0))
        return {low};
    // Counting in whole steps and multiplying avoids the error that repeated adding would pile up,
    // and gives zero exactly. From -400 to 800 by 200, k runs from -2 to 4, seven ticks.
    const long long first = std::llround(low / step);
    const long long last = std::llround(high / step);
    for (long long k = first; k <= last; ++k)
        values.append(static_cast<double>(k) * step);
    return values;
}

QStringList ChartData::Scale::labels() const
{
    QStringList texts;
    // Built from ticks(), so label i belongs to tick i.
    for (const double tick : ticks())
        texts.append(TextRules::formatNumber(tick));
    return texts;
}
