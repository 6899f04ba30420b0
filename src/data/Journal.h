#pragma once

#include "UndoStack.h"

#include <QtGlobal>

class Dataset;
class JournalWriter;
class Ledger;

// The journal as the entry and query pages use it: the dataset the journal grid
// shows (ADOQuery1), the one writer of entries, and the reload that shows the
// whole journal again. The data module owns the pieces and this view of them.
class Journal final
{
public:
    Journal(Ledger& ledger, Dataset& dataset, JournalWriter& writer);

    Dataset& dataset() { return m_dataset; }
    JournalWriter& writer() { return m_writer; }
    // The user's own changes in this run, for 撤销 and 重做.
    UndoStack& undoStack() { return m_undo; }

    // Journal reload: all entries, newest date first (highest 编号 first within a
    // date), current row the first. After the dataset's own writes the snapshot is
    // already in that order, so it is read again only when anything else wrote to
    // the file (another program, or another statement on this connection) or a
    // query replaced it.
    void reload();
    // Always reads the whole journal again.
    void reloadFull();

private:
    Ledger& m_ledger;
    Dataset& m_dataset;
    JournalWriter& m_writer;
    UndoStack m_undo;
    qint64 m_version = -1;
    qint64 m_changes = -1;
};
