#pragma once

class QApplication;
class QString;

namespace App {

// Runs the start-up order (ProgramStart) on the place chosen for the program in
// programDir and the working folder (ProgramPlace), then the event loop.
// Returns the program's exit code: 1 when start-up failed with an error box.
int run(QApplication& application, const QString& programDir);

// Application-wide look: the balloon hints, Qt's own texts in Chinese and the
// CJK fonts.
void setUpLook(QApplication& application);

} // namespace App
