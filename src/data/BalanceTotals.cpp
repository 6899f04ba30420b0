/*
 * Keeps exact expense and income sums of shouzhi from a start date in yue, with the number of
 * entries behind them. read answers from the stored rows when they are usable; otherwise it sums
 * the journal and tries to store the result. A writer calls beginWrites, then beforeWrite and
 * afterWrite around a row's change, then endWrites, and in between the totals live in m_pending.
 * An empty m_pending means stale totals, and the remaining calls then leave yue alone.
 */
#include "BalanceTotals.h"

#include "Ledger.h"
#include "LedgerError.h"
#include "LedgerNames.h"
#include "Logging.h"

#include <sqlcipher/sqlite3.h>

namespace {

const QString& kExpense = LedgerNames::kExpense;
const QString& kIncome = LedgerNames::kIncome;

} // namespace

BalanceTotals::BalanceTotals(Ledger& ledger) : m_ledger(ledger) {}

bool BalanceTotals::hasTable()
{
    if (!m_hasTable) {
        Statement probe(m_ledger,
                        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                       "name = 'yue'"));
        m_hasTable = probe.step() && probe.columnInt(0) > 0;
    }
    return *m_hasTable;
}

// Usable totals need a row for both directions, a nonzero 有效, one shared start date and sums that
// ExactSum can take. Anything else gives nullopt, which callers treat as stale.
std::optional<BalanceTotals::Stored> BalanceTotals::readStored()
{
    if (!hasTable())
        return std::nullopt;
    Statement query(m_ledger, QStringLiteral("SELECT 方向, 起始日期, 笔数, 合计, 有效 FROM yue"));
    Stored stored;
    bool expense = false, income = false;
    while (query.step()) {
        const QString direction = query.columnText(0);
        const QString from = query.columnText(1);
        if (query.columnInt(4) == 0 || (!stored.from.isNull() && from != stored.from))
            return std::nullopt;
        stored.from = from;
        ExactSum sum;
        if (!sum.addDecimal(query.columnText(3)))
            return std::nullopt;
        if (direction == kExpense) {
            stored.expense = sum;
            stored.expenseCount = query.columnInt(2);
            expense = true;
        } else if (direction == kIncome) {
            stored.income = sum;
            stored.incomeCount = query.columnInt(2);
            income = true;
        }
    }
    if (!expense || !income)
        return std::nullopt;
    stored.valid = true;
    return stored;
}

QString BalanceTotals::sumStatement()
{
    // exact_sum_text walks the covering index (方向, 日期, 金额); count(金额)
    // leaves out what the sum leaves out.
    return QStringLiteral("SELECT exact_sum_text(金额, 编号), count(金额) FROM shouzhi "
                          "WHERE 方向 = :d AND 日期 >= :a");
}

BalanceTotals::Stored BalanceTotals::sumJournal(const QString& from)
{
    Stored stored;
    stored.from = from;
    Statement query(m_ledger, sumStatement());
    for (const QString& direction : {kExpense, kIncome}) {
        query.reset();
        query.bind(QStringLiteral("d"), direction);
        query.bind(QStringLiteral("a"), from);
        // An aggregate without GROUP BY gives one row even when no entry matches, so the result of
        // step needs no test.
        query.step();
        ExactSum sum;
        if (query.columnType(0) != SQLITE_NULL && !sum.addDecimal(query.columnText(0)))
            throw LedgerError(ExactSum::cannotHoldText(), LedgerError::Kind::InexactSum);
        (direction == kExpense ? stored.expense : stored.income) = sum;
        (direction == kExpense ? stored.expenseCount : stored.incomeCount) = query.columnInt(1);
    }
    stored.valid = true;
    return stored;
}

void BalanceTotals::store(const Stored& stored)
{
    Statement write(m_ledger, QStringLiteral("INSERT OR REPLACE INTO yue (方向, 起始日期, 笔数, 合计, 有效) "
                                             "VALUES (:d, :a, :n, :s, 1)"));
    for (const QString& direction : {kExpense, kIncome}) {
        const bool expense = direction == kExpense;
        write.reset();
        write.bind(QStringLiteral("d"), direction);
        write.bind(QStringLiteral("a"), stored.from);
        write.bind(QStringLiteral("n"), expense ? stored.expenseCount : stored.incomeCount);
        // Written with exactText because readStored feeds this column back through addDecimal, and
        // a rounded text would make later differences drift.
        write.bind(QStringLiteral("s"), (expense ? stored.expense : stored.income).exactText());
        write.step();
    }
}

BalanceTotals::Sums BalanceTotals::read(const QDate& date)
{
    // The yyyy-MM-dd form sorts as text in date order, which the >= in sumStatement and the date
    // test in afterWrite rely on.
    const QString from = date.toString(QStringLiteral("yyyy-MM-dd"));
    std::optional<Stored> stored = readStored();
    if (!stored || stored->from != from) {
        // Summed and stored in one transaction, so no other write slips between.
        // Storing is a bonus: a busy or read-only file still gets its sums.
        const bool own = sqlite3_get_autocommit(m_ledger.handle()) != 0;
        // SQLite refuses a BEGIN inside an open transaction. When the caller already has one, the
        // sums are worked out within it and returned without being stored.
        if (own)
            m_ledger.exec(QStringLiteral("BEGIN"));
        try {
            stored = sumJournal(from);
        } catch (...) {
            if (own)
                m_ledger.rollBackQuietly();
            throw;
        }
        if (own) {
            try {
                if (hasTable() && sqlite3_db_readonly(m_ledger.handle(), "main") != 1)
                    store(*stored);
                m_ledger.exec(QStringLiteral("COMMIT"));
            } catch (const LedgerError& error) {
                // The sums are right; only keeping them failed: the next read sums again.
                qCWarning(zbData).noquote() << "kept balance totals not stored:" << error.text();
                m_ledger.rollBackQuietly();
            }
        }
    }
    Sums sums;
    // The count, not the sum, decides whether a figure exists: entries of 5 and -5 give a sum of 0
    // with a count of 2, while no entries leave the sum unset.
    if (stored->expenseCount > 0)
        sums.expense = stored->expense;
    if (stored->incomeCount > 0)
        sums.income = stored->income;
    return sums;
}

// exists stays false for key 0, a missing row and a null amount, so afterWrite can take inserts
// and deletes through the same steps as changes.
BalanceTotals::Row BalanceTotals::readRow(qint64 key)
{
    Row row;
    if (key <= 0)
        return row;
    Statement query(m_ledger, QStringLiteral("SELECT 日期, 方向, 金额 FROM shouzhi WHERE 编号 = ?"));
    query.bind(1, key);
    if (!query.step())
        return row;
    row.exists = true;
    row.date = query.columnText(0);
    row.direction = query.columnText(1);
    sqlite3_value* amount = sqlite3_column_value(query.handle(), 2);
    // A null amount counts nowhere, as in the sums.
    if (sqlite3_value_type(amount) == SQLITE_NULL)
        row.exists = false;
    else
        row.readable = row.amount.addSqlValue(amount);
    return row;
}

// Has to run before the first write to shouzhi, because that write's trigger marks yue stale and
// readStored would then find nothing usable.
void BalanceTotals::beginWrites()
{
    m_pending = readStored();
    m_before = Row();
}

void BalanceTotals::beforeWrite(qint64 key)
{
    m_before = m_pending ? readRow(key) : Row();
}

// Takes out the old row's share and puts in the new one. Changing a counted 支 entry from 10 to
// 12.5 subtracts 10 and adds 12.5 and leaves the count as it was; a change from 支 to 收 moves
// amount and count across.
void BalanceTotals::afterWrite(qint64 key)
{
    const Row before = m_before;
    m_before = Row();
    if (!m_pending)
        return; // stale already: the next read sums the journal
    Stored& stored = *m_pending;
    const Row after = readRow(key);
    // Moves the row's share in or out; false when it cannot be done exactly.
    const auto apply = [&stored](const Row& row, int sign) {
        if (!row.exists || row.date < stored.from || (row.direction != kExpense && row.direction != kIncome))
            return true;
        if (!row.readable)
            return false;
        const bool expense = row.direction == kExpense;
        ExactSum& sum = expense ? stored.expense : stored.income;
        if (!(sign < 0 ? sum.subtract(row.amount) : sum.add(row.amount)))
            return false;
        (expense ? stored.expenseCount : stored.incomeCount) += sign;
        return true;
    };
    // A failure may come after the old share is already out, so the half-moved totals are dropped
    // as a whole.
    if (!apply(before, -1) || !apply(after, 1))
        m_pending.reset();
}

void BalanceTotals::cleared()
{
    if (!m_pending)
        return;
    Stored empty;
    empty.valid = true;
    empty.from = m_pending->from;
    m_pending = empty;
}

void BalanceTotals::endWrites()
{
    // Has to follow the last write to shouzhi: store sets 有效 back to 1, which a later trigger
    // would undo. Without pending totals the stale mark stays.
    if (m_pending)
        store(*m_pending);
    m_pending.reset();
}
