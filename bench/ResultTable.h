#pragma once

#include "Stopwatch.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <vector>

// The benchmark's results: per size and action the median program time and the
// engine's time for the same statements, wall and processor time, printed as one
// table with the ratios and the target. Targets are shown, never enforced.
class ResultTable final
{
public:
    // The line a size run prints for one result; a missing side is NaN.
    static QString resultLine(const QString& key, const Stopwatch::Timing& program,
                              const Stopwatch::Timing& engine);
    static Stopwatch::Timing none();

    // Median wall time and median processor time, each on its own.
    static Stopwatch::Timing median(const std::vector<Stopwatch::Timing>& samples);

    // "1 000 000"
    static QString grouped(int n);

    // Takes one line of a size run's output; false when it is no result line.
    bool addLine(int entries, const QString& line);
    void add(int entries, const QString& key, const Stopwatch::Timing& program,
             const Stopwatch::Timing& engine);

    QString render(const QList<int>& sizes) const;

private:
    struct Cell
    {
        Stopwatch::Timing program;
        Stopwatch::Timing engine;
    };
    QMap<QPair<int, QString>, Cell> m_cells;
};
