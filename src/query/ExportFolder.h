#pragma once

#include <QString>

// Where exports lie until a later start of the program: each export gets a new
// folder of its own under the temporary location, made with mode 0700 so no
// other user can read, replace or pre-create what the spreadsheet opens. Each
// folder holds a lock file that the copy of the program which made it keeps
// locked while it runs, so no other copy takes away a workbook still in use.
namespace ExportFolder {

// "查账结果.xlsx": the name of the workbook inside an export folder.
QString fileName();

// The temporary location: $TMPDIR when it names a folder, else the system's
// temporary folder (/tmp), never the root.
QString temporaryLocation();

// A new private folder, locked for the rest of this run. The empty text when
// none can be made, and then failure (when given) says why, in Chinese.
QString create(QString* failure = nullptr);

// Removes an export folder made by create() with the workbook in it and gives
// up its lock.
void remove(const QString& folder);

// Removes the export folders that copies of the program which have ended left,
// with their workbooks, and those of older versions, which had no lock file.
// Folders a running copy holds, folders of other users, other names and files
// the program did not write stay.
void removeEarlier();

} // namespace ExportFolder
