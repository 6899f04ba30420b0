#include "OrderedRows.h"

#include "ColumnStore.h"
#include "Ledger.h"
#include "LedgerError.h"

#include <algorithm>
#include <climits>
#include <sqlcipher/sqlite3.h>

OrderedRows::OrderedRows(Ledger& ledger, const QString& table, const QString& dateColumn,
                         const QString& keyColumn, RowSelection selection)
    : m_ledger(ledger), m_table(table), m_date(dateColumn), m_key(keyColumn),
      m_selection(std::move(selection))
{
}

QString OrderedRows::where(const QString& keyset) const
{
    const QString& condition = m_selection.condition;
    if (condition.isEmpty())
        return keyset.isEmpty() ? QString() : QStringLiteral("WHERE ") + keyset;
    if (keyset.isEmpty())
        return QStringLiteral("WHERE (%1)").arg(condition);
    return QStringLiteral("WHERE (%1) AND (%2)").arg(condition, keyset);
}

// Written as an OR of the date alone and the date with the key, which the engine
// turns into a range of the date index; a separate bound on the date would make
// it start the range at the selection's own first date instead.
QString OrderedRows::sideOf(Side side) const
{
    const bool later = (side == Side::Before || side == Side::BeforeOrAt) == m_selection.newestFirst;
    const QString beyond = later ? QStringLiteral(">") : QStringLiteral("<");
    const QString key =
        (side == Side::BeforeOrAt || side == Side::AtOrAfter) ? beyond + QLatin1Char('=') : beyond;
    return QStringLiteral("%1 %3 :d OR (%1 = :d AND %2 %4 :k)")
        .arg(Ledger::quoted(m_date), Ledger::quoted(m_key), beyond, key);
}

QString OrderedRows::order(bool shownOrder) const
{
    const bool descending = shownOrder == m_selection.newestFirst;
    const QString direction = descending ? QStringLiteral("DESC") : QStringLiteral("ASC");
    return QStringLiteral("ORDER BY %1 %3, %2 %3")
        .arg(Ledger::quoted(m_date), Ledger::quoted(m_key), direction);
}

void OrderedRows::bindSelection(Statement& statement) const
{
    for (auto it = m_selection.parameters.cbegin(); it != m_selection.parameters.cend(); ++it)
        statement.bind(it.key(), it.value());
}

bool OrderedRows::canReadByPlace()
{
    // min() and max() skip nulls and, each alone in its statement, read one end of
    // the date index: numbers sort before texts and blobs after them, so two text
    // ends mean every date that is not null is text.
    const auto one = [this](const QString& sql) {
        Statement statement(m_ledger, sql.arg(Ledger::quoted(m_date), Ledger::quoted(m_table)));
        return statement.step() ? statement.columnText(0) : QString();
    };
    const QString low = one(QStringLiteral("SELECT typeof(min(%1)) FROM %2"));
    const QString high = one(QStringLiteral("SELECT typeof(max(%1)) FROM %2"));
    const QString nulls = one(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %2 WHERE %1 IS NULL)"));
    const bool empty = low == QLatin1String("null") && high == QLatin1String("null");
    return nulls == QLatin1String("0") &&
           (empty || (low == QLatin1String("text") && high == QLatin1String("text")));
}

int OrderedRows::count()
{
    if (!m_selection.condition.isEmpty()) {
        Statement counted(
            m_ledger, QStringLiteral("SELECT count(*) FROM %1 %2").arg(Ledger::quoted(m_table), where({})));
        bindSelection(counted);
        return counted.step() ? int(std::min<qint64>(counted.columnInt(0), INT_MAX)) : 0;
    }
    {
        Statement probe(m_ledger,
                        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                       "name = 'hangshu'"));
        if (probe.step() && probe.columnInt(0) > 0) {
            try {
                Statement kept(m_ledger, QStringLiteral("SELECT 行数 FROM hangshu WHERE 表名 = ?"));
                kept.bind(1, m_table);
                // A count no trigger could have left (not a whole number, below zero) is not trusted.
                if (kept.step() && kept.columnType(0) == SQLITE_INTEGER && kept.columnInt(0) >= 0)
                    return int(std::min<qint64>(kept.columnInt(0), INT_MAX));
            } catch (const LedgerError&) {
                // A table of another shape on a read-only file: the rows are counted.
            }
        }
    }
    Statement counted(m_ledger, QStringLiteral("SELECT count(*) FROM %1").arg(Ledger::quoted(m_table)));
    return counted.step() ? int(std::min<qint64>(counted.columnInt(0), INT_MAX)) : 0;
}

int OrderedRows::placeOf(const QString& date, qint64 key)
{
    Statement before(m_ledger, QStringLiteral("SELECT count(*) FROM %1 %2")
                                   .arg(Ledger::quoted(m_table), where(sideOf(Side::Before))));
    bindSelection(before);
    before.bind(QStringLiteral("d"), date);
    before.bind(QStringLiteral("k"), key);
    return before.step() ? int(before.columnInt(0)) : 0;
}

bool OrderedRows::comesBefore(const ColumnStore& store, int row, const QString& date, qint64 key) const
{
    int cmp = QString::compare(store.text(row, store.columnIndex(m_date)), date);
    if (cmp == 0) {
        const qint64 held = store.value(row, store.columnIndex(m_key)).toLongLong();
        cmp = held < key ? -1 : (held > key ? 1 : 0);
    }
    return m_selection.newestFirst ? cmp > 0 : cmp < 0;
}

int OrderedRows::positionIn(const ColumnStore& store, const QString& date, qint64 key)
{
    if (store.isPartial())
        return qBound(0, placeOf(date, key), store.rowCount());
    int lo = 0;
    int hi = store.rowCount();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (comesBefore(store, mid, date, key))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool OrderedRows::fitsAt(const ColumnStore& store, int row, const QString& date, qint64 key) const
{
    // A neighbour not read yet is never read here: the write is committed, and
    // its block would bring the written row in a second time from its new place.
    // The row is placed through the date index instead.
    if ((row > 0 && !store.isHeld(row - 1)) || (row + 1 < store.rowCount() && !store.isHeld(row + 1)))
        return false;
    const bool afterPrevious = row == 0 || comesBefore(store, row - 1, date, key);
    const bool beforeNext = row + 1 >= store.rowCount() || !comesBefore(store, row + 1, date, key);
    return afterPrevious && beforeNext;
}

int OrderedRows::placeOfKey(qint64 key)
{
    Statement row(m_ledger, QStringLiteral("SELECT %1 FROM %2 %3")
                                .arg(Ledger::quoted(m_date), Ledger::quoted(m_table),
                                     where(QStringLiteral("%1 = :k").arg(Ledger::quoted(m_key)))));
    bindSelection(row);
    row.bind(QStringLiteral("k"), key);
    if (!row.step())
        return -1;
    return placeOf(row.columnText(0), key);
}

void OrderedRows::keyAtPlace(int place, bool fromEnd, QString& date, qint64& key)
{
    Statement at(m_ledger, QStringLiteral("SELECT %1, %2 FROM %3 %4 %5 LIMIT 1 OFFSET :place")
                               .arg(Ledger::quoted(m_date), Ledger::quoted(m_key), Ledger::quoted(m_table),
                                    where({}), order(!fromEnd)));
    bindSelection(at);
    at.bind(QStringLiteral("place"), place);
    if (!at.step())
        throw LedgerError(QStringLiteral("数据集的第 %1 行未能读入").arg(place + 1));
    date = at.columnText(0);
    key = at.columnInt(1);
}

void OrderedRows::readFrom(ColumnStore& store, int first, int limit, bool shownOrder, const QString& keyset,
                           const QString& date, qint64 key)
{
    Statement rows(m_ledger, QStringLiteral("SELECT * FROM %1 %2 %3 LIMIT %4")
                                 .arg(Ledger::quoted(m_table), where(keyset), order(shownOrder))
                                 .arg(limit));
    bindSelection(rows);
    if (!keyset.isEmpty()) {
        rows.bind(QStringLiteral("d"), date);
        rows.bind(QStringLiteral("k"), key);
    }
    store.addBlock(rows, first, limit, !shownOrder);
}

void OrderedRows::readBlockAt(ColumnStore& store, int row)
{
    int runFirst = 0;
    int runEnd = 0;
    store.unheldRun(row, runFirst, runEnd);
    const int total = store.rowCount();
    const int dateColumn = store.columnIndex(m_date);
    const int keyColumn = store.columnIndex(m_key);
    if (dateColumn < 0 || keyColumn < 0)
        throw LedgerError(QStringLiteral("字段“%1”不存在").arg(dateColumn < 0 ? m_date : m_key));

    if (row == runFirst && runFirst > 0) {
        // Walking down: go on after the row above, each block twice the last.
        const int size = std::clamp(2 * store.blockSizeBefore(runFirst), kBlock, kLongestBlock);
        readFrom(store, runFirst, size, true, sideOf(Side::After), store.text(runFirst - 1, dateColumn),
                 store.value(runFirst - 1, keyColumn).toLongLong());
        return;
    }
    if (row == runEnd - 1 && runEnd < total) {
        // Walking up: go on before the row below.
        readFrom(store, runEnd - 1, kBlock, false, sideOf(Side::Before), store.text(runEnd, dateColumn),
                 store.value(runEnd, keyColumn).toLongLong());
        return;
    }
    // A jump: a block around the row, found from whichever end is nearer.
    int first = std::max(runFirst, row - kBlock / 2);
    const int end = std::min(runEnd, first + kBlock);
    first = std::max(runFirst, end - kBlock);
    if (first == 0) {
        readFrom(store, 0, end - first, true, {}, {}, 0);
    } else if (end == total) {
        readFrom(store, total - 1, end - first, false, {}, {}, 0);
    } else if (first <= total - end) {
        QString date;
        qint64 key = 0;
        keyAtPlace(first, false, date, key);
        readFrom(store, first, end - first, true, sideOf(Side::AtOrAfter), date, key);
    } else {
        QString date;
        qint64 key = 0;
        keyAtPlace(total - end, true, date, key);
        readFrom(store, end - 1, end - first, false, sideOf(Side::BeforeOrAt), date, key);
    }
}
