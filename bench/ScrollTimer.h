#pragma once

#include "Stopwatch.h"

#include <memory>

class DataGrid;
class PaintWatch;
class TForm1;

// Scrolls the journal grid (DBGrid1) with the keys a user presses in it,
// timed until the grid has painted. Each timing starts from the end that
// makes the key move: PageDown and Ctrl+End from the top, PageUp and Ctrl+Home
// from the bottom. A wrong outcome throws LedgerError.
class ScrollTimer final
{
public:
    // The journal page (N4) must be the one shown.
    explicit ScrollTimer(TForm1& window);
    ~ScrollTimer();

    // One page: down from the top, or up from the bottom.
    Stopwatch::Timing page(bool down);
    // To the last row from the top, or to the first from the bottom.
    Stopwatch::Timing toEnd(bool end);

private:
    void press(int key, bool control);
    void startAt(bool top);
    Stopwatch::Timing timedPress(int key, bool control);

    DataGrid* m_grid;
    std::unique_ptr<PaintWatch> m_watch;
};
