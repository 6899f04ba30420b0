/*
 * Sets the application-wide look, runs the start-up and turns its outcome into an exit code,
 * entering the event loop only if the program is running and no exit was requested.
 */
#include "App.h"

#include "AppExit.h"
#include "BalloonHints.h"
#include "ProgramStart.h"
#include "QtTranslation.h"

#include <QApplication>
#include <QDir>
#include <QFont>

namespace App {

void setUpLook(QApplication& application)
{
    BalloonHints::install(application);
    QtTranslation::install(application);
    QFont font = application.font();
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
    font.setPixelSize(12);
    application.setFont(font);
}

int run(QApplication& application, const QString& programDir)
{
    // Must come before the start-up, so that windows and message boxes shown during it already
    // have the fonts and Chinese texts.
    setUpLook(application);
    // Holds the lock, the data module and the main window until the program ends.
    ProgramStart start(ProgramPlace::choose(programDir, QDir::currentPath()));
    switch (start.run()) {
    case ProgramStart::Outcome::Running:
        break;
    case ProgramStart::Outcome::Failed:
        return 1;
    case ProgramStart::Outcome::SecondCopy:
    case ProgramStart::Outcome::LoggedOut:
        return 0;
    }
    // Qt forgets a quit made before exec(), so an exit requested during start-up has to be caught
    // here, or the event loop would start regardless.
    if (AppExit::requested())
        return 0;
    return application.exec();
}

} // namespace App
