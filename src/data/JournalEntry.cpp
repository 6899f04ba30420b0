#include "JournalEntry.h"

#include "Dataset.h"
#include "Journal.h"
#include "JournalWriter.h"
#include "LedgerError.h"

namespace JournalEntry {
namespace {

// A failed initialisation or a query may have left the journal dataset closed.
Dataset& openJournal(Journal& journal)
{
    if (!journal.dataset().isOpen())
        journal.reloadFull();
    return journal.dataset();
}

} // namespace

qint64 add(Journal& journal, const EntryValues& values)
{
    Dataset& shown = openJournal(journal);
    const qint64 key = journal.writer().add(values, JournalWriter::Rules::Typed);
    journal.undoStack().added(key);
    shown.placeWritten(key, -1);
    return key;
}

void modify(Journal& journal, qint64 key, const EntryValues& values)
{
    if (key <= 0)
        throw LedgerError(QStringLiteral("没有载入要修改的记录"));
    Dataset& shown = openJournal(journal);
    // Found before the write: a row not yet read is found by its date, which may change.
    const int rowBefore = shown.rowOfKey(key);
    const QVariantList before = journal.undoStack().beforeChange(key);
    journal.writer().modify(key, values, JournalWriter::Rules::Typed);
    journal.undoStack().modified(key, before);
    shown.placeWritten(key, rowBefore);
}

void removeCurrent(Journal& journal)
{
    Dataset& shown = journal.dataset();
    const qint64 key = shown.fieldKey();
    const int row = shown.currentRow();
    journal.writer().remove(key);
    journal.undoStack().removed(key);
    shown.dropWritten(key, row);
}

} // namespace JournalEntry
