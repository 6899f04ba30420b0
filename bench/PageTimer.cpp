/*
 * Finds a menu action and its page by object name, triggers the action and stops the clock once
 * the page has painted. The page must be hidden before and visible after, so a sample stands for a
 * real switch.
 */
#include "PageTimer.h"

#include "BenchCheck.h"
#include "PaintWatch.h"
#include "TForm1.h"

#include <QAction>
#include <QStackedWidget>

using BenchCheck::child;
using BenchCheck::expect;

const QList<PageTimer::Page>& PageTimer::cycle()
{
    static const QList<Page> pages = {
        {"N4", "TabSheet1", "switch_entry"},    {"N5", "TabSheet2", "switch_query"},
        {"N14", "TabSheet9", "switch_stats"},   {"N8", "TabSheet7", "switch_items"},
        {"N13", "TabSheet8", "switch_opening"}, {"N19", "TabSheet10", "switch_members"},
        {"N7", "TabSheet4", "switch_password"},
    };
    return pages;
}

PageTimer::PageTimer(TForm1& window) : m_window(window) {}

Stopwatch::Timing PageTimer::switchTo(const Page& page)
{
    QAction* action = child<QAction>(m_window, page.action);
    QWidget* shown = child<QWidget>(m_window, page.page);
    expect(!shown->isVisible(), "the page to show is hidden before the switch");
    PaintWatch watch({shown});
    // Arming drains pending events before the clock starts, so their work is not charged to the
    // switch.
    watch.arm();
    const Stopwatch clock;
    action->trigger();
    watch.waitForAll(page.action);
    const Stopwatch::Timing timing = clock.elapsed();
    expect(shown->isVisible(), "the menu entry shows its page");
    return timing;
}
