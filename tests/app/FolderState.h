#pragma once

#include <map>
#include <QByteArray>
#include <QString>
#include <QStringList>

// What a folder holds, for "nothing was changed": every entry below it by its
// relative path, with its kind, its mode and (for a file) its bytes.
using FolderState = std::map<QString, QByteArray>;

// Entries whose relative path is in skip are left out (say, a large program copy).
FolderState folderState(const QString& folder, const QStringList& skip = {});

// The entries that differ, one line each, for a failure message; empty when none.
QString folderChanges(const FolderState& before, const FolderState& after);
