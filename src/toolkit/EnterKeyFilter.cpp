/*
 * Watches the key presses of the whole application and takes over Enter inside one window. The
 * filter settles on the focused control, then tries the cases in order: button, Alt, line break,
 * and last the move along the focus chain. Every Enter it handles is consumed, so a dialog's
 * default button does not react to it.
 */
#include "EnterKeyFilter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QWidget>

namespace {

// Dynamic property that marks a box; allowCtrlEnterLineBreak sets it and eventFilter reads it.
const char* const kCtrlEnterBreaksLine = "zbCtrlEnterBreaksLine";

bool takesTabFocus(const QWidget* widget, const QWidget* window)
{
    // A widget with a focus proxy is passed over, since focus given to it would land on the proxy.
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
           !widget->focusProxy() && widget->window() == window;
}

} // namespace

EnterKeyFilter::EnterKeyFilter(QWidget* window) : QObject(window), m_window(window)
{
    qApp->installEventFilter(this);
}

EnterKeyFilter::~EnterKeyFilter()
{
    // qApp is null when the application object went first.
    if (qApp)
        qApp->removeEventFilter(this);
}

// When no other control qualifies, the focus stays where it is.
void EnterKeyFilter::focusNext(QWidget* from, bool backwards)
{
    if (!from)
        return;
    const QWidget* window = from->window();
    QWidget* candidate = from;
    // The focus chain is a ring; one lap at most.
    for (;;) {
        candidate = backwards ? candidate->previousInFocusChain() : candidate->nextInFocusChain();
        if (!candidate || candidate == from)
            return;
        if (takesTabFocus(candidate, window)) {
            candidate->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return;
        }
    }
}

// Hidden widgets do not qualify, so a page not yet shown gives nullptr.
QWidget* EnterKeyFilter::firstControlIn(QWidget* page)
{
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && takesTabFocus(w, page->window()))
            return w;
    }
    return nullptr;
}

void EnterKeyFilter::allowCtrlEnterLineBreak(QPlainTextEdit* box)
{
    box->setProperty(kCtrlEnterBreaksLine, true);
}

bool EnterKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // An application filter also sees the key on its way through the window object, which is no
    // widget; only the delivery to a widget counts.
    if (event->type() != QEvent::KeyPress || !m_window || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    // An open popup is a window of its own, so Enter in a combo box's list passes through.
    if (receiver->window() != m_window)
        return false;

    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != m_window)
        focus = receiver;
    // Tested before the modifiers, so Alt+Enter and Shift+Enter press a button too.
    if (auto* button = qobject_cast<QAbstractButton*>(focus); button && button->isEnabled()) {
        button->click();
        return true;
    }
    if (key->modifiers() & Qt::AltModifier)
        return true;
    if (auto* box = qobject_cast<QPlainTextEdit*>(focus);
        box && (key->modifiers() & Qt::ControlModifier) && box->property(kCtrlEnterBreaksLine).toBool()) {
        // insertPlainText would change even a read-only box, so that case is tested here; the key
        // is consumed either way.
        if (!box->isReadOnly())
            box->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    focusNext(focus, key->modifiers() & Qt::ShiftModifier);
    return true;
}
