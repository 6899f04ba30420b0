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
// became, the import (batch, table daorupici) it came with and the fingerprint
// of the entry as it was written, in table daoru beside shouzhi (which stays as
// it is). The tables are made by the schema's migration; a read-only ledger of
// an earlier version may lack them.
namespace ImportedRows {

// Creates daoru and daorupici when they are missing (a ledger opened without its
// migration, as the tests do); a read-only ledger is left alone. Throws LedgerError.
void ensureTable(Ledger& ledger);

// The ids among these that are recorded for the source, looked up in one read
// transaction (10 000 ids take milliseconds). A ledger without the table has
// none, and keeps it so. Throws LedgerError.
QSet<QString> recorded(Ledger& ledger, const QString& source, const QStringList& ids);

// Records one imported row (ensureTable first); meant to run inside the
// batch of the journal writer that added the entry, so both are stored or neither. A second
// record of the same source and id fails (LedgerError "交易号“…”已经导入过"):
// a row cannot be imported twice. batch is the import's (ImportHistory::begin),
// fingerprint the entry's as stored (EntryFingerprints); a row recorded without
// a batch (0) belongs to no import that can be undone.
void record(Ledger& ledger, const QString& source, const QString& id, qint64 entryKey, qint64 batch = 0,
            const QString& fingerprint = QString());

// Forgets every record and every import (initialising the system empties the
// journal). No table, nothing to do.
void clear(Ledger& ledger);

} // namespace ImportedRows

// The fingerprint of journal entries as they are stored: the SHA-1 (hex) of the
// seven written columns, each given with its storage type and length, so a
// change to any value or to its storage type gives another one. One prepared
// statement serves many entries.
class EntryFingerprints final
{
public:
    explicit EntryFingerprints(Ledger& ledger);
    ~EntryFingerprints();
    // Empty when no entry has the key.
    QString of(qint64 entryKey);
    // The seven columns, for a statement whose row ofRow() reads; each after
    // "table." when a table (or its alias) is named.
    static QString columns(const QString& table = QString());
    // The fingerprint of the statement's current row, the seven columns from `first` on.
    static QString ofRow(const Statement& row, int first);

private:
    std::unique_ptr<Statement> m_query;
};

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
