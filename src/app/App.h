#pragma once

class QApplication;
class QString;

namespace App {

// The start-up order: lock and login while the main window is built, then the
// data module, then the main window. Returns the program's exit code.
int run(QApplication& application, const QString& programDir);

// Application-wide look: the balloon hints and the CJK fonts.
void setUpLook(QApplication& application);

} // namespace App
