#pragma once

#include <memory>
#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>

class Ledger;
class Statement;

// The bill rows already imported into the journal: each one's source ("alipay",
// "wechat", "csv") and its transaction number, with the 编号 of the entry it
// became, in table daoru beside shouzhi (which stays as it is). The table is
// made by the schema's migration; a read-only ledger of an earlier version may lack it.
namespace ImportedRows {

// Creates daoru when it is missing (a ledger opened without its migration, as
// the tests do); a read-only ledger is left alone. Throws LedgerError.
void ensureTable(Ledger& ledger);

// The ids among these that are recorded for the source, looked up in one read
// transaction (10 000 ids take milliseconds). A ledger without the table has
// none, and keeps it so. Throws LedgerError.
QSet<QString> recorded(Ledger& ledger, const QString& source, const QStringList& ids);

// Records one imported row (ensureTable first); meant to run inside the
// batch of the journal writer that added the entry, so both are stored or neither. A second
// record of the same source and id fails (LedgerError "交易号“…”已经导入过"):
// a row cannot be imported twice.
void record(Ledger& ledger, const QString& source, const QString& id, qint64 entryKey);

// Forgets every record (initialising the system empties the journal). No table, nothing to do.
void clear(Ledger& ledger);

} // namespace ImportedRows

// Counts the journal entries with a given date, direction and amount, through
// one prepared statement over the (方向, 日期, 金额) index. Outside a transaction
// every count locks the file anew (tens of µs); thousands of counts are faster
// inside one, such as the journal writer's batch that writes the rows.
class SameEntryFinder final
{
public:
    explicit SameEntryFinder(Ledger& ledger);
    ~SameEntryFinder();
    // amount is a text of the amount rule; it is compared as the stored number.
    int count(const QDate& date, const QString& direction, const QString& amount);
    // The same for the stored number itself (EntryStore::amountValue).
    int count(const QDate& date, const QString& direction, double amount);

private:
    std::unique_ptr<Statement> m_query;
};
