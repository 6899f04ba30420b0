#include "JournalEntry.h"

#include "LedgerError.h"
#include "TDataModule2.h"
#include "TextRules.h"

namespace JournalEntry {
namespace {

void writeColumns(Dataset& journal, const EntryValues& values)
{
    // The program refuses an amount outside the amount rule (the exact sums must
    // hold it); the table's CHECK stays as a backstop. The dataset converts the
    // text itself, so only the check is wanted here.
    EntryStore::amountValue(values.amount);
    journal.setFieldText(QStringLiteral("日期"), TextRules::dateText(values.date));
    journal.setFieldText(QStringLiteral("方向"), values.direction);
    journal.setFieldText(QStringLiteral("项目"), values.item);
    journal.setFieldText(QStringLiteral("金额"), values.amount);
    journal.setFieldText(QStringLiteral("成员"), values.member);
    journal.setFieldText(QStringLiteral("是否必须"), values.flag);
    journal.setFieldText(QStringLiteral("备注"), values.remark);
}

// Writes the seven columns of the row in edit or insert state and posts it; on
// any failure the pending change is dropped and the error goes on. (After a
// stored write the dataset is back in browse state, so the cancel changes nothing.)
void writeAndPost(Dataset& journal, const EntryValues& values)
{
    try {
        writeColumns(journal, EntryStore::trimmed(values));
        journal.post();
    } catch (...) {
        journal.cancel();
        throw;
    }
}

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
    journal.append();
    writeAndPost(journal, values);
    return journal.lastWrittenKey();
}

void modify(TDataModule2& data, qint64 key, const EntryValues& values)
{
    if (key <= 0)
        throw LedgerError(QStringLiteral("没有载入要修改的记录"));
    Dataset& journal = openJournal(data);
    journal.editKey(key);
    writeAndPost(journal, values);
}

void removeCurrent(TDataModule2& data)
{
    data.ADOQuery1().deleteCurrent();
}

} // namespace JournalEntry
