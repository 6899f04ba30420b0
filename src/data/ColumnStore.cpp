/*
 * Holds a query result column by column, a cell being 64 bits plus a type tag, with texts kept in
 * a pool per column. Rows live in blocks that are sorted by shown row and do not overlap; inside a
 * block the last shown row is stored first. read loads the whole result into one block, while
 * readLater notes the names, the row count and a source, which blockOf calls when a row is asked
 * for that no block holds. The source is expected to bring the row in, for which addBlock fills a
 * gap between blocks. Inserting or removing a row renumbers the blocks after it.
 */
#include "ColumnStore.h"

#include "Ledger.h"
#include "LedgerError.h"
#include "TextRules.h"

#include <algorithm>
#include <cstring>
#include <sqlcipher/sqlite3.h>

namespace {

// Copies the bit pattern rather than converting the number, so doubleOf gives back exactly the
// same value.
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

// One value of the statement's current row as a cell and its tag; texts go into the pool.
void readValue(sqlite3_stmt* raw, int c, TextPool& pool, quint64& cell, ColumnStore::Type& type)
{
    switch (sqlite3_column_type(raw, c)) {
    case SQLITE_INTEGER:
        cell = quint64(sqlite3_column_int64(raw, c));
        type = ColumnStore::Integer;
        break;
    case SQLITE_FLOAT:
        cell = bitsOf(sqlite3_column_double(raw, c));
        type = ColumnStore::Real;
        break;
    case SQLITE_NULL:
        cell = 0;
        type = ColumnStore::Null;
        break;
    // Blobs land here too and are kept as text. The text is fetched before its byte count because
    // sqlite3_column_text may convert the value, and the count has to be that of the converted
    // form.
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
        cell = pool.intern(text, sqlite3_column_bytes(raw, c));
        type = ColumnStore::Text;
    }
    }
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

// insertRow and setRow index both vectors by the store's columns, so a shorter row would be read
// past its end.
void ColumnStore::checkRow(const Row& values) const
{
    if (values.cells.size() != m_columns.size() || values.types.size() != m_columns.size())
        throw LedgerError(QStringLiteral("记录的列数与数据集不符"));
}

const QString& ColumnStore::columnName(int column) const
{
    checkColumn(column);
    return m_columns[std::size_t(column)].name;
}

// Ignores case; with duplicate names the leftmost column wins, and -1 means there is none.
int ColumnStore::columnIndex(const QString& name) const
{
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(c);
    }
    return -1;
}

// m_lastReadCount survives on purpose, as the next read sizes its buffers by it. Memory is kept
// for reuse when there is exactly one block; several blocks are simply freed.
void ColumnStore::clear()
{
    // A reload then writes into memory it already has instead of faulting in fresh pages.
    if (m_blocks.size() == 1) {
        m_spare = std::move(m_blocks.front());
        // A block read by place may have started anywhere; a full read starts at the top.
        m_spare.first = 0;
        for (auto& cells : m_spare.cells)
            cells.clear();
        for (auto& types : m_spare.types)
            types.clear();
    }
    m_blocks.clear();
    m_columns.clear();
    m_source = nullptr;
    m_rowCount = 0;
}

void ColumnStore::read(Statement& statement)
{
    clear();
    const int count = std::max(statement.columnCount(), 0);
    std::vector<Column> columns(static_cast<std::size_t>(count));
    Block block = std::move(m_spare);
    m_spare = Block();
    block.cells.resize(std::size_t(count));
    block.types.resize(std::size_t(count));
    // A statement read again usually returns about as many rows as before.
    const std::size_t expected = std::size_t(m_lastReadCount) + std::size_t(m_lastReadCount) / 16 + 16;
    // After a read of 1600 rows this reserves 1600 + 100 + 16 = 1716 places, so modest growth
    // needs no reallocation.
    for (int c = 0; c < count; ++c) {
        columns[std::size_t(c)].name = statement.columnName(c);
        block.cells[std::size_t(c)].reserve(expected);
        block.types[std::size_t(c)].reserve(expected);
    }
    int rows = 0;
    sqlite3_stmt* raw = statement.handle();
    while (statement.step()) {
        for (int c = 0; c < count; ++c) {
            quint64 cell;
            Type type;
            readValue(raw, c, columns[std::size_t(c)].pool, cell, type);
            block.cells[std::size_t(c)].push_back(cell);
            block.types[std::size_t(c)].push_back(type);
        }
        ++rows;
    }
    for (int c = 0; c < count; ++c) {
        // With the first shown row at the back, inserting a new row at the top of the list is an
        // append and moves no other cells.
        std::reverse(block.cells[std::size_t(c)].begin(), block.cells[std::size_t(c)].end());
        std::reverse(block.types[std::size_t(c)].begin(), block.types[std::size_t(c)].end());
    }
    // Columns and block are moved in after the last step, so an error while reading leaves the
    // store empty instead of half filled.
    m_columns = std::move(columns);
    if (rows > 0 && count > 0)
        m_blocks.push_back(std::move(block));
    else
        m_spare = std::move(block);
    m_rowCount = count > 0 ? rows : 0;
    m_lastReadCount = rows;
}

// The statement serves for its column names and is not stepped here. m_source is set after clear,
// which would otherwise drop it.
void ColumnStore::readLater(const Statement& columns, int rowCount, RowSource source)
{
    clear();
    const int count = std::max(columns.columnCount(), 0);
    m_columns.resize(std::size_t(count));
    for (int c = 0; c < count; ++c)
        m_columns[std::size_t(c)].name = columns.columnName(c);
    m_rowCount = count > 0 ? std::max(rowCount, 0) : 0;
    m_source = std::move(source);
}

bool ColumnStore::isPartial() const
{
    int held = 0;
    for (const Block& block : m_blocks)
        held += block.size();
    return held < m_rowCount;
}

// Gives the first block that ends after the row, which need not hold it, so callers also compare
// first. With blocks for rows 0 to 99 and 200 to 299, row 150 gives index 1, whose first is 200.
// Past the last block it gives m_blocks.size().
std::size_t ColumnStore::blockIndexAt(int row) const
{
    const auto it = std::partition_point(m_blocks.begin(), m_blocks.end(),
                                         [row](const Block& block) { return block.end() <= row; });
    return std::size_t(it - m_blocks.begin());
}

void ColumnStore::releaseBefore(int row) const
{
    // Without a source a dropped row could not be read again, so a full read keeps its block.
    if (!m_source)
        return;
    // Like reading a block, dropping one changes what is held, not what the store shows.
    auto& blocks = const_cast<std::vector<Block>&>(m_blocks);
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                [row](const Block& block) { return block.end() <= row; }),
                 blocks.end());
}

bool ColumnStore::isHeld(int row) const
{
    const std::size_t index = blockIndexAt(row);
    return index < m_blocks.size() && m_blocks[index].first <= row;
}

// Finds the gap around an unheld row, end exclusive: between blocks 0 to 99 and 200 to 299, row
// 150 gives 100 and 200. A held or out-of-range row throws.
void ColumnStore::unheldRun(int row, int& first, int& end) const
{
    const std::size_t index = blockIndexAt(row);
    if (row < 0 || row >= m_rowCount || (index < m_blocks.size() && m_blocks[index].first <= row))
        throw LedgerError(QStringLiteral("数据集的第 %1 行已读入").arg(row + 1));
    first = index > 0 ? m_blocks[index - 1].end() : 0;
    end = index < m_blocks.size() ? m_blocks[index].first : m_rowCount;
}

int ColumnStore::blockSizeBefore(int row) const
{
    const std::size_t index = blockIndexAt(row - 1);
    return index < m_blocks.size() && m_blocks[index].end() == row ? m_blocks[index].size() : 0;
}

void ColumnStore::addBlock(Statement& statement, int first, int limit, bool ascending)
{
    int runFirst = 0;
    int runEnd = 0;
    unheldRun(first, runFirst, runEnd);
    // The count is cut to the gap so blocks never overlap. In a gap of rows 100 to 199 with first
    // 150 and limit 64, a descending read takes min(64, 50) = 50 rows, 150 to 199. An ascending
    // one runs towards the top and takes min(64, 51) = 51 rows, so the block starts at 150 - 51 +
    // 1 = 100.
    const int count =
        std::max(1, ascending ? std::min(limit, first - runFirst + 1) : std::min(limit, runEnd - first));
    const std::size_t columns = m_columns.size();
    Block block;
    block.first = ascending ? first - count + 1 : first;
    block.cells.resize(columns);
    block.types.resize(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        block.cells[c].reserve(std::size_t(count));
        block.types[c].reserve(std::size_t(count));
    }
    // Columns are matched by place: the statement selects the same columns as the store's.
    if (statement.columnCount() != int(columns))
        throw LedgerError(QStringLiteral("记录的列数与数据集不符"));
    sqlite3_stmt* raw = statement.handle();
    int rows = 0;
    while (rows < count && statement.step()) {
        for (std::size_t c = 0; c < columns; ++c) {
            quint64 cell;
            Type type;
            readValue(raw, int(c), m_columns[c].pool, cell, type);
            block.cells[c].push_back(cell);
            block.types[c].push_back(type);
        }
        ++rows;
    }
    // Rows the file no longer gives (another program deleted them meanwhile) stay empty.
    for (; rows < count; ++rows) {
        // The block's first row was worked out from count, so a shorter block would put cells
        // under the wrong row numbers.
        for (std::size_t c = 0; c < columns; ++c) {
            block.cells[c].push_back(0);
            block.types[c].push_back(Null);
        }
    }
    // Stored last shown row first: an ascending read already is in that order.
    if (!ascending) {
        for (std::size_t c = 0; c < columns; ++c) {
            std::reverse(block.cells[c].begin(), block.cells[c].end());
            std::reverse(block.types[c].begin(), block.types[c].end());
        }
    }
    // The index found is that of the block after the gap, so inserting before it keeps the blocks
    // sorted for blockIndexAt.
    m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(blockIndexAt(block.first)), std::move(block));
}

// May call the source and so change m_blocks, which is why the index is looked up again
// afterwards. The reference returned lasts until blocks are next added, dropped or moved.
const ColumnStore::Block& ColumnStore::blockOf(int row) const
{
    std::size_t index = blockIndexAt(row);
    if ((index >= m_blocks.size() || m_blocks[index].first > row) && m_source) {
        // Reading a block changes what is held, not what the store shows.
        m_source(const_cast<ColumnStore&>(*this), row);
        index = blockIndexAt(row);
    }
    if (index >= m_blocks.size() || m_blocks[index].first > row)
        throw LedgerError(QStringLiteral("数据集的第 %1 行未能读入").arg(row + 1));
    return m_blocks[index];
}

ColumnStore::Cell ColumnStore::cell(int row, int column) const
{
    check(row, column);
    const Block& block = blockOf(row);
    const std::size_t at = block.at(row);
    return {block.cells[std::size_t(column)][at], block.types[std::size_t(column)][at]};
}

ColumnStore::Type ColumnStore::type(int row, int column) const
{
    return cell(row, column).type;
}

QVariant ColumnStore::value(int row, int column) const
{
    const Cell c = cell(row, column);
    switch (c.type) {
    case Integer:
        return qint64(c.bits);
    case Real:
        return doubleOf(c.bits);
    case Text:
        return m_columns[std::size_t(column)].pool.text(quint32(c.bits));
    default:
        return {};
    }
}

QString ColumnStore::displayText(int row, int column) const
{
    const Cell c = cell(row, column);
    switch (c.type) {
    case Integer:
        return QString::number(qint64(c.bits));
    case Real:
        return TextRules::formatNumber(doubleOf(c.bits));
    case Text:
        return m_columns[std::size_t(column)].pool.text(quint32(c.bits));
    default:
        return {};
    }
}

QString ColumnStore::text(int row, int column) const
{
    const Cell c = cell(row, column);
    return c.type == Text ? m_columns[std::size_t(column)].pool.text(quint32(c.bits)) : QString();
}

// Searches the held blocks and does not call the source, so in a partly read store -1 can also
// mean that the row is not loaded. A Real cell of equal value does not match.
int ColumnStore::findInteger(int column, qint64 value) const
{
    checkColumn(column);
    for (const Block& block : m_blocks) {
        const auto& cells = block.cells[std::size_t(column)];
        const auto& types = block.types[std::size_t(column)];
        for (int row = block.first; row < block.end(); ++row) {
            const std::size_t at = block.at(row);
            if (types[at] == Integer && qint64(cells[at]) == value)
                return row;
        }
    }
    return -1;
}

// Matches columns by name, unlike addBlock: unknown ones are skipped and those the statement lacks
// stay Null. The statement must stand on a row. Text cells refer to this store's pools, so the Row
// belongs to this store and to its present columns.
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
        readValue(raw, c, m_columns[t].pool, row.cells[t], row.types[t]);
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

// With blocks 0 to 99 and 200 to 299, row 100 goes to the end of the first and row 200 to the
// start of the second; row 150 fits neither and gives m_blocks.size().
std::size_t ColumnStore::blockTaking(int row) const
{
    // The block holding the row, else the one that ends just before it.
    const std::size_t index = blockIndexAt(row);
    if (index < m_blocks.size() && m_blocks[index].first <= row)
        return index;
    if (index > 0 && m_blocks[index - 1].end() == row)
        return index - 1;
    return m_blocks.size();
}

// Does the allocating before anything is changed. insertRow's inserts then find room, so running
// out of memory cannot leave columns of different lengths. A full block of 100 rows grows to 100 +
// 50 + 16 = 166 places.
void ColumnStore::makeRoomForRow(int row)
{
    const std::size_t taking = blockTaking(row);
    if (taking < m_blocks.size()) {
        // Grown by half at a time, as push_back would, never one row at a time.
        Block& block = m_blocks[taking];
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            auto& cells = block.cells[c];
            auto& types = block.types[c];
            if (cells.size() == cells.capacity())
                cells.reserve(cells.size() + cells.size() / 2 + 16);
            if (types.size() == types.capacity())
                types.reserve(types.size() + types.size() / 2 + 16);
        }
        return;
    }
    m_blocks.reserve(m_blocks.size() + 1);
    m_newBlock = Block();
    m_newBlock.cells.resize(m_columns.size());
    m_newBlock.types.resize(m_columns.size());
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        m_newBlock.cells[c].reserve(1);
        m_newBlock.types[c].reserve(1);
    }
}

void ColumnStore::shiftBlocksFrom(std::size_t index, int by)
{
    for (std::size_t b = index; b < m_blocks.size(); ++b)
        m_blocks[b].first += by;
}

void ColumnStore::insertRow(int row, const Row& values)
{
    if (row < 0 || row > m_rowCount)
        throw LedgerError(QStringLiteral("数据集中没有第 %1 行").arg(row + 1));
    checkRow(values);
    makeRoomForRow(row);
    std::size_t taking = blockTaking(row);
    if (taking == m_blocks.size()) {
        // Where no block is held the row starts one of its own.
        taking = blockIndexAt(row);
        // The new block is still empty, so its end equals row and the stored place below comes out
        // as 0.
        m_newBlock.first = row;
        m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(taking), std::move(m_newBlock));
        m_newBlock = Block();
    }
    Block& block = m_blocks[taking];
    // Shown row `row` of the grown block is stored at end - row.
    const auto stored = std::ptrdiff_t(block.end() - row);
    // In a block for rows 0 to 99, inserting at row 0 gives place 100, an append; at row 99 it
    // gives 1, and at row 100 it gives 0, the front.
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        block.cells[c].insert(block.cells[c].begin() + stored, values.cells[c]);
        block.types[c].insert(block.types[c].begin() + stored, values.types[c]);
    }
    shiftBlocksFrom(taking + 1, 1);
    ++m_rowCount;
}

void ColumnStore::setRow(int row, const Row& values)
{
    // A row that is not held is refused rather than fetched, so the caller has to have it loaded
    // first.
    if (row < 0 || row >= m_rowCount || !isHeld(row))
        throw LedgerError(QStringLiteral("数据集中没有第 %1 行").arg(row + 1));
    checkRow(values);
    Block& block = m_blocks[blockIndexAt(row)];
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        block.cells[c][block.at(row)] = values.cells[c];
        block.types[c][block.at(row)] = values.types[c];
    }
}

void ColumnStore::removeRow(int row)
{
    if (row < 0 || row >= m_rowCount)
        throw LedgerError(QStringLiteral("数据集中没有第 %1 行").arg(row + 1));
    // An unheld row can be removed as well: index then names the next block, and just the
    // numbering and the row count change.
    std::size_t index = blockIndexAt(row);
    if (index < m_blocks.size() && m_blocks[index].first <= row) {
        Block& block = m_blocks[index];
        const auto stored = std::ptrdiff_t(block.at(row));
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            block.cells[c].erase(block.cells[c].begin() + stored);
            block.types[c].erase(block.types[c].begin() + stored);
        }
        // Once an emptied block is erased, index already names the one after it. A block that
        // still has rows keeps its first, since its later rows move up, so the shift starts one
        // further on.
        if (block.size() == 0 && !m_columns.empty())
            m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(index));
        else
            ++index;
    }
    shiftBlocksFrom(index, -1);
    --m_rowCount;
}
