#pragma once

#include <QString>
#include <QVariantMap>

class ColumnStore;
class Ledger;
class Statement;

// Which rows of the table, and in which order: every row newest date first and
// the higher key first within a date (the journal), or the rows matching a
// condition oldest date first, the lower key first within a date (a query's
// result). The condition's named parameters come with it.
struct RowSelection
{
    QString condition;
    QVariantMap parameters;
    bool newestFirst = true;
};

// Reads a table's rows by their place in a selection's order, a block at a
// time, so a snapshot of a million entries shows its first rows, its last rows
// or any page between at once. Blocks continue from a neighbouring block's last
// row by date and key; a jump finds its starting row through the date index.
class OrderedRows final
{
public:
    OrderedRows(Ledger& ledger, const QString& table, const QString& dateColumn, const QString& keyColumn,
                RowSelection selection = {});

    // True when every date is text, so the order can be read by place; a table
    // that does not enforce its dates is read whole instead.
    bool canReadByPlace();
    // The selected rows: the table's kept count, or counted when none is kept
    // or a condition selects them.
    int count();
    // How many rows come before the row with this key; -1 when it is not selected.
    int placeOfKey(qint64 key);
    // How many selected rows come before a row with this date and key.
    int placeOf(const QString& date, qint64 key);
    // Where a row with this date and key goes among the shown rows of a snapshot
    // in this order: found among the held rows, or counted through the date index
    // while some rows are not read yet.
    int positionIn(const ColumnStore& store, const QString& date, qint64 key);
    // True when a row with this date and key may stay at shown row `row`: it still
    // falls between its neighbours, both held (a neighbour not read yet is not read).
    bool fitsAt(const ColumnStore& store, int row, const QString& date, qint64 key) const;
    // A ColumnStore::RowSource: reads the block that holds shown row `row`.
    void readBlockAt(ColumnStore& store, int row);

    // Rows read at a jump; a walk down the rows doubles each block up to kLongestBlock.
    static constexpr int kBlock = 128;
    static constexpr int kLongestBlock = 65536;

private:
    // Which side of a row with :d and :k a row falls in the shown order.
    enum class Side { Before, BeforeOrAt, After, AtOrAfter };
    QString where(const QString& keyset) const;
    QString sideOf(Side side) const;
    // The shown order, or its reverse.
    QString order(bool shownOrder) const;
    void bindSelection(Statement& statement) const;
    // `shownOrder`: the statement returns rows in the shown order (from shown row
    // `first` down), else in reverse (from `first` up).
    void readFrom(ColumnStore& store, int first, int limit, bool shownOrder, const QString& keyset,
                  const QString& date, qint64 key);
    // Date and key of shown row `place` (counted from the end when fromEnd).
    void keyAtPlace(int place, bool fromEnd, QString& date, qint64& key);
    // True when held row `row` comes before a row with this date and key.
    bool comesBefore(const ColumnStore& store, int row, const QString& date, qint64 key) const;

    Ledger& m_ledger;
    QString m_table;
    QString m_date;
    QString m_key;
    RowSelection m_selection;
};
