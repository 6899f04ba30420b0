#pragma once

#include "Stopwatch.h"

#include <QList>

class TForm1;

// Switches pages through the main menu's actions, timed from the trigger until
// the page that became visible has painted; its show handler (and a query
// that runs) is included. A wrong outcome throws LedgerError.
class PageTimer final
{
public:
    struct Page
    {
        const char* action; // the menu entry, "N14"
        const char* page;   // the page it shows, "TabSheet9"
        const char* key;    // the result's name, "switch_stats"
    };

    // Every page the menu reaches, in an order where each entry shows another
    // page than the one before it, the last one included when the cycle repeats.
    static const QList<Page>& cycle();

    explicit PageTimer(TForm1& window);

    Stopwatch::Timing switchTo(const Page& page);

private:
    TForm1& m_window;
};
