#pragma once

#include <QString>

// Shows a workbook to the user as a new, untitled document.
namespace SpreadsheetOpener {

// LibreOffice Calc when soffice is on the PATH ("-n" opens the file as an
// untitled copy, so a second export gives a second document); otherwise the
// desktop's handler for the file. False when nothing could be started.
bool open(const QString& file);

} // namespace SpreadsheetOpener
