/*
 * Times single key presses on the journal grid, from sending the key until the viewport has
 * painted. A measurement first uses startAt() to go to the end that leaves room to scroll, then
 * timedPress() runs the clock, and a check afterwards proves that the grid moved. The grid must be
 * visible and hold rows before a timer is made.
 */
#include "ScrollTimer.h"

#include "BenchCheck.h"
#include "DataGrid.h"
#include "PaintWatch.h"
#include "TForm1.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>

using BenchCheck::child;
using BenchCheck::expect;

ScrollTimer::ScrollTimer(TForm1& window) : m_grid(child<DataGrid>(window, "DBGrid1"))
{
    expect(m_grid->isVisible() && m_grid->model() && m_grid->model()->rowCount() > 0,
           "the journal grid shows entries");
    m_watch = std::make_unique<PaintWatch>(QList<QWidget*>{m_grid->viewport()});
}

ScrollTimer::~ScrollTimer() = default;

void ScrollTimer::press(int key, bool control)
{
    const Qt::KeyboardModifiers modifiers = control ? Qt::ControlModifier : Qt::NoModifier;
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    // sendEvent() delivers at once and doesn't take ownership, so the events can live on the
    // stack.
    QCoreApplication::sendEvent(m_grid, &down);
    QCoreApplication::sendEvent(m_grid, &up);
}

void ScrollTimer::startAt(bool top)
{
    m_grid->setFocus(Qt::OtherFocusReason);
    press(top ? Qt::Key_Home : Qt::Key_End, true);
    // Handles the repaint of the jump to the start now, so that it isn't taken for the paint of
    // the timed key.
    QCoreApplication::processEvents();
    const QScrollBar* bar = m_grid->verticalScrollBar();
    expect(bar->value() == (top ? bar->minimum() : bar->maximum()), "the grid starts at its end");
}

Stopwatch::Timing ScrollTimer::timedPress(int key, bool control)
{
    m_watch->arm();
    const Stopwatch clock;
    press(key, control);
    m_watch->waitForAll("the scrolled journal grid");
    return clock.elapsed();
}

Stopwatch::Timing ScrollTimer::page(bool down)
{
    // Page Down starts at the top and Page Up at the bottom. The journal must be longer than one
    // view, or the bar can't move and the check fails.
    startAt(down);
    const QScrollBar* bar = m_grid->verticalScrollBar();
    const int before = bar->value();
    const Stopwatch::Timing timing = timedPress(down ? Qt::Key_PageDown : Qt::Key_PageUp, false);
    expect(down ? bar->value() > before : bar->value() < before, "a page key scrolls the grid");
    return timing;
}

Stopwatch::Timing ScrollTimer::toEnd(bool end)
{
    startAt(end);
    const Stopwatch::Timing timing = timedPress(end ? Qt::Key_End : Qt::Key_Home, true);
    const QScrollBar* bar = m_grid->verticalScrollBar();
    // The current row is checked along with the bar, because the bar alone doesn't show which row
    // was selected.
    const int lastRow = m_grid->model()->rowCount() - 1;
    expect(bar->value() == (end ? bar->maximum() : bar->minimum()) &&
               m_grid->currentIndex().row() == (end ? lastRow : 0),
           "Ctrl+End or Ctrl+Home reaches the last or first row");
    return timing;
}
