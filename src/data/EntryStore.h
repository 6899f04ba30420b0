#pragma once

#include <memory>
#include <QDate>
#include <QString>

class Ledger;
class Statement;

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

// Appends entries to shouzhi in one transaction: all of them or none. The
// constructor begins the transaction; commit() ends it; a batch destroyed
// without commit (or whose commit fails) rolls everything back.
class EntryBatch final
{
public:
    // Throws LedgerError when the transaction cannot begin (e.g. another
    // program holds the file longer than the busy timeout).
    explicit EntryBatch(Ledger& ledger);
    ~EntryBatch();
    EntryBatch(const EntryBatch&) = delete;
    EntryBatch& operator=(const EntryBatch&) = delete;

    // Trims and checks the values (EntryStore::checkStorable), inserts them
    // through one prepared statement and returns the new 编号. Throws LedgerError;
    // the batch stays open so the caller can give up, which rolls back.
    qint64 add(const EntryValues& values);
    // Inserts without trimming or checking, the date as "yyyy-MM-dd" text and the
    // amount as a double: for the demo and benchmark generator, whose values are
    // valid by construction. The table's CHECKs still refuse a bad date or amount.
    qint64 addUnchecked(const QString& date, const QString& direction, const QString& item, double amount,
                        const QString& member, const QString& flag, const QString& remark);

    // The batch's own connection, for further statements inside the transaction.
    Ledger& ledger() { return m_ledger; }

    void commit();

private:
    Ledger& m_ledger;
    std::unique_ptr<Statement> m_insert;
    bool m_open = false;
};
