#pragma once

#include <QString>
#include <Qt>

class QWidget;

// One key press and release per character, the character as the event's text,
// sent to the widget (or its focus proxy). Works for Chinese text, unlike
// QTest::keyClicks. Control characters come as their keys (backspace, tab,
// return) or as Ctrl+letter, as a keyboard gives them.
void typeText(QWidget* widget, const QString& text);

// A single key with the text a keyboard gives for it (Return "\r", Tab "\t",
// Backspace "\b", Delete "\x7f", Ctrl+V "\x16", letters and digits themselves).
void pressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
