/*
 * Lets tests write to the journal by row, the way a user picks an entry on screen. A row is made
 * current, its values and key are read from the dataset, and JournalEntry carries out the change.
 */
#include "JournalWrites.h"

#include "Dataset.h"
#include "JournalEntry.h"
#include "TDataModule2.h"
#include "TextRules.h"

namespace JournalWrites {

EntryValues entry(const QString& date, const QString& amount, const QString& remark)
{
    return {TextRules::parseDate(date),
            QStringLiteral("支"),
            QStringLiteral("水电"),
            amount,
            QStringLiteral("妈妈"),
            QStringLiteral("是"),
            remark};
}

EntryValues valuesAt(Dataset& journal, int row)
{
    const auto text = [&](const char* column) {
        return journal.displayText(row, journal.fieldIndex(QString::fromUtf8(column)));
    };
    return {TextRules::parseDate(text("日期")),
            text("方向"),
            text("项目"),
            TextRules::withoutExponent(text("金额")),
            text("成员"),
            text("是否必须"),
            text("备注")};
}

qint64 add(TDataModule2& data, const EntryValues& values)
{
    return JournalEntry::add(data.journal(), values);
}

qint64 modifyRow(TDataModule2& data, int row, const std::function<void(EntryValues&)>& change)
{
    Dataset& journal = data.ADOQuery1();
    // fieldKey takes no row and reads the current one, so the row has to be set first.
    journal.setCurrentRow(row);
    const qint64 key = journal.fieldKey();
    EntryValues values = valuesAt(journal, row);
    change(values);
    JournalEntry::modify(data.journal(), key, values);
    return key;
}

qint64 removeRow(TDataModule2& data, int row)
{
    Dataset& journal = data.ADOQuery1();
    journal.setCurrentRow(row);
    // The key has to be taken before removeCurrent, which deletes the current row and with it the
    // place the key is read from.
    const qint64 key = journal.fieldKey();
    JournalEntry::removeCurrent(data.journal());
    return key;
}

} // namespace JournalWrites
