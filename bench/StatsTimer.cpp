/*
 * Operates the statistics page as a user would and times each result until it is on screen. open()
 * must come first, since it shows the page and saves the picker texts that restore() puts back.
 * layout() and comparison() set their pickers before the clock starts, hand the trigger to
 * timeUntilPainted(), and then check the grid's rows and the chart's kind outside the timed span.
 */
#include "StatsTimer.h"

#include "BenchCheck.h"
#include "DataGrid.h"
#include "StatsChart.h"
#include "TDataModule2.h"
#include "TForm1.h"

#include <QAction>
#include <QComboBox>
#include <QGraphicsView>

using BenchCheck::child;
using BenchCheck::expect;

namespace {

// Picks a text the picker lists, as a user would.
void pick(QComboBox* picker, const QString& text)
{
    // findText() gives -1 for a text not in the list, and setting that index would empty the
    // picker.
    const int index = picker->findText(text);
    expect(index >= 0, "the picker lists the text");
    picker->setCurrentIndex(index);
}

} // namespace

StatsTimer::StatsTimer(TForm1& window, TDataModule2& data)
    : m_window(window), m_data(data), m_direction(child<QComboBox>(window, "ComboBox10")),
      m_unit(child<QComboBox>(window, "ComboBox8")), m_comparisonUnit(child<QComboBox>(window, "ComboBox9")),
      m_grid(child<DataGrid>(window, "DBGrid2")), m_chart(child<StatsChart>(window, "StatsChart1"))
{
    // Scroll areas paint their contents on the viewport, so the watch gets the two viewports, not
    // the widgets around them.
    auto* view = m_chart->findChild<QGraphicsView*>();
    expect(view != nullptr, "the chart has a view");
    m_watch = std::make_unique<PaintWatch>(QList<QWidget*>{m_grid->viewport(), view->viewport()});
}

StatsTimer::~StatsTimer() = default;

QString StatsTimer::unitText(StatsQueries::Unit unit)
{
    switch (unit) {
    case StatsQueries::Unit::Month:
        return QStringLiteral("月");
    case StatsQueries::Unit::Year:
        return QStringLiteral("年");
    case StatsQueries::Unit::Day:
        break;
    }
    return QStringLiteral("日");
}

const char* StatsTimer::menuEntry(StatsQueries::Layout layout)
{
    switch (layout) {
    case StatsQueries::Layout::Member:
        return "N17";
    case StatsQueries::Layout::Item:
        return "N18";
    case StatsQueries::Layout::ItemMember:
        return "N15";
    case StatsQueries::Layout::Amount:
        break;
    }
    return "N16";
}

void StatsTimer::open()
{
    child<QAction>(m_window, "N14")->trigger();
    m_savedDirection = m_direction->currentText();
    m_savedUnit = m_unit->currentText();
}

void StatsTimer::restore()
{
    for (const auto& [picker, text] :
         {std::pair{m_direction, m_savedDirection}, std::pair{m_unit, m_savedUnit}}) {
        // A saved text that is not in the list, such as one typed by hand, goes back through the
        // edit field.
        const int index = picker->findText(text);
        if (index >= 0)
            picker->setCurrentIndex(index);
        else
            picker->setEditText(text);
    }
}

Stopwatch::Timing StatsTimer::timeUntilPainted(const std::function<void()>& action)
{
    // Armed before the action, so that no paint it causes is missed, and before the clock, so that
    // arming is not timed.
    m_watch->arm();
    const Stopwatch clock;
    action();
    m_watch->waitForAll("the statistics");
    return clock.elapsed();
}

void StatsTimer::expectShown(int chartKind)
{
    m_rows = m_data.ADOQuery_tongji().recordCount();
    expect(m_grid->isVisible() && m_grid->model()->rowCount() == m_rows,
           "the statistics grid shows every row of the result");
    // An empty result passes with any chart kind.
    expect(m_rows == 0 || int(m_chart->content().kind()) == chartKind, "the chart draws the result");
}

Stopwatch::Timing StatsTimer::layout(StatsQueries::Layout layout, StatsQueries::Unit unit)
{
    pick(m_direction, QStringLiteral("支"));
    pick(m_unit, unitText(unit));
    QAction* entry = child<QAction>(m_window, menuEntry(layout));
    const Stopwatch::Timing timing = timeUntilPainted([entry] { entry->trigger(); });
    expectShown(int(ChartData::Kind::Grouped));
    return timing;
}

Stopwatch::Timing StatsTimer::comparison(StatsQueries::Unit unit)
{
    pick(m_comparisonUnit, unitText(unit));
    // The handler follows the user's pick (activated), never a text the program sets.
    QComboBox* picker = m_comparisonUnit;
    // Sending the signal directly runs the handler even when the unit was already the current one.
    const Stopwatch::Timing timing =
        timeUntilPainted([picker] { emit picker->activated(picker->currentIndex()); });
    expectShown(int(ChartData::Kind::Comparison));
    return timing;
}
