#pragma once

#include <QtGlobal>

// The resident memory of this process, from /proc/self/status (kilobytes).
namespace ProcessMemory {

// VmHWM: the most this process has held resident so far (getrusage when the
// status file cannot be read).
qint64 peakKb();

// VmRSS: what it holds now; -1 when unknown.
qint64 currentKb();

// Starts the peak over from the present size (Linux "clear_refs" 5), so a
// short-lived spike before this point does not count. False when refused.
bool resetPeak();

} // namespace ProcessMemory
