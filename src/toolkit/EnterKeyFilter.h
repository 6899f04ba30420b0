#pragma once

#include <QObject>
#include <QPointer>

class QPlainTextEdit;
class QWidget;

// The Enter rule of a window: Enter moves the focus to the next control in tab
// order, Shift+Enter to the previous one, Alt+Enter does nothing, and a focused
// button is pressed instead. The control itself never receives the Enter.
// Installs itself on the application; it lives as long as the window.
class EnterKeyFilter final : public QObject
{
    Q_OBJECT
public:
    explicit EnterKeyFilter(QWidget* window);
    ~EnterKeyFilter() override;

    // Moves the focus from a control to the next (or previous) one in its window
    // that can take it by Tab.
    static void focusNext(QWidget* from, bool backwards);
    // The first control inside the page, in tab order, that can take the focus by Tab.
    static QWidget* firstControlIn(QWidget* page);
    // In this box Ctrl+Enter types a line break, the one way to start a new line
    // while Enter moves the focus.
    static void allowCtrlEnterLineBreak(QPlainTextEdit* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
};
