#pragma once

#include "TextPool.h"

#include <functional>
#include <QString>
#include <QVariant>
#include <vector>

class Statement;

// The rows of a snapshot, column by column: an 8-byte cell and a 1-byte type tag
// per value, the texts of each column pooled. The rows sit in blocks, each a run
// of consecutive shown rows. A full read is one block; a store told only its row
// count holds the blocks a row source has read so far and asks it for the block
// of any row not yet held. Within a block rows are stored last shown row first,
// so the journal's new entries (the newest dates, shown at the top) go to the end
// of each column. Every access by row and column is checked: a row or column that
// does not exist throws LedgerError.
class ColumnStore final
{
public:
    enum Type : quint8 { Null, Integer, Real, Text };
    // One row held outside the store until it is placed: a cell and a tag per column.
    struct Row
    {
        std::vector<quint64> cells;
        std::vector<Type> types;
    };
    // Reads the block that holds a shown row not yet held, through addBlock().
    using RowSource = std::function<void(ColumnStore& store, int row)>;

    int rowCount() const { return m_rowCount; }
    int columnCount() const { return int(m_columns.size()); }
    const QString& columnName(int column) const;
    // Case-insensitive; -1 for a name no column has.
    int columnIndex(const QString& name) const;

    // Empties the store, columns included; they keep their memory for the next read.
    void clear();
    // Replaces the content with every row of a prepared, bound statement. On a
    // failure the store is left empty and the error goes on.
    void read(Statement& statement);
    // Replaces the content with `rowCount` rows that are read as they are reached:
    // the columns are those of the prepared statement, which is not stepped.
    void readLater(const Statement& columns, int rowCount, RowSource source);
    // True while some rows are not held.
    bool isPartial() const;
    // Puts the statement's rows (at most `limit`) into the unheld run that holds
    // shown row `first` (`ascending`: the statement returns them from shown row
    // `first` upwards, else from `first` downwards). Rows the statement does not
    // give are held as empty rows, so the row asked for always exists afterwards.
    void addBlock(Statement& statement, int first, int limit, bool ascending);
    // The run of shown rows not held around an unheld row: [first, end).
    void unheldRun(int row, int& first, int& end) const;
    // Rows of the block that ends just before `row`; 0 when none does.
    int blockSizeBefore(int row) const;
    bool isHeld(int row) const;
    // Drops the held blocks that end before shown row `row`, when the store
    // reads its rows as they are reached (a full read is kept): a walk through
    // every row then holds only the rows around where it is. What the store
    // shows does not change; a dropped row is read again when reached.
    void releaseBefore(int row) const;

    Type type(int row, int column) const;
    bool isNull(int row, int column) const { return type(row, column) == Null; }
    // The value as stored; an invalid QVariant for null.
    QVariant value(int row, int column) const;
    // Null is the empty text, numbers in the general number form.
    QString displayText(int row, int column) const;
    // The text of a text cell; the empty text for any other cell.
    QString text(int row, int column) const;
    // The first held shown row whose cell in `column` is this integer; -1 when none is.
    int findInteger(int column, qint64 value) const;

    // Reads the statement's current row, its columns matched to the store's by
    // name; a column the statement lacks stays null. Texts go into the pools.
    void readRow(const Statement& statement, Row& row);
    QString text(const Row& row, int column) const;

    // Placing a row. makeRoomForRow(row) is the one step that may run out of
    // memory: after it, insertRow at that row, setRow and removeRow on a valid
    // row cannot fail, so a model's begin/end pair around them always closes. A
    // row or a Row of the wrong width throws LedgerError before anything changes.
    // A row inserted where no block is held starts a block of its own; one
    // removed where none is held only moves the blocks after it.
    void makeRoomForRow(int row);
    void insertRow(int row, const Row& values);
    // The row must be held.
    void setRow(int row, const Row& values);
    void removeRow(int row);

private:
    struct Column
    {
        QString name;
        TextPool pool;
    };
    struct Block
    {
        int first = 0;
        std::vector<std::vector<quint64>> cells; // per column: int64 bits, double bits or a text id
        std::vector<std::vector<Type>> types;
        int size() const { return cells.empty() ? 0 : int(cells.front().size()); }
        int end() const { return first + size(); }
        // Shown row `row` is stored at this place of each column.
        std::size_t at(int row) const { return std::size_t(end() - 1 - row); }
    };
    struct Cell
    {
        quint64 bits;
        Type type;
    };

    void check(int row, int column) const;
    void checkColumn(int column) const;
    void checkRow(const Row& values) const;
    // The block holding `row` (reading it through the row source when not held).
    const Block& blockOf(int row) const;
    // Index of the block holding `row`, or of the first block after it; m_blocks.size() when none.
    std::size_t blockIndexAt(int row) const;
    Cell cell(int row, int column) const;
    // The block that an insert at `row` goes into; m_blocks.size() for a new one.
    std::size_t blockTaking(int row) const;
    void shiftBlocksFrom(std::size_t index, int by);

    std::vector<Column> m_columns;
    std::vector<Block> m_blocks; // in shown order, never overlapping
    RowSource m_source;
    int m_rowCount = 0;
    int m_lastReadCount = 0;
    Block m_spare;    // the emptied block of the last full read, reused by the next
    Block m_newBlock; // made ready by makeRoomForRow for an insert where no block is held
};
