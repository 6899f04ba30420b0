/*
 * Times the statements on one connection that stays open for the life of the object; only the
 * start-up measurement opens another, inside its own timed span. The write timings yield two
 * values, the statement alone in m_statement and the returned total with the balance sums. An
 * insert has to come first, because update and remove work on the key it stored. What the reads
 * return flows into a running checksum.
 */
#include "EngineTimer.h"

#include "EngineStatement.h"
#include "Ledger.h"
#include "LedgerError.h"

#include <sqlcipher/sqlite3.h>

namespace {

const char* const kJournal = "select * from shouzhi order by 日期 desc, 编号 desc";
// exact_sum is not built into SQLite, so this prepares only on a connection where that function
// has been registered.
const char* const kExpenseSum =
    "select exact_sum(金额, 编号) as 支 from shouzhi where 方向='支' and 日期>=:a";
const char* const kIncomeSum = "select exact_sum(金额, 编号) as 收 from shouzhi where 方向='收' and 日期>=:b";
const char* const kOpeningAmount = "select 初始金额 from chushijine";
const char* const kInsert =
    "INSERT INTO shouzhi (日期,方向,项目,金额,成员,是否必须,备注) VALUES (?,?,?,?,?,?,?)";
// The first seven placeholders follow the order of kInsert, so bindEntry can fill both statements.
// The eighth is the key of the entry.
const char* const kUpdate =
    "UPDATE shouzhi SET 日期=?,方向=?,项目=?,金额=?,成员=?,是否必须=?,备注=? WHERE 编号=?";
const char* const kDelete = "DELETE FROM shouzhi WHERE 编号=?";

void bindEntry(sqlite3* db, EngineStatement& stmt, const char* date, const char* item, double amount)
{
    stmt.bindText(1, date);
    stmt.bindText(2, "支");
    stmt.bindText(3, item);
    if (sqlite3_bind_double(stmt.get(), 4, amount) != SQLITE_OK)
        EngineStatement::fail(db);
    stmt.bindText(5, "妈妈");
    stmt.bindText(6, "是");
    stmt.bindText(7, "bench");
}

} // namespace

EngineTimer::EngineTimer(const QString& ledgerPath, const QByteArray& key, const QString& openingDate)
    : m_path(ledgerPath.toUtf8()), m_key(key), m_openingDate(openingDate.toUtf8())
{
    // If this throws the destructor does not run; openKeyed therefore closes its own handle on
    // each failure.
    m_db = openKeyed();
}

EngineTimer::~EngineTimer()
{
    sqlite3_close_v2(m_db);
}

void EngineTimer::fail(sqlite3* db) const
{
    throw LedgerError(QString::fromUtf8(sqlite3_errmsg(db)));
}

sqlite3* EngineTimer::openKeyed() const
{
    sqlite3* db = nullptr;
    // Opened without SQLite's mutex, so two threads must not use the connection at the same time.
    if (sqlite3_open_v2(m_path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The message belongs to that
        // handle, so it is copied before the close; a null handle means there was no memory for
        // one.
        const QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        throw LedgerError(text);
    }
    try {
        // The same key, page layout and cache as the program's own connections.
        Ledger::prepareConnection(db, m_key);
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    // The key is proved by the first read: the schema, then one row of each table.
    try {
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(db);
        for (const char* probe : {"SELECT * FROM shouzhi LIMIT 1", "SELECT * FROM userpwd LIMIT 1",
                                  "SELECT * FROM chushijine LIMIT 1"}) {
            EngineStatement statement(db, probe);
            const int rc = sqlite3_step(statement.get());
            // An empty table is fine here, the probe only has to run without an error.
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                fail(db);
        }
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

void EngineTimer::readJournal(sqlite3* db)
{
    EngineStatement journal(db, kJournal);
    const EngineStatement::Rows rows = journal.readAll();
    m_rows = rows.count;
    m_checksum += rows.checksum;
}

void EngineTimer::sumBalance(sqlite3* db)
{
    // Each statement has a single parameter, so index 1 fits both :a and :b. An aggregate without
    // GROUP BY returns one row even when no entry matches, so a missing row is an error.
    for (const char* sql : {kExpenseSum, kIncomeSum}) {
        EngineStatement sum(db, sql);
        sum.bindText(1, m_openingDate.constData());
        if (sqlite3_step(sum.get()) != SQLITE_ROW)
            fail(db);
        m_checksum += sqlite3_column_double(sum.get(), 0);
    }
    EngineStatement opening(db, kOpeningAmount);
    // Unlike the sums, this needs a row in the table: an empty chushijine makes it fail.
    if (sqlite3_step(opening.get()) != SQLITE_ROW)
        fail(db);
    m_checksum += sqlite3_column_double(opening.get(), 0);
}

Stopwatch::Timing EngineTimer::startUp()
{
    const Stopwatch clock;
    sqlite3* db = openKeyed();
    try {
        readJournal(db);
        sumBalance(db);
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    // Taken before the close, which is not part of a start-up.
    const Stopwatch::Timing timing = clock.elapsed();
    sqlite3_close_v2(db);
    return timing;
}

Stopwatch::Timing EngineTimer::journalRead()
{
    const Stopwatch clock;
    // The statement is finalized inside readJournal, so that cost is part of the timing.
    readJournal(m_db);
    return clock.elapsed();
}

Stopwatch::Timing EngineTimer::balanceSums()
{
    const Stopwatch clock;
    sumBalance(m_db);
    return clock.elapsed();
}

Stopwatch::Timing EngineTimer::insertEntry(const QString& date)
{
    const Stopwatch clock;
    {
        EngineStatement insert(m_db, kInsert);
        bindEntry(m_db, insert, date.toUtf8().constData(), "餐饮--午餐", 35.5);
        insert.stepDone();
        // Kept for updateEntry and removeEntry, which compare it with 编号.
        m_insertedKey = sqlite3_last_insert_rowid(m_db);
    }
    m_statement = clock.elapsed();
    sumBalance(m_db);
    return clock.elapsed();
}

Stopwatch::Timing EngineTimer::updateEntry(const QString& date)
{
    const Stopwatch clock;
    {
        EngineStatement update(m_db, kUpdate);
        bindEntry(m_db, update, date.toUtf8().constData(), "餐饮--晚餐", 36);
        if (sqlite3_bind_int64(update.get(), 8, m_insertedKey) != SQLITE_OK)
            fail(m_db);
        update.stepDone();
        // An update that matches no row still ends without an error, so the count is what shows
        // that the entry was there.
        if (sqlite3_changes(m_db) != 1)
            throw LedgerError(QStringLiteral("engine update changed %1 rows").arg(sqlite3_changes(m_db)));
    }
    m_statement = clock.elapsed();
    sumBalance(m_db);
    return clock.elapsed();
}

Stopwatch::Timing EngineTimer::removeEntry()
{
    const Stopwatch clock;
    {
        EngineStatement remove(m_db, kDelete);
        if (sqlite3_bind_int64(remove.get(), 1, m_insertedKey) != SQLITE_OK)
            fail(m_db);
        remove.stepDone();
        // A second remove without an insert in between ends here, since the stored key no longer
        // matches a row.
        if (sqlite3_changes(m_db) != 1)
            throw LedgerError(QStringLiteral("engine delete changed %1 rows").arg(sqlite3_changes(m_db)));
    }
    m_statement = clock.elapsed();
    sumBalance(m_db);
    return clock.elapsed();
}

Stopwatch::Timing EngineTimer::readStatement(const QString& sql, const QVariantMap& parameters,
                                             const char* centsColumn)
{
    // The conversion to UTF-8 stays outside the timing; preparing and binding are inside.
    const QByteArray text = sql.toUtf8();
    const Stopwatch clock;
    EngineStatement statement(m_db, text.constData());
    statement.bindNamed(parameters);
    // The column is looked up before the first step, and an unknown name throws. Without a name,
    // -1 switches the cents off.
    const EngineStatement::Rows rows =
        statement.readAll(centsColumn ? statement.columnIndex(centsColumn) : -1);
    // The statement is still open here, so finalizing it is not counted, unlike in journalRead.
    const Stopwatch::Timing timing = clock.elapsed();
    m_rows = rows.count;
    m_cents = rows.cents;
    m_checksum += rows.checksum;
    return timing;
}
