#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// Answers the login window ("Form3") of a start that runs while this object
// lives: each password is typed into Edit1 in turn and "登  录" pressed (or Return)
// while the window stays; still there after the last, it is left with "退  出".
// A start that never shows the window (its settings cannot be read) is no
// failure: shown() stays false. Polls every 10 ms, so a handler that processes
// events before exec() cannot make it miss the window.
class LoginAnswerer final
{
public:
    explicit LoginAnswerer(QStringList passwords, bool pressEnter = false);
    LoginAnswerer(const LoginAnswerer&) = delete;
    LoginAnswerer& operator=(const LoginAnswerer&) = delete;

    bool shown() const { return m_shown; }
    // The control that had the focus when the window stayed after the last
    // password, its box empty; empty otherwise.
    const QString& focusAfter() const { return m_focusAfter; }

private:
    void answer(QWidget* login);

    QStringList m_passwords;
    bool m_pressEnter;
    bool m_shown = false;
    QString m_focusAfter;
    QTimer m_poll;
};
