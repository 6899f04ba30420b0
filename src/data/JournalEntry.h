#pragma once

#include "EntryStore.h"

#include <QtGlobal>

class Journal;

// The entry panel's writes to the journal, free of widgets: each one through the
// journal writer, then taken into the journal dataset, which keeps its snapshot in step.
namespace JournalEntry {

// Adds an entry with the seven columns as typed; returns its 编号. A
// LedgerError means nothing is written. Once the
// row is stored, a journal that cannot show it even after reading it again
// throws SnapshotError, which is not a LedgerError: it is no failed save.
qint64 add(Journal& journal, const EntryValues& values);

// Writes the seven columns to the entry with this 编号 and no other. Throws
// LedgerError when it no longer exists or a value is refused; nothing is
// written then. SnapshotError as for add().
void modify(Journal& journal, qint64 key, const EntryValues& values);

// Deletes the journal dataset's current row; throws LedgerError when there is
// none, SnapshotError as for add() once the delete is done.
void removeCurrent(Journal& journal);

} // namespace JournalEntry
