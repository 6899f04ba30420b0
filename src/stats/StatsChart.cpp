#include "StatsChart.h"

#include "Dataset.h"
#include "Guard.h"

#include <algorithm>
#include <iterator>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QLegend>
#include <QResizeEvent>
#include <QStackedBarSeries>
#include <QVBoxLayout>

namespace {

// Upright period keys get no smaller than this, and Qt adds about this much
// around each label's line.
constexpr int kSmallestKeyPixels = 8;
constexpr int kKeyMargins = 4;

const QColor kIncomeColour{46, 150, 80};
const QColor kExpenseColour{222, 82, 52};
// Eight groups in clearly different hues, then grey for the rest.
const QColor kGroupColours[] = {{78, 121, 167},  {242, 142, 43}, {89, 161, 79},   {225, 87, 89},
                                {118, 183, 178}, {237, 201, 72}, {176, 122, 161}, {255, 157, 167}};
const QColor kRestColour{170, 170, 170};

QFont chartFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
    font.setPixelSize(11);
    return font;
}

QColor colourOf(const ChartData& content, int index)
{
    const QString& name = content.series().at(index).name;
    if (content.kind() == ChartData::Kind::Comparison)
        return name == ChartData::kIncome ? kIncomeColour : kExpenseColour;
    if (name == ChartData::kRest)
        return kRestColour;
    return kGroupColours[index % std::size(kGroupColours)];
}

} // namespace

StatsChart::StatsChart(Dataset& statistics, QWidget* parent) : QWidget(parent), m_statistics(statistics)
{
    m_chart = new QChart;
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->setBackgroundRoundness(0);
    // Room above for the top tick label, which is centred on the highest value.
    m_chart->setMargins(QMargins(2, 9, 6, 2));
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_chart->legend()->setFont(chartFont());
    m_chart->legend()->setMarkerShape(QLegend::MarkerShapeRectangle);

    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    // The plot area is known only after the chart's layout: fit the labels again then.
    connectGuarded(m_chart, &QChart::plotAreaChanged, this, &StatsChart::fitCategoryLabels);
    const auto rebuildGuarded = [this] { guarded([this] { rebuild(); }); };
    connect(&m_statistics, &QAbstractItemModel::modelReset, this, rebuildGuarded);
    connect(&m_statistics, &QAbstractItemModel::rowsInserted, this, rebuildGuarded);
    connect(&m_statistics, &QAbstractItemModel::rowsRemoved, this, rebuildGuarded);
    connect(&m_statistics, &QAbstractItemModel::dataChanged, this, rebuildGuarded);
    rebuild();
}

void StatsChart::rebuildLater()
{
    // Both the rebuild and the plot area's change may ask: one queued rebuild serves them.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildQueued = false;
            guarded([this] { rebuild(); });
        },
        Qt::QueuedConnection);
}

QSize StatsChart::sizeHint() const
{
    return {380, 330};
}

void StatsChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size may hold more periods: start again from the newest 24.
    if (m_periodLimit < ChartData::kMaxPeriods && event->size().width() > event->oldSize().width()) {
        m_periodLimit = ChartData::kMaxPeriods;
        rebuildLater();
        return;
    }
    guarded([this] { fitCategoryLabels(); });
}

void StatsChart::clearChart()
{
    if (m_shownKind == ChartData::Kind::None && m_chart->series().isEmpty() && m_chart->axes().isEmpty())
        return;
    m_chart->removeAllSeries();
    const auto axes = m_chart->axes();
    for (QAbstractAxis* axis : axes) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    m_bars = nullptr;
    m_periods = nullptr;
    m_amounts = nullptr;
    m_shownKind = ChartData::Kind::None;
}

void StatsChart::prepareChart(ChartData::Kind kind)
{
    if (kind == m_shownKind)
        return;
    clearChart();
    const bool comparison = kind == ChartData::Kind::Comparison;
    m_bars = comparison ? static_cast<QAbstractBarSeries*>(new QBarSeries)
                        : static_cast<QAbstractBarSeries*>(new QStackedBarSeries);
    m_bars->setBarWidth(comparison ? 0.8 : 0.6);
    m_chart->addSeries(m_bars);

    m_periods = new QBarCategoryAxis;
    m_periods->setLabelsFont(chartFont());
    m_periods->setGridLineVisible(false);
    m_periods->setTruncateLabels(false);
    m_chart->addAxis(m_periods, Qt::AlignBottom);
    m_bars->attachAxis(m_periods);

    m_amounts = new QCategoryAxis;
    m_amounts->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_amounts->setLabelsFont(chartFont());
    m_chart->addAxis(m_amounts, Qt::AlignLeft);
    m_bars->attachAxis(m_amounts);
    m_shownKind = kind;
}

void StatsChart::rebuild()
{
    m_content = ChartData::fromDataset(m_statistics, m_periodLimit);
    if (m_content.kind() == ChartData::Kind::None) {
        clearChart();
        m_chart->legend()->setVisible(false);
        return;
    }
    prepareChart(m_content.kind());
    showContent();
}

// Puts the content into the bars and axes already there: each set takes its new
// values as a whole, sets beyond the content go, and the axes change only where
// their labels or range differ.
void StatsChart::showContent()
{
    const QList<ChartData::Series>& series = m_content.series();
    QList<QBarSet*> sets = m_bars->barSets();
    while (sets.size() > series.size())
        m_bars->remove(sets.takeLast());
    for (int i = 0; i < series.size(); ++i) {
        QBarSet* set = i < sets.size() ? sets.at(i) : nullptr;
        if (!set) {
            set = new QBarSet(series.at(i).name);
            set->append(series.at(i).values);
            m_bars->append(set);
        } else {
            if (set->label() != series.at(i).name)
                set->setLabel(series.at(i).name);
            // One removal and one append per set, never a signal per value.
            const QList<double>& values = series.at(i).values;
            bool same = set->count() == values.size();
            for (int v = 0; same && v < values.size(); ++v)
                same = set->at(v) == values.at(v);
            if (!same) {
                if (set->count() > 0)
                    set->remove(0, set->count());
                set->append(values);
            }
        }
        const QColor colour = colourOf(m_content, i);
        if (set->color() != colour)
            set->setColor(colour);
        if (set->borderColor() != colour.darker(115))
            set->setBorderColor(colour.darker(115));
    }

    if (m_periods->categories() != m_content.categories())
        m_periods->setCategories(m_content.categories());

    // Tick labels of our own, so amounts read in the general number form ("1500",
    // "12.5") and never in a printf form such as "1.5e+03". Each label sits on its
    // value; the first category has no width, so the lowest value is labelled too.
    const ChartData::Scale& scale = m_content.scale();
    const QList<double> ticks = scale.ticks();
    const QStringList labels = scale.labels();
    bool sameTicks = m_amounts->categoriesLabels() == labels && m_amounts->startValue() == scale.low;
    for (int i = 0; sameTicks && i < ticks.size(); ++i)
        sameTicks = m_amounts->endValue(labels.at(i)) == ticks.at(i);
    if (!sameTicks) {
        const QStringList old = m_amounts->categoriesLabels();
        for (const QString& label : old)
            m_amounts->remove(label);
        m_amounts->setStartValue(scale.low);
        for (int i = 0; i < ticks.size(); ++i)
            m_amounts->append(labels.at(i), ticks.at(i));
    }
    if (m_amounts->min() != scale.low || m_amounts->max() != scale.high)
        m_amounts->setRange(scale.low, scale.high);

    const bool comparison = m_content.kind() == ChartData::Kind::Comparison;
    m_chart->legend()->setVisible(series.size() > 1);
    m_chart->legend()->setAlignment(comparison ? Qt::AlignTop : Qt::AlignRight);
    fitCategoryLabels();
}

// Qt hides a key at either end of the axis whose label is wider than its slot, so
// the chart draws only as many of the newest periods as it can label: upright
// keys at the smallest readable size need their line height and Qt's text
// margins. Measured on the laid-out plot area, or on an estimate before it.
int StatsChart::periodsThatFit() const
{
    const bool sideLegend =
        m_chart->legend()->isVisible() && m_chart->legend()->alignment() == Qt::AlignRight;
    const double plotWidth =
        m_chart->plotArea().width() > 0 ? m_chart->plotArea().width() : width() - (sideLegend ? 140.0 : 60.0);
    QFont font = chartFont();
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(kSmallestKeyPixels);
    const double needed = QFontMetrics(font).height() + kKeyMargins;
    return std::clamp(int(plotWidth / needed), 1, int(ChartData::kMaxPeriods));
}

// Period keys stand upright when they would not fit side by side. Qt hides an
// upright label at either end whose line is taller than a slot is wide, so the
// keys (digits only) take the lower Latin line, a pixel or two smaller if need be.
void StatsChart::fitCategoryLabels()
{
    const auto axes = m_chart->axes(Qt::Horizontal);
    if (axes.isEmpty())
        return;
    QFont font = chartFont();
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& key : m_content.categories())
        widest = std::max(widest, metrics.horizontalAdvance(key));
    // The laid-out plot area once there is one; before the first layout, an estimate.
    const bool sideLegend =
        m_chart->legend()->isVisible() && m_chart->legend()->alignment() == Qt::AlignRight;
    const double plotWidth =
        m_chart->plotArea().width() > 0 ? m_chart->plotArea().width() : width() - (sideLegend ? 140.0 : 60.0);
    const double slot = plotWidth / static_cast<double>(m_content.categories().size());
    const bool upright = widest + 6 > slot;
    if (upright) {
        font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
        while (font.pixelSize() > kSmallestKeyPixels && QFontMetrics(font).height() + kKeyMargins > slot)
            font.setPixelSize(font.pixelSize() - 1);
    }
    const int angle = upright ? -90 : 0;
    if (axes.first()->labelsFont() != font)
        axes.first()->setLabelsFont(font);
    if (axes.first()->labelsAngle() != angle)
        axes.first()->setLabelsAngle(angle);
    // Too many periods for their keys: draw again with fewer once the layout has
    // settled. Only ever fewer here, so the layout cannot swing back and forth.
    const int fit = periodsThatFit();
    if (m_chart->plotArea().width() > 0 && fit < m_content.categories().size()) {
        m_periodLimit = fit;
        rebuildLater();
    }
}
