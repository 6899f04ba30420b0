#pragma once

#include "LedgerError.h"

#include <QObject>

// What every timer of the benchmark checks: a named part of the window is
// there, and an action had the outcome it should. A failure throws
// LedgerError, so a broken action is never reported as a fast one.
namespace BenchCheck {

template <typename T> T* child(QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QLatin1String(name));
    if (!found)
        throw LedgerError(QStringLiteral("the main window has no %1").arg(QLatin1String(name)));
    return found;
}

inline void expect(bool condition, const char* what)
{
    if (!condition)
        throw LedgerError(QStringLiteral("unexpected outcome: %1").arg(QLatin1String(what)));
}

} // namespace BenchCheck
