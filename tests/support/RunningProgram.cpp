/*
 * Starts the program for a test; the login handler is set up before run(), because the modal login
 * holds run() until it is answered.
 */
#include "RunningProgram.h"

#include "Modal.h"
#include "TempProgramFolder.h"
#include "Typing.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

RunningProgram::RunningProgram(const TempProgramFolder& folder, const QString& password)
    : m_start(folder.path())
{
    QDir::setCurrent(folder.path());
    whenModal([password](QWidget* login) {
        auto* edit = login->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        typeText(edit, password);
        login->findChild<QPushButton*>(QStringLiteral("RzButton1"))->click();
    });
    m_outcome = m_start.run();
    // Lets events left over from the start-up be handled.
    QTest::qWait(1);
}

RunningProgram::~RunningProgram() = default;
