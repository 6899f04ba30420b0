#include "EntryStore.h"

#include "Ledger.h"
#include "LedgerError.h"
#include "LedgerNames.h"
#include "TextRules.h"

#include <sqlcipher/sqlite3.h>

namespace EntryStore {
// Every way of writing an entry passes here, so this is the one place where
// characters no ledger text may hold are removed, before the trim.
EntryValues trimmed(const EntryValues& raw)
{
    const auto storable = TextRules::withoutUnstorable;
    EntryValues values = raw;
    values.direction = TextRules::trimmed(storable(raw.direction));
    values.item = TextRules::trimmed(storable(raw.item));
    values.amount = TextRules::trimmed(storable(raw.amount));
    values.member = TextRules::trimmed(storable(raw.member));
    values.flag = storable(raw.flag);
    values.remark = TextRules::trimmed(storable(raw.remark));
    return values;
}

bool hasEmptyRequired(const EntryValues& values)
{
    const EntryValues t = trimmed(values);
    return t.direction.isEmpty() || t.item.isEmpty() || t.member.isEmpty() || t.amount.isEmpty();
}

double amountValue(const QString& amount)
{
    if (TextRules::isAmountText(amount)) {
        if (const auto value = TextRules::parseDecimal(amount))
            return *value;
    }
    throw LedgerError(QStringLiteral("“%1”不是有效的金额").arg(amount));
}

void checkStorable(const EntryValues& trimmedValues)
{
    const EntryValues& v = trimmedValues;
    // The table takes only a four-digit year ("yyyy-MM-dd").
    if (!v.date.isValid() || v.date.year() < 1 || v.date.year() > 9999)
        throw LedgerError(QStringLiteral("日期无效"));
    if (v.direction != LedgerNames::kIncome && v.direction != LedgerNames::kExpense)
        throw LedgerError(QStringLiteral("方向必须是“收”或“支”"));
    if (v.item.isEmpty())
        throw LedgerError(QStringLiteral("项目不能为空"));
    amountValue(v.amount);
    if (v.member.isEmpty())
        throw LedgerError(QStringLiteral("成员不能为空"));
}

} // namespace EntryStore

namespace {

// Binds the UTF-16 text as it stands: the engine makes its one UTF-8 copy right
// away, with no QByteArray per value on our side.
void bindText(Ledger& ledger, sqlite3_stmt* statement, int index, const QString& text)
{
    if (sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_STATIC) != SQLITE_OK)
        ledger.fail();
}

} // namespace

EntryBatch::EntryBatch(Ledger& ledger) : m_ledger(ledger)
{
    // IMMEDIATE takes the write lock now: a file another program holds fails
    // here, after the busy timeout, before anything is prepared or read.
    ledger.exec(QStringLiteral("BEGIN IMMEDIATE"));
    m_open = true;
    try {
        m_insert = std::make_unique<Statement>(
            ledger, QStringLiteral("INSERT INTO shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    } catch (...) {
        ledger.rollBackQuietly();
        throw;
    }
}

EntryBatch::~EntryBatch()
{
    m_insert.reset();
    if (m_open)
        m_ledger.rollBackQuietly();
}

qint64 EntryBatch::add(const EntryValues& values)
{
    const EntryValues t = EntryStore::trimmed(values);
    EntryStore::checkStorable(t);
    return addUnchecked(TextRules::dateText(t.date), t.direction, t.item, EntryStore::amountValue(t.amount),
                        t.member, t.flag, t.remark);
}

qint64 EntryBatch::addUnchecked(const QString& date, const QString& direction, const QString& item,
                                double amount, const QString& member, const QString& flag,
                                const QString& remark)
{
    sqlite3* db = m_ledger.handle();
    // Without the transaction every insert would stand alone: all or none no longer holds.
    if (!m_open || sqlite3_get_autocommit(db))
        throw LedgerError(QStringLiteral("这批记录的写入已经结束"));
    sqlite3_stmt* insert = m_insert->handle();
    bindText(m_ledger, insert, 1, date);
    bindText(m_ledger, insert, 2, direction);
    bindText(m_ledger, insert, 3, item);
    if (sqlite3_bind_double(insert, 4, amount) != SQLITE_OK)
        m_ledger.fail();
    bindText(m_ledger, insert, 5, member);
    bindText(m_ledger, insert, 6, flag);
    bindText(m_ledger, insert, 7, remark);
    m_insert->step();
    m_insert->reset();
    return m_ledger.lastInsertRowId();
}

void EntryBatch::commit()
{
    if (!m_open || sqlite3_get_autocommit(m_ledger.handle()))
        throw LedgerError(QStringLiteral("这批记录的写入已经结束"));
    try {
        m_ledger.exec(QStringLiteral("COMMIT"));
    } catch (const LedgerError&) {
        // A commit the engine could not finish (another reader past the busy
        // timeout) leaves the transaction open: give it all up.
        m_ledger.rollBackQuietly();
        m_open = false;
        throw;
    }
    m_open = false;
}
