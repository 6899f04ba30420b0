/*
 * Remembers which bill transactions were imported and recognizes journal entries by their content.
 * A transaction is known by source and id; record() stores that pair with the entry's key, its
 * batch and a fingerprint, and recorded() later tells which ids of a bill are already there. The
 * tables must exist before record() runs, which ensureTable() sees to, while the lookups and
 * clear() accept a ledger without them. EntryFingerprints hashes an entry's columns so that a
 * later change shows, and SameEntryFinder counts entries with equal direction, date and amount.
 * Both hold one prepared statement and reset it around each use.
 */
#include "ImportedRows.h"

#include "EntryStore.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "Schema.h"
#include "TextRules.h"

#include <cstring>
#include <QCryptographicHash>
#include <QDateTime>
#include <sqlcipher/sqlite3.h>

namespace ImportedRows {
namespace {

// Looks without creating anything: reading must leave an older ledger as it is.
bool hasTable(Ledger& ledger)
{
    Statement find(ledger,
                   QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'daoru'"));
    return find.step();
}

// Holds one read transaction over many lookups: outside a transaction the
// engine would lock the file and check it for changes at every single one.
// A savepoint nests inside a batch's transaction as well.
class ReadSpan final
{
public:
    explicit ReadSpan(Ledger& ledger) : m_ledger(ledger)
    {
        ledger.exec(QStringLiteral("SAVEPOINT daoru_lookup"));
    }
    // Calls the engine directly and ignores the result, so no exception can leave the destructor,
    // even while another one is unwinding.
    ~ReadSpan() { sqlite3_exec(m_ledger.handle(), "RELEASE daoru_lookup", nullptr, nullptr, nullptr); }
    // A copy would release the savepoint a second time.
    ReadSpan(const ReadSpan&) = delete;
    ReadSpan& operator=(const ReadSpan&) = delete;

private:
    Ledger& m_ledger;
};

} // namespace

void ensureTable(Ledger& ledger)
{
    // A read-only ledger cannot take the tables, so it is left as it is.
    if (sqlite3_db_readonly(ledger.handle(), "main") == 1)
        return;
    // Both tables or neither, also outside a transaction.
    ledger.exec(QStringLiteral("SAVEPOINT daoru_tables"));
    try {
        ledger.exec(Schema::importedRowsDdl());
    } catch (...) {
        // ROLLBACK TO undoes the work but leaves the savepoint open, hence the RELEASE after it.
        // The direct call raises no exception of its own, so the first error is the one passed on.
        sqlite3_exec(ledger.handle(), "ROLLBACK TO daoru_tables; RELEASE daoru_tables", nullptr, nullptr,
                     nullptr);
        throw;
    }
    ledger.exec(QStringLiteral("RELEASE daoru_tables"));
}

QSet<QString> recorded(Ledger& ledger, const QString& source, const QStringList& ids)
{
    QSet<QString> found;
    if (ids.isEmpty() || !hasTable(ledger))
        return found;
    // One lookup of the primary key per id: a bill's few thousand rows take
    // milliseconds, however many rows earlier imports recorded.
    const ReadSpan span(ledger);
    // Declared after the span and therefore destroyed before it: the statement is finished when
    // the savepoint is released.
    Statement lookup(ledger, QStringLiteral("SELECT 1 FROM daoru WHERE 来源 = ? AND 交易号 = ?"));
    // Bound once for the whole loop, which relies on reset() keeping bindings as the engine's own
    // reset does; only the id changes.
    lookup.bind(1, source);
    for (const QString& id : ids) {
        lookup.bind(2, id);
        if (lookup.step())
            found.insert(id);
        lookup.reset();
    }
    return found;
}

void record(Ledger& ledger, const QString& source, const QString& id, qint64 entryKey, qint64 batch,
            const QString& fingerprint)
{
    Statement insert(ledger, QStringLiteral("INSERT INTO daoru (来源, 交易号, 编号, 导入时间, 批次, 指纹) "
                                            "VALUES (?, ?, ?, ?, ?, ?)"));
    insert.bind(1, source);
    insert.bind(2, id);
    insert.bind(3, entryKey);
    insert.bind(4, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // A batch of 0 or less is stored as null and so matches no batch in ImportHistory. An empty
    // fingerprint also becomes null, which undo() treats as a changed entry and keeps.
    insert.bind(5, batch > 0 ? QVariant(batch) : QVariant());
    insert.bind(6, fingerprint.isEmpty() ? QVariant() : QVariant(fingerprint));
    try {
        insert.step();
    } catch (const LedgerError&) {
        // The extended code is needed here: the plain one is the same for every kind of
        // constraint, and only a repeated key means that the transaction was imported before.
        const int code = sqlite3_extended_errcode(ledger.handle());
        if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
            throw LedgerError(QStringLiteral("交易号“%1”已经导入过").arg(id));
        throw;
    }
}

void clear(Ledger& ledger)
{
    // The two tables are looked up separately, so a ledger that has just one of them is cleared as
    // well.
    if (hasTable(ledger))
        ledger.exec(QStringLiteral("DELETE FROM daoru"));
    Statement batches(ledger, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                             "name = 'daorupici'"));
    if (batches.step())
        ledger.exec(QStringLiteral("DELETE FROM daorupici"));
}

} // namespace ImportedRows

namespace {

// Must equal the number of names in columns(), as ofRow() reads this many columns from its
// starting index.
constexpr int kEntryColumns = 7;

} // namespace

EntryFingerprints::EntryFingerprints(Ledger& ledger)
    : m_query(std::make_unique<Statement>(
          ledger, QStringLiteral("SELECT %1 FROM shouzhi WHERE 编号 = ?").arg(columns())))
{
}

EntryFingerprints::~EntryFingerprints() = default;

// With table "s" the result starts "s.日期, s.方向". The order is part of the fingerprint: moving,
// adding or dropping a column would make entries recorded earlier look changed.
QString EntryFingerprints::columns(const QString& table)
{
    QStringList names;
    for (const char* column : {"日期", "方向", "项目", "金额", "成员", "是否必须", "备注"})
        names << (table.isEmpty() ? QString() : table + QLatin1Char('.')) + QString::fromUtf8(column);
    return names.join(QStringLiteral(", "));
}

// Gives an empty text when the entry does not exist. The second reset ends the read, so the
// statement does not stay open between calls.
QString EntryFingerprints::of(qint64 entryKey)
{
    m_query->reset();
    m_query->bind(1, entryKey);
    const QString print = m_query->step() ? ofRow(*m_query, 0) : QString();
    m_query->reset();
    return print;
}

// Expects the row to be stepped to already. Each column is hashed as type, length and bytes, so
// neighbours cannot run together: the texts "ab" and "c" give "3:2:ab3:1:c", while "a" and "bc"
// give "3:1:a3:2:bc". Null adds only its type and a zero length, which still differs from an empty
// text.
QString EntryFingerprints::ofRow(const Statement& row, int first)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    sqlite3_stmt* statement = row.handle();
    for (int c = first; c < first + kEntryColumns; ++c) {
        // The type first: reading a number as text would not tell 12.5 from '12.5'.
        const int type = sqlite3_column_type(statement, c);
        QByteArray value;
        if (type == SQLITE_INTEGER) {
            value = QByteArray::number(sqlite3_column_int64(statement, c));
        } else if (type == SQLITE_FLOAT) {
            // The double's own bits: exact, whatever form would print it.
            const double number = sqlite3_column_double(statement, c);
            quint64 bits = 0;
            std::memcpy(&bits, &number, sizeof bits);
            value = QByteArray::number(bits, 16);
        } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
            const void* data = type == SQLITE_TEXT
                                   ? static_cast<const void*>(sqlite3_column_text(statement, c))
                                   : sqlite3_column_blob(statement, c);
            // The length is asked for after the text or blob was fetched, so it belongs to the
            // form that pointer refers to.
            value = QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(statement, c));
        }
        hash.addData(QByteArray::number(type) + ':' + QByteArray::number(value.size()) + ':');
        hash.addData(value);
    }
    return QString::fromLatin1(hash.result().toHex());
}

SameEntryFinder::SameEntryFinder(Ledger& ledger)
    : m_query(std::make_unique<Statement>(
          ledger, QStringLiteral("select count(*) from shouzhi where 方向 = ? and 日期 = ? and 金额 = ?")))
{
}

SameEntryFinder::~SameEntryFinder() = default;

int SameEntryFinder::count(const QDate& date, const QString& direction, const QString& amount)
{
    // Throws LedgerError for a text outside the amount rule, before any query runs. Comparing
    // numbers lets "12.50" find an entry stored as 12.5.
    return count(date, direction, EntryStore::amountValue(amount));
}

int SameEntryFinder::count(const QDate& date, const QString& direction, double amount)
{
    m_query->reset();
    m_query->bind(1, direction);
    // The date is compared as text, so it has to be in the form the table stores.
    m_query->bind(2, TextRules::dateText(date));
    m_query->bind(3, amount);
    const int found = m_query->step() ? int(m_query->columnInt(0)) : 0;
    m_query->reset();
    return found;
}
