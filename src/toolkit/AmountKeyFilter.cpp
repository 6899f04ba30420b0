/*
 * Decides which key presses reach an amount field; returning true from the filter swallows the
 * event. Filter and validator are both children of the field, so they are destroyed with it. Enter
 * and the editing shortcuts are settled first, then accepts() judges the text a key would type.
 */
#include "AmountKeyFilter.h"

#include "AmountValidator.h"
#include "EnterKeyFilter.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>

AmountKeyFilter::AmountKeyFilter(QLineEdit* edit) : QObject(edit)
{
    edit->installEventFilter(this);
}

bool AmountKeyFilter::accepts(QChar typed, const QString& currentText)
{
    const char16_t code = typed.unicode();
    if (code == u'.')
        return !currentText.contains(QLatin1Char('.'));
    return (code >= u'0' && code <= u'9') || code == 8;
}

void AmountKeyFilter::install(QLineEdit* edit)
{
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setValidator(new AmountValidator(edit));
    new AmountKeyFilter(edit);
}

bool AmountKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit || watched != parent())
        return false;
    // Text committed by an input method is dropped; an event that commits nothing passes.
    if (event->type() == QEvent::InputMethod)
        return !static_cast<QInputMethodEvent*>(event)->commitString().isEmpty();
    if (event->type() != QEvent::KeyPress)
        return false;

    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        EnterKeyFilter::focusNext(edit, false);
        return true;
    }
    // Keys that move the focus or edit without typing a character keep working.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Delete)
        return false;
    // Pasting reaches the field, whose validator takes or refuses the text whole.
    if (key->matches(QKeySequence::Paste))
        return false;
    if (key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Copy) ||
        key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
        key->matches(QKeySequence::SelectAll))
        return true;
    const QString typed = key->text();
    QString text = edit->text();
    // Accepted characters join the copy, so a second point within one key event is caught too:
    // with "1" in the field, ".5." fails at its last point. A key without text, such as an arrow,
    // skips the loop and passes.
    for (const QChar c : typed) {
        if (!accepts(c, text))
            return true;
        text += c;
    }
    return false;
}
