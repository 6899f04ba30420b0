#pragma once

#include "LedgerError.h"
#include "MessageBoxes.h"
#include "SnapshotError.h"

#include <cstdio>
#include <exception>
#include <new>
#include <QObject>
#include <type_traits>
#include <utility>

// Runs a handler; a failure that leaves it ends in the generic error box, so no
// exception ever crosses the Qt event loop. Every entry point from Qt (a slot, a
// connected lambda, an event override, a queued call) runs its work through here.
template <class F> void guarded(F&& handler) noexcept
{
    try {
        try {
            std::forward<F>(handler)();
        } catch (const LedgerError& e) {
            MessageBoxes::error(e.text());
        } catch (const SnapshotError& e) {
            // Stored, but not shown: said as such, never as a failed write.
            MessageBoxes::error(e.text());
        } catch (const std::bad_alloc&) {
            MessageBoxes::error(QStringLiteral("内存不足，操作未能完成"));
        } catch (const std::exception& e) {
            MessageBoxes::error(QString::fromUtf8(e.what()));
        } catch (...) {
            MessageBoxes::error(QStringLiteral("未知错误"));
        }
    } catch (...) {
        // Not even the box could be shown (memory is short): the failure still ends here.
        std::fputs("zhangbu: an operation failed and its error box could not be shown\n", stderr);
    }
}

// Connects a signal to a handler that runs through guarded(): a member function
// of the receiver that takes nothing (a handler reads its own controls), or any
// callable that takes nothing. The signal's arguments are not passed on.
template <class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection connectGuarded(const Sender* sender, Signal signal, Receiver* receiver,
                                       Handler handler, Qt::ConnectionType type = Qt::AutoConnection)
{
    return QObject::connect(
        sender, signal, receiver,
        [receiver, handler] {
            guarded([receiver, &handler] {
                if constexpr (std::is_member_function_pointer_v<Handler>)
                    (receiver->*handler)();
                else
                    handler();
            });
        },
        type);
}
