#pragma once

#include "TextPool.h"

#include <QString>
#include <QVariant>
#include <vector>

class Statement;

// The rows of a snapshot, column by column: an 8-byte cell and a 1-byte type tag
// per value, the texts of each column pooled. Rows are stored last shown row
// first, so the journal's new entries (the newest dates, shown at the top) go to
// the end of each column. Every access by row and column is checked: a row or
// column that does not exist throws LedgerError.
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

    Type type(int row, int column) const;
    bool isNull(int row, int column) const { return type(row, column) == Null; }
    // The value as stored; an invalid QVariant for null.
    QVariant value(int row, int column) const;
    // Null is the empty text, numbers in the general number form.
    QString displayText(int row, int column) const;
    // The text of a text cell; the empty text for any other cell.
    QString text(int row, int column) const;
    // The first shown row whose cell in `column` is this integer; -1 when none is.
    int findInteger(int column, qint64 value) const;

    // Reads the statement's current row, its columns matched to the store's by
    // name; a column the statement lacks stays null. Texts go into the pools.
    void readRow(const Statement& statement, Row& row);
    QString text(const Row& row, int column) const;

    // Placing a row. makeRoomForRow() is the one step that may run out of
    // memory: after it, insertRow, setRow and removeRow on a valid row cannot
    // fail, so a model's begin/end pair around them always closes. A row or a
    // Row of the wrong width throws LedgerError before anything changes.
    void makeRoomForRow();
    void insertRow(int row, const Row& values);
    void setRow(int row, const Row& values);
    void removeRow(int row);

private:
    struct Column
    {
        QString name;
        std::vector<quint64> cells; // int64 bits, double bits or a text id
        std::vector<Type> types;
        TextPool pool;
    };

    void check(int row, int column) const;
    void checkColumn(int column) const;
    // Shown row `row` is stored at this place of each column.
    std::size_t at(int row) const { return std::size_t(m_rowCount - 1 - row); }

    std::vector<Column> m_columns;
    std::vector<Column> m_spare; // emptied columns of the last content, reused by the next read
    int m_rowCount = 0;
    int m_lastReadCount = 0;
};
