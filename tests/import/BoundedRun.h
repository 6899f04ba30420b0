#pragma once

#include <functional>
#include <QString>

// Runs a reading in a child process of the test, bounded in time and memory,
// so a reader that waits for a pipe's writer or reads a device without end
// fails the test instead of hanging it or eating the machine's memory.
namespace BoundedRun {

struct Outcome
{
    bool finished = false; // the function returned within the bounds
    QString text;          // what it returned
    QString why;           // else what stopped it
};

Outcome run(const std::function<QString()>& work, int seconds = 10, qint64 memoryBytes = qint64(1) << 30);

// VmHWM and VmRSS of this process in bytes; -1 when unknown.
qint64 peakBytes();
qint64 residentBytes();
// Starts the peak over from what is resident now (Linux clear_refs 5).
bool resetPeak();

} // namespace BoundedRun
