#pragma once

#include <QElapsedTimer>

// Wall time and the processor time of this process over the same span. On a
// machine shared with other work the processor time shows what the action
// itself costs; the wall time is what the user waits.
class Stopwatch final
{
public:
    struct Timing
    {
        double wallMs = 0;
        double cpuMs = 0;
    };

    Stopwatch() { restart(); }
    void restart();
    Timing elapsed() const;

private:
    static double processCpuMs();

    QElapsedTimer m_wall;
    double m_cpuStart = 0;
};
