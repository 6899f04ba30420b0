/*
 * Turns each kind of message into a Request and passes it through show, which repairs incomplete
 * requests and then asks the responder, if one is set, or a real box. A real box is
 * application-modal and blocks until it is answered. Its Qt buttons are mapped back to the Button
 * values of the request.
 */
#include "MessageBoxes.h"

#include "WindowLook.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace MessageBoxes {
namespace {

Responder& currentResponder()
{
    static Responder responder;
    return responder;
}

// A message box that centres itself on the screen once its size is known and,
// when asked a question, cannot be closed except by one of its buttons.
class CentredBox final : public QMessageBox
{
public:
    explicit CentredBox(bool question) : m_question(question) {}

protected:
    void showEvent(QShowEvent* event) override
    {
        // The base class comes first, because the box has its final size only after it.
        QMessageBox::showEvent(event);
        WindowLook::centreOnScreen(this);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Qt would let Esc stand for the No button; here a question swallows the key and stays
        // open.
        if (m_question && (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Escape)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        if (m_question) {
            // Covers closing by other means than Esc, such as the window system's close shortcut.
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    bool m_question;
};

QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

Button showReal(const Request& request)
{
    // One Yes or No among the buttons makes the box a question, which locks Esc and closing.
    const bool question = request.buttons.contains(Button::Yes) || request.buttons.contains(Button::No);
    CentredBox box(question);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(request.caption);
    // Texts may carry file names or error details; as plain text, characters such as < and & show
    // as they are.
    box.setTextFormat(Qt::PlainText);
    box.setText(request.text);
    box.setIcon(qtIcon(request.icon));
    // Leaves a title bar without a close button. Changing the flags hides a visible window, so
    // this is done before exec.
    if (question)
        box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    // Pairs each Qt button with its request value, so the one clicked can be translated back after
    // exec.
    QList<QPair<QAbstractButton*, Button>> made;
    for (Button button : request.buttons) {
        QPushButton* pushButton = nullptr;
        switch (button) {
        case Button::Ok:
            pushButton = box.addButton(QMessageBox::Ok);
            pushButton->setText(QStringLiteral("确定"));
            break;
        case Button::Yes:
            pushButton = box.addButton(QMessageBox::Yes);
            pushButton->setText(QStringLiteral("是"));
            break;
        case Button::No:
            pushButton = box.addButton(QMessageBox::No);
            pushButton->setText(QStringLiteral("否"));
            break;
        }
        made.append({pushButton, button});
        if (button == request.defaultButton)
            box.setDefaultButton(pushButton);
    }
    box.exec();

    for (const auto& [pushButton, button] : made) {
        if (box.clickedButton() == pushButton)
            return button;
    }
    // Only a box that cannot ask (OK alone) ends without a button, through Esc or its close button.
    return request.buttons.contains(Button::No) ? Button::No : request.buttons.first();
}

// Both repairs come before the responder is asked, so it sees the same request as a real box
// would. An empty button list becomes OK alone, which showReal needs for first(); a default of Ok
// on a Yes and No box becomes Yes, the first one.
Button show(Request request)
{
    if (request.buttons.isEmpty())
        request.buttons = {Button::Ok};
    if (!request.buttons.contains(request.defaultButton))
        request.defaultButton = request.buttons.first();
    if (currentResponder())
        return currentResponder()(request);
    return showReal(request);
}

} // namespace

QString applicationTitle()
{
    return QStringLiteral("栎川账簿");
}

void setResponder(Responder responder)
{
    // Replaces the former responder; the change holds for every later box in the process.
    currentResponder() = std::move(responder);
}

void note(const QString& text)
{
    show({applicationTitle(), text, Icon::None, {Button::Ok}, Button::Ok});
}

Button titled(const QString& caption, const QString& text, Icon icon, QList<Button> buttons,
              Button defaultButton)
{
    return show({caption, text, icon, std::move(buttons), defaultButton});
}

void error(const QString& text)
{
    show({applicationTitle(), withFullStop(text), Icon::Critical, {Button::Ok}, Button::Ok});
}

QString withFullStop(const QString& text)
{
    // A sentence that already ends in a stop, an exclamation or a question keeps it.
    static const QString stops = QStringLiteral(".。!！?？");
    // The empty test comes first, since back() needs at least one character.
    if (text.isEmpty() || stops.contains(text.back()))
        return text;
    // "保存失败" ends at U+8D25, above the limit, and gets "。"; "Disk full" gets ".". A character
    // stored as a surrogate pair is judged by its second half, which also lies above the limit.
    return text + (text.back().unicode() >= 0x2E80 ? QStringLiteral("。") : QStringLiteral("."));
}

} // namespace MessageBoxes
