#pragma once

#include "PaintWatch.h"
#include "StatsQueries.h"
#include "Stopwatch.h"

#include <functional>
#include <memory>

class DataGrid;
class QComboBox;
class StatsChart;
class TDataModule2;
class TForm1;

// The " 快捷统计 " page driven through its controls: the pickers set, then a
// layout's entry of the 查询 menu or a pick of the comparison's unit, timed
// until the statistics grid and the chart have painted the result. A wrong
// outcome throws LedgerError.
class StatsTimer final
{
public:
    StatsTimer(TForm1& window, TDataModule2& data);
    ~StatsTimer();

    // Shows the page (N14), noting the pickers as they are.
    void open();
    // Puts the pickers back as open() found them.
    void restore();

    // Direction 支.
    Stopwatch::Timing layout(StatsQueries::Layout layout, StatsQueries::Unit unit);
    Stopwatch::Timing comparison(StatsQueries::Unit unit);

    int lastRowCount() const { return m_rows; }

    static QString unitText(StatsQueries::Unit unit);
    static const char* menuEntry(StatsQueries::Layout layout);

private:
    Stopwatch::Timing timeUntilPainted(const std::function<void()>& action);
    void expectShown(int chartKind);

    TForm1& m_window;
    TDataModule2& m_data;
    QComboBox* m_direction;
    QComboBox* m_unit;
    QComboBox* m_comparisonUnit;
    DataGrid* m_grid;
    StatsChart* m_chart;
    std::unique_ptr<PaintWatch> m_watch;
    QString m_savedDirection;
    QString m_savedUnit;
    int m_rows = 0;
};
