#include "JournalWriter.h"

#include "BalanceTotals.h"
#include "DailySums.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "LedgerNames.h"
#include "MonthlySums.h"
#include "RecycleBin.h"
#include "TextRules.h"

#include <memory>
#include <QDateTime>
#include <QStringList>
#include <sqlcipher/sqlite3.h>

namespace {

// The seven columns every statement writes, in the order they are bound.
const char* const kColumns[] = {"日期", "方向", "项目", "金额", "成员", "是否必须", "备注"};
constexpr int kColumnCount = int(sizeof(kColumns) / sizeof(kColumns[0]));

QString insertStatement()
{
    QStringList names, marks;
    for (const char* column : kColumns) {
        names << QString::fromUtf8(column);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO shouzhi (%1) VALUES (%2)")
        .arg(names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
}

QString updateStatement()
{
    QStringList sets;
    for (const char* column : kColumns)
        sets << QString::fromUtf8(column) + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE shouzhi SET %1 WHERE 编号 = ?").arg(sets.join(QLatin1String(", ")));
}

QString columnList()
{
    QStringList names;
    for (const char* column : kColumns)
        names << QString::fromUtf8(column);
    return names.join(QLatin1String(", "));
}

// Copies one entry (?2) into the recycle bin as it is stored, deleted at ?1.
QString binStatement()
{
    return QStringLiteral("INSERT INTO huishouzhan (编号, %1, 删除时间) SELECT 编号, %1, ?1 FROM shouzhi "
                          "WHERE 编号 = ?2")
        .arg(columnList());
}

// Puts one binned entry (?1) back, under its old 编号 unless an entry has it
// now; NULL lets the engine hand out a new one.
QString restoreStatement()
{
    return QStringLiteral("INSERT INTO shouzhi (编号, %1) SELECT CASE WHEN EXISTS (SELECT 1 FROM shouzhi s "
                          "WHERE s.编号 = b.编号) THEN NULL ELSE b.编号 END, %1 FROM huishouzhan b WHERE "
                          "b.序号 = ?1")
        .arg(columnList());
}

// Binds the UTF-16 text as it stands: the engine makes its one UTF-8 copy right
// away, with no QByteArray per value on our side.
void bindText(Ledger& ledger, sqlite3_stmt* statement, int index, const QString& text)
{
    if (sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_STATIC) != SQLITE_OK)
        ledger.fail();
}

} // namespace

struct JournalWriter::Row
{
    QString date;
    EntryValues values; // trimmed
    double amount = 0;
};

JournalWriter::Row JournalWriter::checked(const EntryValues& values, Rules rules)
{
    Row row;
    row.values = EntryStore::trimmed(values);
    if (rules == Rules::Strict)
        EntryStore::checkStorable(row.values);
    // The program refuses an amount outside the amount rule (the exact sums must
    // hold it); the table's CHECKs stay as a backstop for the date and amount.
    row.amount = EntryStore::amountValue(row.values.amount);
    row.date = TextRules::dateText(row.values.date);
    return row;
}

void JournalWriter::bind(Statement& statement, const Row& row) const
{
    sqlite3_stmt* handle = statement.handle();
    const EntryValues& v = row.values;
    bindText(m_ledger, handle, 1, row.date);
    bindText(m_ledger, handle, 2, v.direction);
    bindText(m_ledger, handle, 3, v.item);
    if (sqlite3_bind_double(handle, 4, row.amount) != SQLITE_OK)
        m_ledger.fail();
    bindText(m_ledger, handle, 5, v.member);
    bindText(m_ledger, handle, 6, v.flag);
    bindText(m_ledger, handle, 7, v.remark);
    static_assert(kColumnCount == 7, "one value bound for every column");
}

JournalWriter::JournalWriter(Ledger& ledger, BalanceTotals* totals, MonthlySums* sums, DailySums* days)
    : m_ledger(ledger)
{
    for (KeptFigures* kept : {static_cast<KeptFigures*>(totals), static_cast<KeptFigures*>(sums),
                              static_cast<KeptFigures*>(days)}) {
        if (kept)
            m_kept.append(kept);
    }
}

void JournalWriter::beforeWrite(qint64 key)
{
    for (KeptFigures* kept : m_kept)
        kept->beforeWrite(key);
}

void JournalWriter::afterWrite(qint64 key)
{
    for (KeptFigures* kept : m_kept)
        kept->afterWrite(key);
}

JournalWriter::~JournalWriter() = default;

template <class F> void JournalWriter::inTransaction(F&& work)
{
    // IMMEDIATE takes the write lock now: a file another program holds fails
    // here, after the busy timeout, before anything is read or written.
    m_ledger.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        for (KeptFigures* kept : m_kept)
            kept->beginWrites();
        work();
        for (KeptFigures* kept : m_kept)
            kept->endWrites();
        m_ledger.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // A commit the engine could not finish leaves the transaction open: give it all up.
        m_ledger.rollBackQuietly();
        throw;
    }
    m_changesAfterLastWrite = m_ledger.rowChanges(LedgerNames::kJournal);
}

qint64 JournalWriter::add(const EntryValues& values, Rules rules)
{
    const Row row = checked(values, rules);
    qint64 key = 0;
    inTransaction([&] {
        Statement insert(m_ledger, insertStatement());
        bind(insert, row);
        insert.step();
        key = m_ledger.lastInsertRowId();
        afterWrite(key);
    });
    return key;
}

void JournalWriter::modify(qint64 key, const EntryValues& values, Rules rules,
                           const std::function<void(Ledger&)>& check)
{
    if (key <= 0)
        throw LedgerError(QStringLiteral("没有载入要修改的记录"));
    const Row row = checked(values, rules);
    inTransaction([&] {
        if (check)
            check(m_ledger);
        beforeWrite(key);
        Statement update(m_ledger, updateStatement());
        bind(update, row);
        update.bind(kColumnCount + 1, key);
        update.step();
        if (m_ledger.changes() == 0)
            throw LedgerError(QStringLiteral("要修改的记录已不存在"));
        afterWrite(key);
    });
}

// Deletes entries one by one, each copied into the recycle bin first when the
// ledger has one (a read-only ledger without it deletes as before: it fails).
class JournalWriter::Deleter final
{
public:
    explicit Deleter(JournalWriter& writer)
        : m_writer(writer), m_delete(writer.m_ledger, QStringLiteral("DELETE FROM shouzhi WHERE 编号 = ?")),
          m_time(QDateTime::currentDateTime().toString(RecycleBin::kTimeForm))
    {
        if (RecycleBin::ensureTable(writer.m_ledger))
            m_bin = std::make_unique<Statement>(writer.m_ledger, binStatement());
    }
    void remove(qint64 key)
    {
        m_writer.beforeWrite(key);
        if (m_bin) {
            m_bin->bind(1, m_time);
            m_bin->bind(2, key);
            m_bin->step();
            m_bin->reset();
        }
        m_delete.bind(1, key);
        m_delete.step();
        m_delete.reset();
        m_writer.afterWrite(key);
    }

private:
    JournalWriter& m_writer;
    Statement m_delete;
    std::unique_ptr<Statement> m_bin;
    QString m_time;
};

void JournalWriter::remove(qint64 key)
{
    inTransaction([&] { Deleter(*this).remove(key); });
}

void JournalWriter::removeAll(const std::function<void(Ledger&)>& beside)
{
    inTransaction([&] {
        Statement removeEvery(m_ledger, QStringLiteral("DELETE FROM shouzhi"));
        removeEvery.step();
        for (KeptFigures* kept : m_kept)
            kept->cleared();
        // Initialising the system deletes everything: the bin goes with the journal.
        if (RecycleBin::hasTable(m_ledger))
            m_ledger.exec(QStringLiteral("DELETE FROM huishouzhan"));
        if (beside)
            beside(m_ledger);
    });
}

void JournalWriter::removeMany(const std::function<QVector<qint64>(Ledger&)>& choose)
{
    inTransaction([&] {
        const QVector<qint64> keys = choose(m_ledger);
        Deleter deleter(*this);
        for (const qint64 key : keys)
            deleter.remove(key);
    });
}

QVector<qint64> JournalWriter::restore(const QVector<qint64>& binKeys,
                                       const std::function<void(Ledger&)>& check)
{
    QVector<qint64> restored;
    inTransaction([&] {
        if (check)
            check(m_ledger);
        if (!RecycleBin::hasTable(m_ledger))
            return;
        Statement insert(m_ledger, restoreStatement());
        Statement forget(m_ledger, QStringLiteral("DELETE FROM huishouzhan WHERE 序号 = ?"));
        for (const qint64 binKey : binKeys) {
            insert.bind(1, binKey);
            insert.step();
            insert.reset();
            if (m_ledger.changes() == 0)
                continue;
            const qint64 key = m_ledger.lastInsertRowId();
            afterWrite(key);
            forget.bind(1, binKey);
            forget.step();
            forget.reset();
            restored << key;
        }
    });
    return restored;
}

class JournalWriter::Many final : public Batch
{
public:
    Many(JournalWriter& writer, Rules rules)
        : m_writer(writer), m_rules(rules), m_insert(writer.m_ledger, insertStatement())
    {
    }
    qint64 add(const EntryValues& values) override
    {
        // Without the transaction every insert would stand alone: all or none no longer holds.
        if (sqlite3_get_autocommit(m_writer.m_ledger.handle()))
            throw LedgerError(QStringLiteral("这批记录的写入已经结束"));
        const Row row = checked(values, m_rules);
        m_writer.bind(m_insert, row);
        m_insert.step();
        m_insert.reset();
        const qint64 key = m_writer.m_ledger.lastInsertRowId();
        m_writer.afterWrite(key);
        return key;
    }
    Ledger& ledger() override { return m_writer.m_ledger; }

private:
    JournalWriter& m_writer;
    Rules m_rules;
    Statement m_insert;
};

bool JournalWriter::addMany(Rules rules, const std::function<bool(Batch&)>& fill)
{
    // A cancel unwinds the transaction as a failure does, without being one.
    struct Cancelled
    {
    };
    try {
        inTransaction([&] {
            Many many(*this, rules);
            if (!fill(many))
                throw Cancelled();
        });
    } catch (const Cancelled&) {
        return false;
    }
    return true;
}
