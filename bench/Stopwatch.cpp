/*
 * Measures one span on the wall clock and the process's processor clock, both in milliseconds: 2 s
 * 500000 ns gives 2000.5.
 */
#include "Stopwatch.h"

#include <ctime>

double Stopwatch::processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void Stopwatch::restart()
{
    m_cpuStart = processCpuMs();
    m_wall.start();
}

Stopwatch::Timing Stopwatch::elapsed() const
{
    return {double(m_wall.nsecsElapsed()) / 1e6, processCpuMs() - m_cpuStart};
}
