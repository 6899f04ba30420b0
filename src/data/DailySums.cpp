#include "DailySums.h"

#include "Ledger.h"
#include "LedgerError.h"
#include "Logging.h"
#include "SqlValueCopy.h"

#include <array>
#include <QByteArray>
#include <sqlcipher/sqlite3.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The values of a walk's columns in the row before, each as its kind and its
// bytes, so a new row tells at once which of them changed (equal exactly when
// GROUP BY puts them in one group). The buffers are reused from row to row.
class LastValues final
{
public:
    explicit LastValues(int columns) : m_values(std::size_t(columns)) {}

    // Reads the row's columns; returns a bit per column whose value is not the
    // one before (every bit on the first row).
    unsigned changes(sqlite3_stmt* statement)
    {
        unsigned changed = 0;
        for (std::size_t c = 0; c < m_values.size(); ++c) {
            std::string& last = m_values[c];
            const int column = int(c);
            const int type = sqlite3_column_type(statement, column);
            char kind = 'z';
            const char* bytes = nullptr;
            int size = 0;
            std::string number;
            if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
                kind = type == SQLITE_TEXT ? 't' : 'b';
                bytes = type == SQLITE_TEXT
                            ? reinterpret_cast<const char*>(sqlite3_column_text(statement, column))
                            : static_cast<const char*>(sqlite3_column_blob(statement, column));
                size = sqlite3_column_bytes(statement, column);
            } else if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
                // An integer and a real of one value group together.
                kind = 'n';
                number = QByteArray::number(sqlite3_column_double(statement, column), 'g', 17).toStdString();
                bytes = number.data();
                size = int(number.size());
            }
            if (m_first || last.size() != std::size_t(size) + 1 || last[0] != kind ||
                (size > 0 && last.compare(1, std::string::npos, bytes, std::size_t(size)) != 0)) {
                changed |= 1u << c;
                last.assign(1, kind);
                if (size > 0)
                    last.append(bytes, std::size_t(size));
            }
        }
        m_first = false;
        return changed;
    }

    // The key of the day of the last row: the values of these two columns.
    const std::string& dayKey(int direction, int date)
    {
        m_key.clear();
        for (const int c : {direction, date}) {
            const std::string& value = m_values[std::size_t(c)];
            const quint32 size = quint32(value.size());
            m_key.append(reinterpret_cast<const char*>(&size), sizeof size);
            m_key.append(value);
        }
        return m_key;
    }

private:
    std::vector<std::string> m_values;
    std::string m_key;
    bool m_first = true;
};

// One day and direction while the rows are built.
struct Day
{
    SqlValueCopy direction, date;
    qint64 count = 0, amounts = 0;
    QVariant sum;
    qint64 items = 0, members = 0, groups = 0;
};

} // namespace

struct DailySums::Row
{
    bool exists = false;
    bool readable = true;            // the amount can be held exactly
    bool hasAmount = false;          // a non-null amount
    std::array<SqlValueCopy, 4> key; // date, direction, item, member
    ExactSum amount;
    // No other entry of its day and direction has its item, its member, both.
    bool onlyItem = false, onlyMember = false, onlyGroup = false;
};

DailySums::DailySums(Ledger& ledger)
    : m_ledger(ledger), m_table(ledger, QStringLiteral("tongjiri"), QStringLiteral("tongjirizhuangtai"),
                                QStringLiteral("daily sums")),
      m_before(std::make_unique<Row>())
{
}

DailySums::~DailySums() = default;

QString DailySums::rebuildStatement()
{
    // Grouped in the order of the index (方向, 日期, 金额), which covers it: the
    // engine streams the groups without sorting anything. count(金额) tells a
    // day of only null amounts (whose sum is null) from one of zero.
    return QStringLiteral("SELECT 方向, 日期, count(*), count(金额), exact_sum_text(金额, 编号) FROM shouzhi "
                          "GROUP BY 方向, 日期");
}

void DailySums::rebuild()
{
    // A day's groups by item (or member) lie apart in the journal's order by
    // day, so they are counted on walks in the order of the indexes (方向, 项目,
    // 日期, 成员, 金额) and (方向, 成员, 日期, 金额), where each group's entries
    // come one after another: nothing is sorted, and only the days are held.
    std::vector<Day> days;
    std::unordered_map<std::string, std::size_t> dayOf;
    {
        Statement sums(m_ledger, rebuildStatement());
        LastValues key(2);
        while (sums.step()) {
            key.changes(sums.handle());
            Day day;
            day.direction = SqlValueCopy(sqlite3_column_value(sums.handle(), 0));
            day.date = SqlValueCopy(sqlite3_column_value(sums.handle(), 1));
            day.count = sums.columnInt(2);
            day.amounts = sums.columnInt(3);
            day.sum = sums.columnType(4) == SQLITE_NULL ? QVariant() : QVariant(sums.columnText(4));
            dayOf.emplace(key.dayKey(0, 1), days.size());
            days.push_back(day);
        }
    }
    // The day of the walk's row, looked up only when its direction or date changed.
    const auto dayOfRow = [&](LastValues& last, Day*& day, unsigned changed) -> Day& {
        if (changed & 3u) {
            const auto found = dayOf.find(last.dayKey(0, 1));
            if (found == dayOf.end())
                throw LedgerError(QStringLiteral("统计的日合计与收支记录不一致"));
            day = &days[found->second];
        }
        return *day;
    };
    {
        // Columns: direction, date, item, member (bits 1, 2, 4, 8); a new
        // direction, item or date starts an item group, a new member within it a
        // group of both.
        Statement walk(m_ledger, QStringLiteral("SELECT 方向, 日期, 项目, 成员 FROM shouzhi "
                                                "ORDER BY 方向, 项目, 日期, 成员"));
        LastValues last(4);
        Day* day = nullptr;
        while (walk.step()) {
            const unsigned changed = last.changes(walk.handle());
            if (changed & 7u) {
                Day& now = dayOfRow(last, day, changed);
                ++now.items;
                ++now.groups;
            } else if (changed) {
                ++day->groups;
            }
        }
    }
    {
        // Columns: direction, date, member; any change starts a member group.
        Statement walk(m_ledger,
                       QStringLiteral("SELECT 方向, 日期, 成员 FROM shouzhi ORDER BY 方向, 成员, 日期"));
        LastValues last(3);
        Day* day = nullptr;
        while (walk.step()) {
            const unsigned changed = last.changes(walk.handle());
            if (changed)
                ++dayOfRow(last, day, changed).members;
        }
    }
    Statement insert(m_ledger,
                     QStringLiteral("INSERT INTO tongjiri (方向, 日期, 笔数, 金额笔数, 合计, 项目数, "
                                    "成员数, 组数) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
    for (const Day& day : days) {
        insert.reset();
        if (sqlite3_bind_value(insert.handle(), 1, day.direction.value) != SQLITE_OK ||
            sqlite3_bind_value(insert.handle(), 2, day.date.value) != SQLITE_OK)
            m_ledger.fail();
        insert.bind(3, day.count);
        insert.bind(4, day.amounts);
        insert.bind(5, day.sum);
        insert.bind(6, day.items);
        insert.bind(7, day.members);
        insert.bind(8, day.groups);
        insert.step();
    }
}

bool DailySums::ensureCurrent()
{
    return m_table.ensureCurrent([this] { rebuild(); });
}

// True when at most one entry (the row itself) matches the row's parts; the
// probe stops at the second, so a day with many alike costs no more.
bool DailySums::onlyOne(std::unique_ptr<Statement>& statement, const QString& sql, const Row& row,
                        std::initializer_list<int> parts)
{
    Statement& probe = m_table.prepared(statement, sql);
    int parameter = 1;
    for (const int part : parts) {
        if (sqlite3_bind_value(probe.handle(), parameter++, row.key[std::size_t(part)].value) != SQLITE_OK)
            m_ledger.fail();
    }
    const bool only = probe.step() && probe.columnInt(0) <= 1;
    probe.reset();
    return only;
}

DailySums::Row DailySums::readRow(qint64 key)
{
    Row row;
    if (key <= 0)
        return row;
    Statement& query = m_table.prepared(
        m_readRow, QStringLiteral("SELECT 日期, 方向, 项目, 成员, 金额 FROM shouzhi WHERE 编号 = ?"));
    query.bind(1, key);
    if (query.step()) {
        row.exists = true;
        for (int c = 0; c < 4; ++c)
            row.key[std::size_t(c)] = SqlValueCopy(sqlite3_column_value(query.handle(), c));
        sqlite3_value* amount = sqlite3_column_value(query.handle(), 4);
        row.hasAmount = sqlite3_value_type(amount) != SQLITE_NULL;
        if (row.hasAmount)
            row.readable = row.amount.addSqlValue(amount);
    }
    query.reset();
    if (!row.exists || !row.readable)
        return row;
    // Each probe is a search of the index that starts with its columns.
    const QString probe = QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM shouzhi WHERE %1 LIMIT 2)");
    row.onlyItem = onlyOne(m_sameItem, probe.arg(QStringLiteral("方向 IS ?1 AND 项目 IS ?2 AND 日期 IS ?3")),
                           row, {1, 2, 0});
    row.onlyMember = onlyOne(
        m_sameMember, probe.arg(QStringLiteral("方向 IS ?1 AND 成员 IS ?2 AND 日期 IS ?3")), row, {1, 3, 0});
    row.onlyGroup =
        row.onlyItem || row.onlyMember ||
        onlyOne(m_sameGroup,
                probe.arg(QStringLiteral("方向 IS ?1 AND 项目 IS ?2 AND 日期 IS ?3 AND 成员 IS ?4")), row,
                {1, 2, 0, 3});
    return row;
}

// Moves the row's share into (+1) or out of (-1) its day; false when that
// cannot be done exactly or the day does not hold what the row says it must.
bool DailySums::move(const Row& row, int sign)
{
    if (!row.exists)
        return true;
    if (!row.readable)
        return false;
    // IS matches a null key part as well; the engine does not keep such keys
    // unique, so a day is found, changed and deleted by this condition alone.
    const QString where = QStringLiteral(" WHERE 方向 IS ?1 AND 日期 IS ?2");
    const auto bindKey = [&row](Statement& statement) {
        return sqlite3_bind_value(statement.handle(), 1, row.key[1].value) == SQLITE_OK &&
               sqlite3_bind_value(statement.handle(), 2, row.key[0].value) == SQLITE_OK;
    };
    Statement& read = m_table.prepared(
        m_readDay, QStringLiteral("SELECT 笔数, 金额笔数, 合计, 项目数, 成员数, 组数 FROM tongjiri") + where);
    if (!bindKey(read))
        return false;
    std::array<qint64, 5> counts{}; // entries, amounts, items, members, groups
    ExactSum sum;
    const bool found = read.step();
    if (found) {
        counts = {read.columnInt(0), read.columnInt(1), read.columnInt(3), read.columnInt(4),
                  read.columnInt(5)};
        if (read.columnType(2) != SQLITE_NULL && !sum.addDecimal(read.columnText(2)))
            return false;
    }
    read.reset();
    counts[0] += sign;
    if (row.hasAmount) {
        counts[1] += sign;
        if (!(sign < 0 ? sum.subtract(row.amount) : sum.add(row.amount)))
            return false;
    }
    counts[2] += row.onlyItem ? sign : 0;
    counts[3] += row.onlyMember ? sign : 0;
    counts[4] += row.onlyGroup ? sign : 0;
    const qint64 count = counts[0];
    const qint64 least = count > 0 ? 1 : 0;
    if (count < 0 || counts[1] < 0 || counts[1] > count || (counts[1] == 0 && !sum.isZero()))
        return false;
    for (int c = 2; c < 5; ++c) {
        if (counts[std::size_t(c)] < least || counts[std::size_t(c)] > count)
            return false;
    }
    if (counts[4] < qMax(counts[2], counts[3]))
        return false;
    if (count == 0) {
        // The day's last entry of this direction is gone.
        Statement& remove = m_table.prepared(m_removeDay, QStringLiteral("DELETE FROM tongjiri") + where);
        if (!bindKey(remove))
            return false;
        remove.step();
        remove.reset();
        return true;
    }
    Statement& write =
        found ? m_table.prepared(m_updateDay,
                                 QStringLiteral("UPDATE tongjiri SET 笔数 = ?3, 金额笔数 = ?4, 合计 = ?5, "
                                                "项目数 = ?6, 成员数 = ?7, 组数 = ?8") +
                                     where)
              : m_table.prepared(m_insertDay,
                                 QStringLiteral("INSERT INTO tongjiri (方向, 日期, 笔数, 金额笔数, 合计, "
                                                "项目数, 成员数, 组数) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                                                "?7, ?8)"));
    if (!bindKey(write))
        return false;
    write.bind(3, count);
    write.bind(4, counts[1]);
    write.bind(5, counts[1] > 0 ? QVariant(sum.exactText()) : QVariant());
    write.bind(6, counts[2]);
    write.bind(7, counts[3]);
    write.bind(8, counts[4]);
    write.step();
    write.reset();
    return true;
}

void DailySums::beginWrites()
{
    m_active = m_table.isCurrent();
    *m_before = Row();
}

void DailySums::beforeWrite(qint64 key)
{
    // Read now: whether the row is alone in its groups depends on the journal
    // before the write, as the move out of its day must.
    *m_before = m_active ? readRow(key) : Row();
}

void DailySums::afterWrite(qint64 key)
{
    const Row before = *m_before;
    *m_before = Row();
    if (!m_active)
        return;
    const Row after = readRow(key);
    if (!move(before, -1) || !move(after, 1))
        m_active = false; // the triggers have marked the rows stale
}

void DailySums::cleared()
{
    if (m_active)
        m_table.empty();
}

void DailySums::endWrites()
{
    if (m_active)
        m_table.markCurrent();
    m_active = false;
}
