/*
 * Waits by timer for the modal login window, then types the passwords into it from the timer's
 * slot while the window's own event loop runs.
 */
#include "LoginAnswerer.h"

#include "Typing.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

LoginAnswerer::LoginAnswerer(QStringList passwords, bool pressEnter)
    : m_passwords(std::move(passwords)), m_pressEnter(pressEnter)
{
    m_poll.setInterval(10);
    QObject::connect(&m_poll, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->objectName() != QLatin1String("Form3"))
            return;
        // Stopped before answering, since typing and clicking may process events and a second tick
        // would answer the same window again.
        m_poll.stop();
        m_shown = true;
        answer(modal);
    });
    m_poll.start();
}

void LoginAnswerer::answer(QWidget* login)
{
    auto* edit = login->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    for (const QString& password : std::as_const(m_passwords)) {
        if (!login->isVisible())
            break;
        edit->clear();
        typeText(edit, password);
        if (m_pressEnter)
            pressKey(edit, Qt::Key_Return);
        else
            login->findChild<QPushButton*>(QStringLiteral("RzButton1"))->click();
    }
    if (!login->isVisible())
        return;
    // Read before the last click, while the window still has its focus.
    if (edit->text().isEmpty() && login->focusWidget())
        m_focusAfter = login->focusWidget()->objectName();
    login->findChild<QPushButton*>(QStringLiteral("RzButton2"))->click();
}
