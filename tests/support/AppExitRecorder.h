#pragma once

// Counts the calls of AppExit::quit() while it lives, instead of ending the program.
class AppExitRecorder final
{
public:
    AppExitRecorder();
    ~AppExitRecorder();
    AppExitRecorder(const AppExitRecorder&) = delete;
    AppExitRecorder& operator=(const AppExitRecorder&) = delete;

    int calls() const { return m_calls; }

private:
    int m_calls = 0;
};
