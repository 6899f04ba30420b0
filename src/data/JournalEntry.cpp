#include "JournalEntry.h"

#include "JournalWriter.h"
#include "LedgerError.h"
#include "TDataModule2.h"

namespace JournalEntry {
namespace {

// A failed initialisation or a query may have left the journal dataset closed.
Dataset& openJournal(TDataModule2& data)
{
    if (!data.ADOQuery1().isOpen())
        data.journalReloadFull();
    return data.ADOQuery1();
}

} // namespace

qint64 add(TDataModule2& data, const EntryValues& values)
{
    Dataset& journal = openJournal(data);
    const qint64 key = data.writer().add(values, JournalWriter::Rules::Typed);
    journal.placeWritten(key, -1);
    return key;
}

void modify(TDataModule2& data, qint64 key, const EntryValues& values)
{
    if (key <= 0)
        throw LedgerError(QStringLiteral("没有载入要修改的记录"));
    Dataset& journal = openJournal(data);
    // Found before the write: a row not yet read is found by its date, which may change.
    const int rowBefore = journal.rowOfKey(key);
    data.writer().modify(key, values, JournalWriter::Rules::Typed);
    journal.placeWritten(key, rowBefore);
}

void removeCurrent(TDataModule2& data)
{
    Dataset& journal = data.ADOQuery1();
    const qint64 key = journal.fieldKey();
    const int row = journal.currentRow();
    data.writer().remove(key);
    journal.dropWritten(key, row);
}

} // namespace JournalEntry
