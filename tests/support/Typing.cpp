/*
 * Turns characters and keys into synthetic key events that carry both a key code and its text.
 * typeText and pressKey work out the two values and pass them to send, which delivers a press and
 * then a release to the widget that takes the focus for the given one. Delivery is direct, so the
 * widget has handled the key by the time either call returns.
 */
#include "Typing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

QWidget* target(QWidget* widget)
{
    QWidget* w = widget;
    while (w && w->focusProxy())
        w = w->focusProxy();
    return w;
}

void send(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // Looked up once, so the release goes to the same widget even when the press moves the focus.
    QWidget* receiver = target(widget);
    if (!receiver)
        return;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(receiver, &release);
}

int keyForControl(char16_t code, Qt::KeyboardModifiers& modifiers)
{
    switch (code) {
    case 8:
        return Qt::Key_Backspace;
    case 9:
        return Qt::Key_Tab;
    case 13:
        return Qt::Key_Return;
    case 27:
        return Qt::Key_Escape;
    case 127:
        return Qt::Key_Delete;
    default:
        break;
    }
    if (code >= 1 && code <= 26) {
        modifiers |= Qt::ControlModifier;
        // A line feed, 10, gives Key_A + 9, which is Ctrl+J.
        return Qt::Key_A + (code - 1);
    }
    return Qt::Key_unknown;
}

} // namespace

void typeText(QWidget* widget, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString unit(text.at(i));
        // A surrogate pair is one character and goes out as one event.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            unit += text.at(++i);
        const char16_t code = unit.at(0).unicode();
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        int key = Qt::Key_unknown;
        if (code < 32 || code == 127)
            key = keyForControl(code, modifiers);
        else if (code >= u'a' && code <= u'z')
            key = Qt::Key_A + (code - u'a');
        else if (code < 127)
            key = code; // Qt's key codes for printable ASCII are the characters themselves
        if (code >= u'A' && code <= u'Z')
            modifiers |= Qt::ShiftModifier;
        send(widget, key, modifiers, unit);
    }
}

void pressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QString text;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        text = QStringLiteral("\r");
        break;
    case Qt::Key_Tab:
        text = QStringLiteral("\t");
        break;
    case Qt::Key_Backspace:
        text = QStringLiteral("\b");
        break;
    case Qt::Key_Escape:
        text = QStringLiteral("\x1b");
        break;
    case Qt::Key_Delete:
        text = QStringLiteral("\x7f");
        break;
    case Qt::Key_Space:
        text = QStringLiteral(" ");
        break;
    default:
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            const int offset = key - Qt::Key_A;
            // V has offset 21, so Ctrl+V sends 22, which is \x16.
            if (modifiers & Qt::ControlModifier)
                text = QString(QChar(char16_t(offset + 1)));
            else
                text = QString(QChar(char16_t((modifiers & Qt::ShiftModifier ? u'A' : u'a') + offset)));
        } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            text = QString(QChar(char16_t(key)));
        }
    }
    send(widget, key, modifiers, text);
}
