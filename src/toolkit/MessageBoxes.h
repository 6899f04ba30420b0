#pragma once

#include <functional>
#include <QList>
#include <QString>

// The one place that shows a message box: the note box, the titled box and the
// generic error box. Tests install a responder that answers instead.
namespace MessageBoxes {

enum class Icon { None, Information, Warning, Critical, Question };
enum class Button { Ok, Yes, No };

struct Request
{
    QString caption;
    QString text;
    Icon icon = Icon::None;
    QList<Button> buttons;
    Button defaultButton = Button::Ok;
};

using Responder = std::function<Button(const Request&)>;

// "栎川账簿"
QString applicationTitle();

// Every box goes to the responder while one is set; an empty one restores real boxes.
void setResponder(Responder responder);

// Caption = the application title, no icon, one OK button ("确定"), centred on the screen.
void note(const QString& text);

// A box with a caption of its own; returns the button pressed.
Button titled(const QString& caption, const QString& text, Icon icon, QList<Button> buttons,
              Button defaultButton);

// Caption = the application title, error icon, one OK button; the text ends in a full stop.
void error(const QString& text);

// Appends "。" after a CJK last character, "." after any other, unless the text
// already ends in "." or "。".
QString withFullStop(const QString& text);

} // namespace MessageBoxes
