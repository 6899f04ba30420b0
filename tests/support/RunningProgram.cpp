/*
 * Runs the program's start in the given folder while a LoginAnswerer types the one password, and
 * keeps the outcome.
 */
#include "RunningProgram.h"

#include "LoginAnswerer.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QTest>

RunningProgram::RunningProgram(const TempProgramFolder& folder, const QString& password)
    : m_start(folder.path())
{
    QDir::setCurrent(folder.path());
    const LoginAnswerer login({password});
    m_outcome = m_start.run();
    QTest::qWait(1);
}

RunningProgram::~RunningProgram() = default;
