#include "ColumnStore.h"

#include "Ledger.h"
#include "LedgerError.h"
#include "TextRules.h"

#include <algorithm>
#include <cstring>
#include <sqlcipher/sqlite3.h>

namespace {

quint64 bitsOf(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double doubleOf(quint64 bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

void ColumnStore::check(int row, int column) const
{
    checkColumn(column);
    if (row < 0 || row >= m_rowCount)
        throw LedgerError(QStringLiteral("数据集中没有第 %1 行").arg(row + 1));
}

void ColumnStore::checkColumn(int column) const
{
    if (column < 0 || column >= int(m_columns.size()))
        throw LedgerError(QStringLiteral("数据集中没有第 %1 列").arg(column + 1));
}

const QString& ColumnStore::columnName(int column) const
{
    checkColumn(column);
    return m_columns[std::size_t(column)].name;
}

int ColumnStore::columnIndex(const QString& name) const
{
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(c);
    }
    return -1;
}

void ColumnStore::clear()
{
    // A reload then writes into memory it already has instead of faulting in fresh pages.
    for (Column& column : m_columns) {
        column.cells.clear();
        column.types.clear();
        column.pool.clear();
    }
    if (!m_columns.empty())
        m_spare = std::move(m_columns);
    m_columns.clear();
    m_rowCount = 0;
}

void ColumnStore::read(Statement& statement)
{
    clear();
    const int count = statement.columnCount();
    std::vector<Column> columns = std::move(m_spare);
    m_spare.clear();
    columns.resize(std::size_t(count > 0 ? count : 0));
    // A statement read again usually returns about as many rows as before.
    const std::size_t expected = std::size_t(m_lastReadCount) + std::size_t(m_lastReadCount) / 16 + 16;
    for (int c = 0; c < count; ++c) {
        columns[std::size_t(c)].name = statement.columnName(c);
        columns[std::size_t(c)].cells.reserve(expected);
        columns[std::size_t(c)].types.reserve(expected);
    }
    int rows = 0;
    sqlite3_stmt* raw = statement.handle();
    while (statement.step()) {
        for (int c = 0; c < count; ++c) {
            Column& column = columns[std::size_t(c)];
            switch (sqlite3_column_type(raw, c)) {
            case SQLITE_INTEGER:
                column.cells.push_back(quint64(sqlite3_column_int64(raw, c)));
                column.types.push_back(Integer);
                break;
            case SQLITE_FLOAT:
                column.cells.push_back(bitsOf(sqlite3_column_double(raw, c)));
                column.types.push_back(Real);
                break;
            case SQLITE_NULL:
                column.cells.push_back(0);
                column.types.push_back(Null);
                break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
                column.cells.push_back(column.pool.intern(text, sqlite3_column_bytes(raw, c)));
                column.types.push_back(Text);
            }
            }
        }
        ++rows;
    }
    for (Column& column : columns) {
        std::reverse(column.cells.begin(), column.cells.end());
        std::reverse(column.types.begin(), column.types.end());
    }
    m_columns = std::move(columns);
    m_rowCount = rows;
    m_lastReadCount = rows;
}

ColumnStore::Type ColumnStore::type(int row, int column) const
{
    check(row, column);
    return m_columns[std::size_t(column)].types[at(row)];
}

QVariant ColumnStore::value(int row, int column) const
{
    check(row, column);
    const Column& col = m_columns[std::size_t(column)];
    const quint64 cell = col.cells[at(row)];
    switch (col.types[at(row)]) {
    case Integer:
        return qint64(cell);
    case Real:
        return doubleOf(cell);
    case Text:
        return col.pool.text(quint32(cell));
    default:
        return {};
    }
}

QString ColumnStore::displayText(int row, int column) const
{
    check(row, column);
    const Column& col = m_columns[std::size_t(column)];
    const quint64 cell = col.cells[at(row)];
    switch (col.types[at(row)]) {
    case Integer:
        return QString::number(qint64(cell));
    case Real:
        return TextRules::formatNumber(doubleOf(cell));
    case Text:
        return col.pool.text(quint32(cell));
    default:
        return {};
    }
}

QString ColumnStore::text(int row, int column) const
{
    check(row, column);
    const Column& col = m_columns[std::size_t(column)];
    return col.types[at(row)] == Text ? col.pool.text(quint32(col.cells[at(row)])) : QString();
}

int ColumnStore::findInteger(int column, qint64 value) const
{
    checkColumn(column);
    const Column& col = m_columns[std::size_t(column)];
    for (int row = 0; row < m_rowCount; ++row) {
        if (col.types[at(row)] == Integer && qint64(col.cells[at(row)]) == value)
            return row;
    }
    return -1;
}

void ColumnStore::readRow(const Statement& statement, Row& row)
{
    row.cells.assign(m_columns.size(), 0);
    row.types.assign(m_columns.size(), Null);
    sqlite3_stmt* raw = statement.handle();
    for (int c = 0; c < statement.columnCount(); ++c) {
        const int target = columnIndex(statement.columnName(c));
        if (target < 0)
            continue;
        const auto t = std::size_t(target);
        switch (sqlite3_column_type(raw, c)) {
        case SQLITE_INTEGER:
            row.cells[t] = quint64(sqlite3_column_int64(raw, c));
            row.types[t] = Integer;
            break;
        case SQLITE_FLOAT:
            row.cells[t] = bitsOf(sqlite3_column_double(raw, c));
            row.types[t] = Real;
            break;
        case SQLITE_NULL:
            break;
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
            row.cells[t] = m_columns[t].pool.intern(text, sqlite3_column_bytes(raw, c));
            row.types[t] = Text;
        }
        }
    }
}

QString ColumnStore::text(const Row& row, int column) const
{
    checkColumn(column);
    const auto c = std::size_t(column);
    if (c >= row.types.size() || row.types[c] != Text)
        return {};
    return m_columns[c].pool.text(quint32(row.cells[c]));
}

void ColumnStore::makeRoomForRow()
{
    // Grown by half at a time, as push_back would, never one row at a time.
    for (Column& column : m_columns) {
        if (column.cells.size() == column.cells.capacity())
            column.cells.reserve(column.cells.size() + column.cells.size() / 2 + 16);
        if (column.types.size() == column.types.capacity())
            column.types.reserve(column.types.size() + column.types.size() / 2 + 16);
    }
}

void ColumnStore::insertRow(int row, const Row& values)
{
    if (row < 0 || row > m_rowCount)
        throw LedgerError(QStringLiteral("数据集中没有第 %1 行").arg(row + 1));
    if (values.cells.size() != m_columns.size() || values.types.size() != m_columns.size())
        throw LedgerError(QStringLiteral("记录的列数与数据集不符"));
    makeRoomForRow();
    // Shown row `row` of the grown store is stored at m_rowCount - row.
    const auto stored = std::ptrdiff_t(m_rowCount - row);
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        m_columns[c].cells.insert(m_columns[c].cells.begin() + stored, values.cells[c]);
        m_columns[c].types.insert(m_columns[c].types.begin() + stored, values.types[c]);
    }
    ++m_rowCount;
}

void ColumnStore::setRow(int row, const Row& values)
{
    if (row < 0 || row >= m_rowCount)
        throw LedgerError(QStringLiteral("数据集中没有第 %1 行").arg(row + 1));
    if (values.cells.size() != m_columns.size() || values.types.size() != m_columns.size())
        throw LedgerError(QStringLiteral("记录的列数与数据集不符"));
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        m_columns[c].cells[at(row)] = values.cells[c];
        m_columns[c].types[at(row)] = values.types[c];
    }
}

void ColumnStore::removeRow(int row)
{
    if (row < 0 || row >= m_rowCount)
        throw LedgerError(QStringLiteral("数据集中没有第 %1 行").arg(row + 1));
    const auto stored = std::ptrdiff_t(at(row));
    for (Column& column : m_columns) {
        column.cells.erase(column.cells.begin() + stored);
        column.types.erase(column.types.begin() + stored);
    }
    --m_rowCount;
}
