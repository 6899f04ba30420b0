/*
 * Attaches a small event filter to a widget and runs a handler on its focus changes, leaving out
 * those caused by popups or window activation. The filter is a child of the widget and is
 * destroyed with it.
 */
#include "FocusEnter.h"

#include "Guard.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

namespace {

class FocusWatcher final : public QObject
{
public:
    FocusWatcher(QWidget* widget, QEvent::Type type, std::function<void()> handler)
        : QObject(widget), m_type(type), m_handler(std::move(handler))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only FocusIn and FocusOut are passed in as m_type, so the cast to QFocusEvent holds.
        if (event->type() == m_type && watched == parent()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // A combo box's own list, once open, takes the focus with an ordinary
            // reason: while a popup is open nothing has really left.
            const bool intoPopup = event->type() == QEvent::FocusOut && QApplication::activePopupWidget();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !intoPopup &&
                m_handler)
                guarded(m_handler);
        }
        // The event still goes on to the widget, which handles it after the handler has run.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_handler;
};

} // namespace

void onFocusEnter(QWidget* widget, std::function<void()> handler)
{
    new FocusWatcher(widget, QEvent::FocusIn, std::move(handler));
}

void onFocusLeave(QWidget* widget, std::function<void()> handler)
{
    new FocusWatcher(widget, QEvent::FocusOut, std::move(handler));
}
