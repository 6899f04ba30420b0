#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// The real program run as a process of its own, from a program folder that holds
// a copy of it (the program finds its settings beside itself). It runs on Qt's
// VNC platform, so the test can press keys as a person would: Enter, twice a
// second, answers each box until the program ends or the time is up.
struct ProgramRun
{
    bool ended = false; // false: still running when the time was up, then killed
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray errors; // everything it wrote to stderr
};

// Hard-links (or copies) the built program into the folder as "zhangbu".
bool placeProgram(const QString& builtProgram, const QString& folder);

ProgramRun runPressingEnter(const QString& folder, int timeoutMs = 30000);
