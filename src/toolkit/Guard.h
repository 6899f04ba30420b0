#pragma once

#include "LedgerError.h"
#include "MessageBoxes.h"
#include "SnapshotError.h"

#include <exception>
#include <utility>

// Runs a handler; a failure that leaves it ends in the generic error box, so no
// exception ever crosses the Qt event loop.
template <class F> void guarded(F&& handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const LedgerError& e) {
        MessageBoxes::error(e.text());
    } catch (const SnapshotError& e) {
        // Stored, but not shown: said as such, never as a failed write.
        MessageBoxes::error(e.text());
    } catch (const std::exception& e) {
        MessageBoxes::error(QString::fromUtf8(e.what()));
    } catch (...) {
        MessageBoxes::error(QStringLiteral("未知错误"));
    }
}
