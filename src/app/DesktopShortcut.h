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
// The same for a program installed from the package: the installed program
// itself on workingFolder (the folder it uses now), with the theme's icon.
bool writeInstalled(const QString& programPath, const QString& workingFolder, const QString& desktopDir,
                    const QString& launcherDir);

// The application id of the installed program: its menu entry and icon name.
QString applicationId();

// Where the links of write() go: "zhangbu/launchers" in the user's data folder.
QString defaultLauncherDir();

} // namespace DesktopShortcut
