#pragma once

#include "ColumnStore.h"
#include "OrderedRows.h"

#include <functional>
#include <memory>
#include <QAbstractTableModel>
#include <QDate>
#include <QMap>
#include <QVariant>
#include <vector>

class Ledger;
class Statement;

// A query dataset: a statement with named parameters (":a"), opened into a
// compact snapshot of its rows (a ColumnStore), with a current row and the table
// model its grid shows. It only reads: the journal's writes go through
// JournalWriter, and the dataset is told to place or drop the written row. The
// statement of the kept order is not read at once: its row count is known at
// open, and its rows are read in blocks as they are reached.
class Dataset final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class State { Inactive, Browse };

    explicit Dataset(Ledger& ledger, QObject* parent = nullptr);
    // The connection its statements run on.
    Ledger& ledger() const { return m_ledger; }

    // Statement: close, replace the text, bind, open (or execute a command).
    void close();
    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }
    void setParameter(const QString& name, const QVariant& value);
    void open();
    void execute();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    void runQuery(const QString& sql, const QVariantMap& parameters = {});
    // Runs a statement over the base table that selects its rows matching
    // `condition` (with the named parameters) oldest date first, the lower key
    // first within a date: "select * from TABLE where CONDITION order by DATE,
    // KEY". Its rows are counted at open and read in blocks as they are reached,
    // as the kept order's are. The date column is the kept order's.
    void runSelection(const QString& sql, const QString& condition, const QVariantMap& parameters);
    // Opens `rowCount` rows that `source` reads in blocks as they are reached;
    // the statement (prepared, never stepped) gives the columns.
    void runInBlocks(const QString& sql, const QVariantMap& parameters, int rowCount,
                     ColumnStore::RowSource source);
    // True while some rows are not read yet.
    bool readsInBlocks() const { return m_store.isPartial(); }
    // A walk down every row lets go of the rows before `row` it has passed;
    // they are read again when reached. Rows read whole are kept.
    void releaseRowsBefore(int row) const { m_store.releaseBefore(row); }
    void runCommand(const QString& sql, const QVariantMap& parameters = {});

    // Rows and the current row (-1 when there is none).
    int recordCount() const { return m_store.rowCount(); }
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    void first();
    void next();
    // True after next() passed the last row (or with no rows); the current row stays the last one.
    bool atEnd() const { return m_current < 0 || m_pastEnd; }

    // Fields. A row or column that does not exist throws LedgerError.
    int fieldCount() const { return m_store.columnCount(); }
    QString fieldName(int column) const { return m_store.columnName(column); }
    // Case-insensitive; -1 for a name no column has.
    int fieldIndex(const QString& name) const { return m_store.columnIndex(name); }
    bool isNull(int row, int column) const { return m_store.isNull(row, column); }
    // The value as it stands; an invalid QVariant for null.
    QVariant value(int row, int column) const { return m_store.value(row, column); }
    // As the grid shows it: null is the empty text, numbers in the general form.
    QString displayText(int row, int column) const { return m_store.displayText(row, column); }
    // Current row, read as text: null gives the empty text.
    QString fieldText(const QString& name) const;
    // Current row, read as a value to be turned into something: null fails.
    QString fieldString(const QString& name) const;
    double fieldDouble(const QString& name) const;
    QDate fieldDate(const QString& name) const;
    qint64 fieldKey() const;

    // The table the rows come from, with its key column; the journal's own writes
    // (JournalWriter) are taken in through it. Once a write is committed,
    // placeWritten() and dropWritten() never report it as failed: when the
    // snapshot cannot take the row in, the statement is read again, and only when
    // that fails too they throw SnapshotError (not a LedgerError).
    void setBaseTable(const QString& table, const QString& keyColumn);
    // This statement orders its rows newest date first, highest key first within
    // a date ("order by DATE desc, KEY desc"); rows the program itself writes are
    // placed in that order in place, and its rows are read as they are reached.
    void setKeptOrder(const QString& sql, const QString& dateColumn);
    bool keepsOrder() const;
    // The base table's row change count (Ledger::rowChanges) when this dataset
    // last took in a write of its own.
    qint64 changesAfterOwnWrite() const { return m_changesAfterOwnWrite; }
    // The shown row of the row with this key, held or not yet read; -1 when
    // there is none. Asked before a modify: the row is found by its old date.
    int rowOfKey(qint64 key);
    // A row written (added or modified) with this key: read back and put in its
    // place in the kept order (or where it was, or at the end), the current row.
    // rowBefore is where it stood before the write, -1 for a new row.
    void placeWritten(qint64 key, int rowBefore);
    // The row with this key, shown at `row`, was deleted: it leaves the snapshot
    // and the row that takes its place is the current one.
    void dropWritten(qint64 key, int row);
    // Test seam: runs after each committed write, before the snapshot takes it in.
    void setBeforeSnapshotUpdate(std::function<void()> hook) { m_beforeSnapshotUpdate = std::move(hook); }

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void currentRowChanged(int row);

private:
    using Row = ColumnStore::Row;

    void bindParameters(Statement& statement) const;
    void insertRow(int row, const Row& values);
    void removeRow(int row);
    int findKey(qint64 key) const;
    bool readsByPlace();
    bool orderKeyOf(const Row& values, QString& date, qint64& key) const;
    void placeFromBase(qint64 key, int existingRow);
    void takeInWrite(const std::function<void()>& update, qint64 key, int fallbackRow);
    // Sets the current row and tells it even when it is the same number: after a
    // write it shows another entry.
    void announceCurrentRow(int row);
    void requireCurrent() const;
    void requireBase() const;
    void clearSnapshot();
    // Before a write is taken into a selection read by place: the rows not yet
    // read are read now, so the write finds every row where it stands.
    void holdAllRows();

    Ledger& m_ledger;
    QString m_sql;
    QVariantMap m_parameters;
    State m_state = State::Inactive;
    ColumnStore m_store;
    int m_current = -1;
    bool m_pastEnd = false;

    QString m_baseTable;
    QString m_keyColumn;
    QString m_orderSql;
    QString m_orderColumn;
    // The condition of a selection opened by runSelection(); empty otherwise.
    QString m_selectionCondition;
    bool m_selection = false;
    bool m_orderedRowsOfSelection = false;
    // The rows of runInBlocks(): their count and where their blocks come from.
    ColumnStore::RowSource m_blockSource;
    int m_blockRowCount = 0;
    qint64 m_changesAfterOwnWrite = 0;
    std::function<void()> m_beforeSnapshotUpdate;
    std::unique_ptr<OrderedRows> m_orderedRows;
};
