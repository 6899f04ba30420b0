#include "MonthlySums.h"

#include "Ledger.h"
#include "LedgerError.h"
#include "Logging.h"
#include "SqlValueCopy.h"

#include <array>
#include <sqlcipher/sqlite3.h>
#include <vector>

struct MonthlySums::Row
{
    bool exists = false;
    bool readable = true;            // the amount can be held exactly
    bool hasAmount = false;          // a non-null amount
    std::array<SqlValueCopy, 4> key; // month, direction, item, member
    ExactSum amount;
};

MonthlySums::MonthlySums(Ledger& ledger)
    : m_ledger(ledger), m_table(ledger, QStringLiteral("tongjihuizong"),
                                QStringLiteral("tongjihuizongzhuangtai"), QStringLiteral("monthly sums")),
      m_before(std::make_unique<Row>())
{
}

MonthlySums::~MonthlySums() = default;

QString MonthlySums::rebuildStatement()
{
    // The month as the statistics compute it; count(金额) tells a cell of only
    // null amounts (whose sum is null, as the journal's sum is) from one of zero.
    // The index (方向, 项目, 日期, 成员, 金额) covers it, so only one item's rows are
    // sorted at a time.
    return QStringLiteral("INSERT INTO tongjihuizong (月份, 方向, 项目, 成员, 笔数, 金额笔数, 合计) "
                          "SELECT strftime('%Y-%m', 日期), 方向, 项目, 成员, count(*), count(金额), "
                          "exact_sum_text(金额, 编号) FROM shouzhi "
                          "WHERE 方向 IS :direction AND 项目 IS :item GROUP BY 1, 2, 3, 4");
}

void MonthlySums::rebuild()
{
    // One grouped statement over the whole journal would sort every entry in
    // memory (the engine keeps temporary data there, never in an unencrypted
    // file): about 90 MB at a million entries. Direction and item are grouped
    // on, so each cell lies within one pair and the pairs' cells together are
    // exactly the whole journal's.
    std::vector<std::array<SqlValueCopy, 2>> pairs;
    {
        Statement distinct(m_ledger, QStringLiteral("SELECT DISTINCT 方向, 项目 FROM shouzhi"));
        while (distinct.step()) {
            pairs.push_back({SqlValueCopy(sqlite3_column_value(distinct.handle(), 0)),
                             SqlValueCopy(sqlite3_column_value(distinct.handle(), 1))});
        }
    }
    Statement insert(m_ledger, rebuildStatement());
    for (const auto& pair : pairs) {
        insert.reset();
        for (int p = 0; p < 2; ++p) {
            if (sqlite3_bind_value(insert.handle(), p + 1, pair[std::size_t(p)].value) != SQLITE_OK)
                m_ledger.fail();
        }
        while (insert.step()) {
        }
    }
}

bool MonthlySums::ensureCurrent()
{
    return m_table.ensureCurrent([this] { rebuild(); });
}

MonthlySums::Row MonthlySums::readRow(qint64 key)
{
    Row row;
    if (key <= 0)
        return row;
    Statement& query =
        m_table.prepared(m_readRow, QStringLiteral("SELECT strftime('%Y-%m', 日期), 方向, 项目, 成员, 金额 "
                                                   "FROM shouzhi WHERE 编号 = ?"));
    query.bind(1, key);
    if (query.step()) {
        row.exists = true;
        for (int c = 0; c < 4; ++c)
            row.key[size_t(c)] = SqlValueCopy(sqlite3_column_value(query.handle(), c));
        sqlite3_value* amount = sqlite3_column_value(query.handle(), 4);
        row.hasAmount = sqlite3_value_type(amount) != SQLITE_NULL;
        if (row.hasAmount)
            row.readable = row.amount.addSqlValue(amount);
    }
    query.reset();
    return row;
}

// Moves the row's share into (+1) or out of (-1) its cell; false when that
// cannot be done exactly or the cell does not hold what the row says it must.
bool MonthlySums::move(const Row& row, int sign)
{
    if (!row.exists)
        return true;
    if (!row.readable)
        return false;
    const auto bindKey = [&row](Statement& statement) {
        for (int c = 0; c < 4; ++c) {
            if (sqlite3_bind_value(statement.handle(), c + 1, row.key[size_t(c)].value) != SQLITE_OK)
                return false;
        }
        return true;
    };
    // IS matches a null key part as well; the engine does not keep such keys
    // unique, so a cell is always deleted before it is written anew.
    const QString where = QStringLiteral(" WHERE 月份 IS ?1 AND 方向 IS ?2 AND 项目 IS ?3 AND 成员 IS ?4");
    Statement& cell = m_table.prepared(
        m_readCell, QStringLiteral("SELECT 笔数, 金额笔数, 合计 FROM tongjihuizong") + where);
    if (!bindKey(cell))
        return false;
    qint64 count = 0, amounts = 0;
    ExactSum sum;
    const bool found = cell.step();
    if (found) {
        count = cell.columnInt(0);
        amounts = cell.columnInt(1);
        if (cell.columnType(2) != SQLITE_NULL && !sum.addDecimal(cell.columnText(2)))
            return false;
    }
    cell.reset();
    count += sign;
    if (row.hasAmount) {
        amounts += sign;
        if (!(sign < 0 ? sum.subtract(row.amount) : sum.add(row.amount)))
            return false;
    }
    if (count < 0 || amounts < 0 || amounts > count)
        return false;
    if (found) {
        Statement& remove =
            m_table.prepared(m_removeCell, QStringLiteral("DELETE FROM tongjihuizong") + where);
        if (!bindKey(remove))
            return false;
        remove.step();
        remove.reset();
    }
    if (count == 0)
        return true; // the cell's last entry is gone
    Statement& write = m_table.prepared(
        m_writeCell, QStringLiteral("INSERT INTO tongjihuizong (月份, 方向, 项目, 成员, 笔数, "
                                    "金额笔数, 合计) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
    if (!bindKey(write))
        return false;
    write.bind(5, count);
    write.bind(6, amounts);
    write.bind(7, amounts > 0 ? QVariant(sum.exactText()) : QVariant());
    write.step();
    write.reset();
    return true;
}

void MonthlySums::beginWrites()
{
    m_active = m_table.isCurrent();
    *m_before = Row();
}

void MonthlySums::beforeWrite(qint64 key)
{
    *m_before = m_active ? readRow(key) : Row();
}

void MonthlySums::afterWrite(qint64 key)
{
    const Row before = *m_before;
    *m_before = Row();
    if (!m_active)
        return;
    const Row after = readRow(key);
    if (!move(before, -1) || !move(after, 1))
        m_active = false; // the triggers have marked the cells stale
}

void MonthlySums::cleared()
{
    if (m_active)
        m_table.empty();
}

void MonthlySums::endWrites()
{
    if (m_active)
        m_table.markCurrent();
    m_active = false;
}
