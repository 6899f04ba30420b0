#pragma once

#include <QString>

// Where exports lie until the next start of the program: each export gets a
// new folder of its own under the temporary location, made with mode 0700 so
// no other user can read, replace or pre-create what the spreadsheet opens.
namespace ExportFolder {

// "查账结果.xlsx": the name of the workbook inside an export folder.
QString fileName();

// A new private folder, or the empty text when none can be made.
QString create();

// Removes an export folder made by create() with the workbook in it.
void remove(const QString& folder);

// Removes the export folders that earlier runs left, with their workbooks.
// Folders of other users, other names and files the program did not write stay.
// Call it at start-up, before the first export of the run.
void removeEarlier();

} // namespace ExportFolder
