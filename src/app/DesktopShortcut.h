#pragma once

#include <QString>

// The desktop's own kind of shortcut to the program: "栎川账簿.desktop" with the
// program as its target and the program folder as its working folder.
namespace DesktopShortcut {

QString fileName();
// Writes (or replaces) the shortcut in desktopDir, executable and marked trusted
// where the desktop keeps such a mark; false when it cannot be written. A program
// path holding "%" (which GIO refuses in Exec, even doubled) is started through a
// symbolic link to it made in launcherDir, whose own path must hold no "%".
bool write(const QString& programPath, const QString& desktopDir, const QString& launcherDir);

// Where the links of write() go: "zhangbu/launchers" in the user's data folder.
QString defaultLauncherDir();

} // namespace DesktopShortcut
