#pragma once

#include <QDate>
#include <QString>

// The seven columns of one journal entry, as typed or read from a bill.
struct EntryValues
{
    QDate date;
    QString direction;
    QString item;
    QString amount; // as typed: digits with at most one point (the amount rule)
    QString member;
    QString flag; // 是否必须: "是" or "否"
    QString remark;
};

// The rules every way of writing an entry shares, free of widgets and datasets.
namespace EntryStore {

// Trims direction, item, amount, member and remark (codes 0–32 at both ends)
// after removing what no ledger text may hold (TextRules::withoutUnstorable):
// a NUL would cut the text short in most tools that read the ledger, and a
// noncharacter such as U+FFFE would spoil an exported sheet.
EntryValues trimmed(const EntryValues& raw);

// True when direction, item, member or amount is empty after trimming.
bool hasEmptyRequired(const EntryValues& values);

// The number an amount text stores; throws LedgerError ("“abc”不是有效的金额")
// for a text outside the amount rule, so the double shows exactly that text.
double amountValue(const QString& amount);

// Throws LedgerError naming the fault when the trimmed values cannot be stored:
// an invalid date, a direction other than "收" or "支", an empty item or member,
// an amount outside the amount rule.
void checkStorable(const EntryValues& trimmedValues);

} // namespace EntryStore
