/*
 * Validates entry values and writes them to the data module's journal dataset. Adding and
 * modifying share one path: the texts are trimmed, the amount is checked, the columns are set on a
 * pending row and the row is posted. A throw on that path cancels the pending row before it
 * reaches the caller.
 */
#include "JournalEntry.h"

#include "LedgerError.h"
#include "TDataModule2.h"
#include "TextRules.h"

namespace JournalEntry {
namespace {

// The amount is checked before the first column is set; the throw lands in the caller's catch,
// which cancels the row.
void writeColumns(Dataset& journal, const EntryValues& values)
{
    // The program refuses an amount the table could not hold as a number; the
    // table's CHECK stays as a backstop.
    if (!TextRules::parseDecimal(values.amount))
        throw LedgerError(QStringLiteral("“%1”不是有效的金额").arg(values.amount));
    journal.setFieldText(QStringLiteral("日期"), TextRules::dateText(values.date));
    journal.setFieldText(QStringLiteral("方向"), values.direction);
    journal.setFieldText(QStringLiteral("项目"), values.item);
    journal.setFieldText(QStringLiteral("金额"), values.amount);
    journal.setFieldText(QStringLiteral("成员"), values.member);
    journal.setFieldText(QStringLiteral("是否必须"), values.flag);
    journal.setFieldText(QStringLiteral("备注"), values.remark);
}

} // namespace

EntryValues trimmed(const EntryValues& raw)
{
    EntryValues values = raw;
    values.direction = TextRules::trimmed(raw.direction);
    values.item = TextRules::trimmed(raw.item);
    values.amount = TextRules::trimmed(raw.amount);
    values.member = TextRules::trimmed(raw.member);
    values.remark = TextRules::trimmed(raw.remark);
    return values;
}

bool hasEmptyRequired(const EntryValues& values)
{
    // Trimming first makes an amount of three blanks count as empty; date, flag and remark are not
    // checked.
    const EntryValues t = trimmed(values);
    return t.direction.isEmpty() || t.item.isEmpty() || t.member.isEmpty() || t.amount.isEmpty();
}

qint64 add(TDataModule2& data, const EntryValues& values)
{
    Dataset& journal = data.ADOQuery1();
    // A query may have closed the journal dataset; appending needs it open.
    if (!journal.isOpen())
        data.journalReloadFull();
    journal.append();
    try {
        writeColumns(journal, trimmed(values));
        journal.post();
    } catch (...) {
        journal.cancel();
        throw;
    }
    // Read straight after the post, before another insert can replace the id.
    return data.ledger().lastInsertRowId();
}

void modify(TDataModule2& data, qint64 key, const EntryValues& values)
{
    Dataset& journal = data.ADOQuery1();
    // A page with no entry loaded holds key 0, which stops here before the dataset is touched.
    if (key <= 0)
        throw LedgerError(QStringLiteral("没有载入要修改的记录"));
    if (!journal.isOpen())
        data.journalReloadFull();
    // Stands outside the try, so a throw from here does not call cancel.
    journal.editKey(key);
    try {
        writeColumns(journal, trimmed(values));
        journal.post();
    } catch (...) {
        journal.cancel();
        throw;
    }
}

void removeCurrent(TDataModule2& data)
{
    data.ADOQuery1().deleteCurrent();
}

} // namespace JournalEntry
