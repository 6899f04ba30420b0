#pragma once

#include "ChartData.h"

#include <QWidget>

class Dataset;
class QAbstractBarSeries;
class QBarCategoryAxis;
class QCategoryAxis;
class QChart;
class QChartView;

// The chart beside the statistics grid: draws what the statistics dataset holds
// (income beside expense per period, or the sums per period stacked by group)
// and follows every change of it; empty for any other result.
class StatsChart final : public QWidget
{
    Q_OBJECT
public:
    explicit StatsChart(Dataset& statistics, QWidget* parent = nullptr);

    QChart* chart() const { return m_chart; }
    // What the chart shows at present.
    const ChartData& content() const { return m_content; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    // Queued: runs once the layout has settled, through the guard.
    void rebuildLater();
    void clearChart();
    // The bars and both axes for this kind, made once and kept while the kind stays.
    void prepareChart(ChartData::Kind kind);
    void showContent();
    void fitCategoryLabels();
    int periodsThatFit() const;

    Dataset& m_statistics;
    QChartView* m_view = nullptr;
    QChart* m_chart = nullptr;
    ChartData m_content;
    // What the chart holds now: the kind its bars were made for, none when empty.
    ChartData::Kind m_shownKind = ChartData::Kind::None;
    QAbstractBarSeries* m_bars = nullptr;
    QBarCategoryAxis* m_periods = nullptr;
    QCategoryAxis* m_amounts = nullptr;
    // How many periods the plot area has room to label; fewer than the newest 24
    // only when upright keys would not fit side by side at a readable size.
    int m_periodLimit = ChartData::kMaxPeriods;
    bool m_rebuildQueued = false;
};
