#pragma once

#include "StatsQueries.h"

#include <QList>
#include <QString>

// The rows of the benchmark's table in the order it prints them: what each
// result key means and its target.
struct ResultRow
{
    // Ms and Mb compare the program's time or size to the target, Ratio the
    // program's wall time to the engine's; the Info kinds have no target.
    enum class Kind { Ms, Ratio, Mb, InfoMs, InfoMb };

    QString key;
    QString label;
    Kind kind = Kind::InfoMs;
    double target100k = 0; // at 100 000 entries
    double target1M = 0;   // at 1 000 000 entries
    double targetAny = 0;  // at every size, before the two above
    // The row whose program time the target allows on top ("≤ 16 ms + query").
    QString allowanceKey;

    // The target at this many entries; 0 for none.
    double targetAt(int entries) const;
};

namespace ResultRows {

const QList<ResultRow>& all();

// Keys of the results that come in families.
QString layoutKey(StatsQueries::Layout layout, StatsQueries::Unit unit);
QString comparisonKey(StatsQueries::Unit unit);
QString exportKey(int rows);
// The export sizes measured at this many entries: those the ledger holds, or
// the whole journal once when it holds fewer than the smallest.
QList<int> exportSizes(int entries);

inline constexpr StatsQueries::Layout kLayouts[] = {StatsQueries::Layout::Amount,
                                                    StatsQueries::Layout::Member, StatsQueries::Layout::Item,
                                                    StatsQueries::Layout::ItemMember};
inline constexpr StatsQueries::Unit kUnits[] = {StatsQueries::Unit::Day, StatsQueries::Unit::Month,
                                                StatsQueries::Unit::Year};

} // namespace ResultRows
