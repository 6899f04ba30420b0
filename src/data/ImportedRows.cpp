#include "ImportedRows.h"

#include "EntryStore.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "Schema.h"
#include "TextRules.h"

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
    ~ReadSpan() { sqlite3_exec(m_ledger.handle(), "RELEASE daoru_lookup", nullptr, nullptr, nullptr); }
    ReadSpan(const ReadSpan&) = delete;
    ReadSpan& operator=(const ReadSpan&) = delete;

private:
    Ledger& m_ledger;
};

} // namespace

void ensureTable(Ledger& ledger)
{
    if (sqlite3_db_readonly(ledger.handle(), "main") == 1)
        return;
    ledger.exec(Schema::importedRowsDdl());
}

QSet<QString> recorded(Ledger& ledger, const QString& source, const QStringList& ids)
{
    QSet<QString> found;
    if (ids.isEmpty() || !hasTable(ledger))
        return found;
    // One lookup of the primary key per id: a bill's few thousand rows take
    // milliseconds, however many rows earlier imports recorded.
    const ReadSpan span(ledger);
    Statement lookup(ledger, QStringLiteral("SELECT 1 FROM daoru WHERE 来源 = ? AND 交易号 = ?"));
    lookup.bind(1, source);
    for (const QString& id : ids) {
        lookup.bind(2, id);
        if (lookup.step())
            found.insert(id);
        lookup.reset();
    }
    return found;
}

void record(Ledger& ledger, const QString& source, const QString& id, qint64 entryKey)
{
    Statement insert(ledger,
                     QStringLiteral("INSERT INTO daoru (来源, 交易号, 编号, 导入时间) VALUES (?, ?, ?, ?)"));
    insert.bind(1, source);
    insert.bind(2, id);
    insert.bind(3, entryKey);
    insert.bind(4, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    try {
        insert.step();
    } catch (const LedgerError&) {
        const int code = sqlite3_extended_errcode(ledger.handle());
        if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
            throw LedgerError(QStringLiteral("交易号“%1”已经导入过").arg(id));
        throw;
    }
}

void clear(Ledger& ledger)
{
    if (hasTable(ledger))
        ledger.exec(QStringLiteral("DELETE FROM daoru"));
}

} // namespace ImportedRows

SameEntryFinder::SameEntryFinder(Ledger& ledger)
    : m_query(std::make_unique<Statement>(
          ledger, QStringLiteral("select count(*) from shouzhi where 方向 = ? and 日期 = ? and 金额 = ?")))
{
}

SameEntryFinder::~SameEntryFinder() = default;

int SameEntryFinder::count(const QDate& date, const QString& direction, const QString& amount)
{
    return count(date, direction, EntryStore::amountValue(amount));
}

int SameEntryFinder::count(const QDate& date, const QString& direction, double amount)
{
    m_query->reset();
    m_query->bind(1, direction);
    m_query->bind(2, TextRules::dateText(date));
    m_query->bind(3, amount);
    const int found = m_query->step() ? int(m_query->columnInt(0)) : 0;
    m_query->reset();
    return found;
}
