#include "Dataset.h"

#include "Ledger.h"
#include "LedgerError.h"
#include "Logging.h"
#include "SnapshotError.h"
#include "TextRules.h"

Dataset::Dataset(Ledger& ledger, QObject* parent) : QAbstractTableModel(parent), m_ledger(ledger) {}

void Dataset::clearSnapshot()
{
    m_store.clear();
    m_current = -1;
    m_pastEnd = false;
}

void Dataset::close()
{
    if (m_state == State::Inactive)
        return;
    beginResetModel();
    clearSnapshot();
    m_state = State::Inactive;
    endResetModel();
    // Sent after the reset has ended, so a listener that asks the model finds it already empty.
    emit currentRowChanged(-1);
}

void Dataset::setSql(const QString& sql)
{
    close();
    m_sql = sql;
    m_parameters.clear();
    m_selection = false;
    m_blockSource = nullptr;
}

void Dataset::setParameter(const QString& name, const QVariant& value)
{
    m_parameters.insert(name, value);
}

void Dataset::bindParameters(Statement& statement) const
{
    // A parameter without a value is a fault of the caller, not an empty match.
    for (int i = 1; i <= statement.parameterCount(); ++i) {
        // SQLite numbers parameters from 1. Only names the statement uses are looked up, so a
        // surplus value in the map does no harm.
        const QString name = statement.parameterName(i);
        const auto value = m_parameters.constFind(name);
        if (value == m_parameters.constEnd())
            throw LedgerError(QStringLiteral("参数 :%1 没有值").arg(name));
        statement.bind(i, *value);
    }
}

void Dataset::open()
{
    if (m_state != State::Inactive)
        return;
    // The old snapshot goes before the new one is read, so a million rows are
    // never held twice; the views see one model reset.
    beginResetModel();
    clearSnapshot();
    try {
        Statement statement(m_ledger, m_sql);
        bindParameters(statement);
        if (m_blockSource) {
            m_store.readLater(statement, m_blockRowCount, m_blockSource);
        } else if (readsByPlace()) {
            OrderedRows* rows = m_orderedRows.get();
            m_store.readLater(statement, rows->count(),
                              [rows](ColumnStore& store, int row) { rows->readBlockAt(store, row); });
        } else {
            m_store.read(statement);
        }
    } catch (...) {
        endResetModel();
        emit currentRowChanged(-1);
        throw;
    }
    m_state = State::Browse;
    m_current = m_store.rowCount() > 0 ? 0 : -1;
    m_pastEnd = false;
    endResetModel();
    emit currentRowChanged(m_current);
}

bool Dataset::readsByPlace()
{
    if (m_baseTable.isEmpty() || m_orderColumn.isEmpty() || (!m_selection && !keepsOrder()))
        return false;
    // A selection is read through an OrderedRows made for it at each open; the
    // kept order's is made once.
    if (m_selection || !m_orderedRows || m_orderedRowsOfSelection) {
        RowSelection rows;
        if (m_selection)
            rows = {m_selectionCondition, m_parameters, false};
        m_orderedRows =
            std::make_unique<OrderedRows>(m_ledger, m_baseTable, m_orderColumn, m_keyColumn, rows);
    }
    m_orderedRowsOfSelection = m_selection;
    return m_orderedRows->canReadByPlace();
}

void Dataset::holdAllRows()
{
    if (!m_selection || !m_store.isPartial())
        return;
    for (int row = 0; row < m_store.rowCount(); ++row) {
        if (!m_store.isHeld(row))
            m_store.type(row, 0);
    }
}

void Dataset::execute()
{
    close();
    Statement statement(m_ledger, m_sql);
    bindParameters(statement);
    // Stepping is what runs the statement; rows it returns are passed over.
    while (statement.step()) {
    }
}

void Dataset::runQuery(const QString& sql, const QVariantMap& parameters)
{
    // Closed and reopened within open()'s one model reset.
    m_state = State::Inactive;
    m_sql = sql;
    m_parameters = parameters;
    m_selection = false;
    m_blockSource = nullptr;
    open();
}

void Dataset::runSelection(const QString& sql, const QString& condition, const QVariantMap& parameters)
{
    m_state = State::Inactive;
    m_sql = sql;
    m_parameters = parameters;
    m_selection = true;
    m_selectionCondition = condition;
    m_blockSource = nullptr;
    open();
}

void Dataset::runInBlocks(const QString& sql, const QVariantMap& parameters, int rowCount,
                          ColumnStore::RowSource source)
{
    m_state = State::Inactive;
    m_sql = sql;
    m_parameters = parameters;
    m_selection = false;
    m_blockSource = std::move(source);
    m_blockRowCount = rowCount;
    open();
}

void Dataset::runCommand(const QString& sql, const QVariantMap& parameters)
{
    close();
    setSql(sql);
    // Assigned after setSql(), which empties the parameters.
    m_parameters = parameters;
    execute();
}

void Dataset::setCurrentRow(int row)
{
    m_pastEnd = false;
    const int count = m_store.rowCount();
    // With five rows, 9 becomes 4 and -3 becomes 0; with none the result is -1.
    row = count == 0 ? -1 : qBound(0, row, count - 1);
    // No signal goes out for an unchanged number. Code that has put another record at the same
    // number sets m_current to -2 first to force one.
    if (row == m_current)
        return;
    m_current = row;
    emit currentRowChanged(row);
}

void Dataset::first()
{
    setCurrentRow(0);
}

void Dataset::next()
{
    // Moving past the last row marks the end of a walk and keeps the last row current.
    if (m_current < 0)
        return;
    // With three rows, the first two calls from row 0 reach rows 1 and 2; the third sets m_pastEnd
    // and leaves row 2 current. setCurrentRow() clears the mark.
    if (m_current + 1 < m_store.rowCount())
        setCurrentRow(m_current + 1);
    else
        m_pastEnd = true;
}

void Dataset::requireCurrent() const
{
    if (m_state == State::Inactive)
        throw LedgerError(QStringLiteral("数据集未打开"));
    if (m_current < 0 || m_current >= m_store.rowCount())
        throw LedgerError(QStringLiteral("数据集中没有当前记录"));
}

QString Dataset::fieldText(const QString& name) const
{
    requireCurrent();
    const int column = fieldIndex(name);
    if (column < 0)
        throw LedgerError(QStringLiteral("字段“%1”不存在").arg(name));
    return displayText(m_current, column);
}

// Unlike fieldText(), which gives an empty text for null, this throws, so fieldDouble() and
// fieldDate() never take a missing value for a number or a date.
QString Dataset::fieldString(const QString& name) const
{
    requireCurrent();
    const int column = fieldIndex(name);
    if (column < 0)
        throw LedgerError(QStringLiteral("字段“%1”不存在").arg(name));
    if (isNull(m_current, column))
        throw LedgerError(QStringLiteral("字段“%1”的值为空").arg(name));
    return displayText(m_current, column);
}

double Dataset::fieldDouble(const QString& name) const
{
    const QString text = fieldString(name);
    const QVariant v = value(m_current, fieldIndex(name));
    // A numeric cell is taken as stored, so the result does not depend on how the number is
    // formatted for display; only text is parsed.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
        return v.toDouble();
    const auto number = TextRules::parseDecimal(TextRules::trimmed(text), true);
    if (!number)
        throw LedgerError(QStringLiteral("“%1”不是有效的数值").arg(text));
    return *number;
}

QDate Dataset::fieldDate(const QString& name) const
{
    const QString text = fieldString(name);
    const QDate date = TextRules::parseDate(text);
    if (!date.isValid())
        throw LedgerError(QStringLiteral("“%1”不是有效的日期").arg(text));
    return date;
}

qint64 Dataset::fieldKey() const
{
    requireBase();
    requireCurrent();
    // The key column must be among the shown columns, or the row can be neither edited nor deleted
    // from here.
    const int column = fieldIndex(m_keyColumn);
    if (column < 0 || isNull(m_current, column))
        throw LedgerError(QStringLiteral("当前记录没有编号"));
    return value(m_current, column).toLongLong();
}

void Dataset::setBaseTable(const QString& table, const QString& keyColumn)
{
    m_baseTable = table;
    m_keyColumn = keyColumn;
    m_orderedRows.reset();
}

void Dataset::setKeptOrder(const QString& sql, const QString& dateColumn)
{
    m_orderSql = sql;
    m_orderColumn = dateColumn;
    m_orderedRows.reset();
}

bool Dataset::keepsOrder() const
{
    // The SQL must match to the letter. Any other query on the same table is read whole, and its
    // new rows go to the end.
    return !m_orderSql.isEmpty() && m_sql == m_orderSql;
}

void Dataset::requireBase() const
{
    if (m_baseTable.isEmpty())
        throw LedgerError(QStringLiteral("数据集没有来源表"));
}

int Dataset::findKey(qint64 key) const
{
    const int column = fieldIndex(m_keyColumn);
    return column < 0 ? -1 : m_store.findInteger(column, key);
}

int Dataset::rowOfKey(qint64 key)
{
    holdAllRows();
    const int held = findKey(key);
    if (held >= 0 || !m_orderedRows || !m_store.isPartial() || !keepsOrder())
        return held;
    const int row = m_orderedRows->placeOfKey(key);
    return row >= 0 && row < m_store.rowCount() ? row : -1;
}

// A written row's date and key, by which OrderedRows finds its place.
bool Dataset::orderKeyOf(const Row& values, QString& date, qint64& key) const
{
    const int dateColumn = fieldIndex(m_orderColumn);
    const int keyColumn = fieldIndex(m_keyColumn);
    if (dateColumn < 0 || keyColumn < 0 || !m_orderedRows)
        return false;
    date = m_store.text(values, dateColumn);
    key = qint64(values.cells[std::size_t(keyColumn)]);
    return true;
}

void Dataset::insertRow(int row, const Row& values)
{
    // Memory is found before the views hear of the new row, so their
    // begin/end pair always closes.
    m_store.makeRoomForRow(row);
    beginInsertRows({}, row, row);
    m_store.insertRow(row, values);
    endInsertRows();
}

void Dataset::removeRow(int row)
{
    beginRemoveRows({}, row, row);
    m_store.removeRow(row);
    endRemoveRows();
}

// Reads the written row back from the base table and puts it into the snapshot:
// in date order for the journal, else where it was or at the end.
void Dataset::placeFromBase(qint64 key, int existingRow)
{
    Statement select(m_ledger, QStringLiteral("SELECT * FROM %1 WHERE %2=?")
                                   .arg(Ledger::quoted(m_baseTable), Ledger::quoted(m_keyColumn)));
    select.bind(1, key);
    if (!select.step()) {
        if (existingRow >= 0)
            removeRow(existingRow);
        setCurrentRow(m_current);
        return;
    }
    Row values;
    m_store.readRow(select, values);
    const int keyColumn = fieldIndex(m_keyColumn);
    if (keyColumn >= 0 && values.types[std::size_t(keyColumn)] != ColumnStore::Integer) {
        values.cells[std::size_t(keyColumn)] = quint64(key);
        values.types[std::size_t(keyColumn)] = ColumnStore::Integer;
    }

    QString date;
    qint64 written = 0;
    const bool ordered = keepsOrder() && orderKeyOf(values, date, written);
    // A changed row whose date still falls between its neighbours keeps its place.
    if (existingRow >= 0 && m_store.isHeld(existingRow) &&
        (!keepsOrder() || (ordered && m_orderedRows->fitsAt(m_store, existingRow, date, written)))) {
        m_store.setRow(existingRow, values);
        emit dataChanged(index(existingRow, 0), index(existingRow, columnCount() - 1));
        announceCurrentRow(existingRow);
        return;
    }
    if (existingRow >= 0)
        removeRow(existingRow);
    const int row = ordered ? m_orderedRows->positionIn(m_store, date, written) : m_store.rowCount();
    insertRow(row, values);
    announceCurrentRow(row);
}

void Dataset::placeWritten(qint64 key, int rowBefore)
{
    requireBase();
    m_changesAfterOwnWrite = m_ledger.rowChanges(m_baseTable);
    // From here on the row is stored: nothing may report the write as failed.
    takeInWrite(
        [this, key, rowBefore] {
            // A selection keeps a written row where it was, or takes a new one at
            // its end, as a full read does; its later rows could not be found by
            // their neighbours after that.
            holdAllRows();
            placeFromBase(key, rowBefore);
        },
        key, rowBefore);
}

void Dataset::dropWritten(qint64 key, int row)
{
    requireBase();
    m_changesAfterOwnWrite = m_ledger.rowChanges(m_baseTable);
    // The row is gone from the file: nothing may report the delete as failed.
    takeInWrite(
        [this, row] {
            if (row >= 0 && row < m_store.rowCount())
                removeRow(row);
            announceCurrentRow(row);
        },
        key, row);
}

void Dataset::announceCurrentRow(int row)
{
    m_pastEnd = false;
    const int count = m_store.rowCount();
    m_current = count == 0 ? -1 : qBound(0, row, count - 1);
    emit currentRowChanged(m_current);
}

// Takes a committed write into the snapshot. Should that fail (the read-back
// finds the file busy, memory runs out), the statement is read again whole; the
// current row is then the written row, or `fallbackRow` when it is not shown.
void Dataset::takeInWrite(const std::function<void()>& update, qint64 key, int fallbackRow)
{
    try {
        if (m_beforeSnapshotUpdate)
            m_beforeSnapshotUpdate();
        update();
        return;
    } catch (const std::exception& error) {
        qCWarning(zbData) << "written row not taken into the snapshot, reading the statement again:"
                          << error.what();
    } catch (...) {
        qCWarning(zbData) << "written row not taken into the snapshot, reading the statement again";
    }
    try {
        m_state = State::Inactive;
        open();
    } catch (const LedgerError& e) {
        throw SnapshotError(e.text());
    } catch (const std::exception& e) {
        throw SnapshotError(QString::fromUtf8(e.what()));
    } catch (...) {
        throw SnapshotError(QStringLiteral("未知错误"));
    }
    const int row = rowOfKey(key);
    announceCurrentRow(row >= 0 ? row : fallbackRow);
}

int Dataset::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gets 0, as Qt's model contract asks.
    return parent.isValid() ? 0 : m_store.rowCount();
}

int Dataset::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_store.columnCount();
}

QVariant Dataset::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_store.rowCount() || index.column() >= m_store.columnCount())
        return {};
    // A block that cannot be read now (the file busy) shows empty cells; the
    // next paint asks again. Nothing may throw into the view.
    try {
        if (role == Qt::DisplayRole)
            return displayText(index.row(), index.column());
        if (role == Qt::TextAlignmentRole) {
            // Numbers stand right-aligned, as a ledger's amounts do.
            const ColumnStore::Type type = m_store.type(index.row(), index.column());
            if (type == ColumnStore::Integer || type == ColumnStore::Real)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    } catch (const std::exception& error) {
        qCWarning(zbData) << "journal block not read for painting, asked again at the next paint:"
                          << error.what();
    } catch (...) {
    }
    return {};
}

QVariant Dataset::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_store.columnCount() ? QVariant(m_store.columnName(section))
                                                               : QVariant();
    // Row headers count from 1, as the row numbers in the store's error messages do.
    return section + 1;
}
