#include "Dataset.h"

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

QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

} // namespace

Dataset::Dataset(Ledger& ledger, QObject* parent) : QAbstractTableModel(parent), m_ledger(ledger) {}

void Dataset::clearSnapshot()
{
    // The emptied columns keep their capacity for the next read: a reload then
    // writes into memory it already has instead of faulting in fresh pages.
    for (Column& column : m_columns) {
        column.cells.clear();
        column.types.clear();
        column.pool.clear();
    }
    m_spare = std::move(m_columns);
    m_columns.clear();
    m_rowCount = 0;
    m_current = -1;
    m_pastEnd = false;
    m_pending.clear();
}

void Dataset::close()
{
    if (m_state == State::Inactive)
        return;
    beginResetModel();
    clearSnapshot();
    m_state = State::Inactive;
    endResetModel();
    emit currentRowChanged(-1);
}

void Dataset::setSql(const QString& sql)
{
    close();
    m_sql = sql;
    m_parameters.clear();
}

void Dataset::setParameter(const QString& name, const QVariant& value)
{
    m_parameters.insert(name, value);
}

void Dataset::bindParameters(Statement& statement) const
{
    // A parameter without a value is a fault of the caller, not an empty match.
    for (int i = 1; i <= statement.parameterCount(); ++i) {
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
        readSnapshot();
    } catch (...) {
        endResetModel();
        emit currentRowChanged(-1);
        throw;
    }
    m_state = State::Browse;
    endResetModel();
    emit currentRowChanged(m_current);
}

void Dataset::readSnapshot()
{
    Statement statement(m_ledger, m_sql);
    bindParameters(statement);
    const int count = statement.columnCount();
    std::vector<Column> columns = std::move(m_spare);
    m_spare.clear();
    columns.resize(std::size_t(count > 0 ? count : 0));
    // A reopened statement usually returns about as many rows as before.
    const std::size_t expected = std::size_t(m_lastRowCount) + std::size_t(m_lastRowCount) / 16 + 16;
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
    // Stored last row first: the journal's new entries (the newest dates, shown
    // at the top) then go to the end of each column, not to its front.
    for (Column& column : columns) {
        std::reverse(column.cells.begin(), column.cells.end());
        std::reverse(column.types.begin(), column.types.end());
    }
    m_columns = std::move(columns);
    m_rowCount = rows;
    m_lastRowCount = rows;
    m_current = rows > 0 ? 0 : -1;
    m_pastEnd = false;
}

void Dataset::execute()
{
    close();
    Statement statement(m_ledger, m_sql);
    bindParameters(statement);
    while (statement.step()) {
    }
}

void Dataset::runQuery(const QString& sql, const QVariantMap& parameters)
{
    // Closed and reopened within open()'s one model reset.
    m_state = State::Inactive;
    m_sql = sql;
    m_parameters = parameters;
    open();
}

void Dataset::runCommand(const QString& sql, const QVariantMap& parameters)
{
    close();
    setSql(sql);
    m_parameters = parameters;
    execute();
}

void Dataset::setCurrentRow(int row)
{
    m_pastEnd = false;
    if (m_rowCount == 0)
        row = -1;
    else
        row = qBound(0, row, m_rowCount - 1);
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
    if (m_current + 1 < m_rowCount)
        setCurrentRow(m_current + 1);
    else
        m_pastEnd = true;
}

int Dataset::fieldIndex(const QString& name) const
{
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(c);
    }
    return -1;
}

bool Dataset::isNull(int row, int column) const
{
    return m_columns[std::size_t(column)].types[at(row)] == Null;
}

QVariant Dataset::value(int row, int column) const
{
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

QString Dataset::displayText(int row, int column) const
{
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

void Dataset::requireCurrent() const
{
    if (m_state == State::Inactive)
        throw LedgerError(QStringLiteral("数据集未打开"));
    if (m_current < 0 || m_current >= m_rowCount)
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
    const int column = fieldIndex(m_keyColumn);
    if (column < 0 || isNull(m_current, column))
        throw LedgerError(QStringLiteral("当前记录没有编号"));
    return value(m_current, column).toLongLong();
}

void Dataset::setBaseTable(const QString& table, const QString& keyColumn)
{
    m_baseTable = table;
    m_keyColumn = keyColumn;
    m_declTypes.clear();
}

void Dataset::setKeptOrder(const QString& sql, const QString& dateColumn)
{
    m_orderSql = sql;
    m_orderColumn = dateColumn;
}

bool Dataset::keepsOrder() const
{
    return !m_orderSql.isEmpty() && m_sql == m_orderSql;
}

void Dataset::requireBase() const
{
    if (m_baseTable.isEmpty())
        throw LedgerError(QStringLiteral("数据集不可修改"));
}

void Dataset::append()
{
    requireBase();
    if (m_state == State::Inactive)
        throw LedgerError(QStringLiteral("数据集未打开"));
    m_pending.clear();
    m_state = State::Insert;
}

void Dataset::edit()
{
    editKey(fieldKey());
}

void Dataset::editKey(qint64 key)
{
    requireBase();
    if (m_state == State::Inactive)
        throw LedgerError(QStringLiteral("数据集未打开"));
    m_pending.clear();
    m_editKey = key;
    m_state = State::Edit;
}

QString Dataset::columnDeclType(const QString& column) const
{
    if (m_declTypes.isEmpty()) {
        Statement info(m_ledger, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(m_baseTable)));
        while (info.step())
            m_declTypes.insert(info.columnText(1), info.columnText(2).toUpper());
    }
    if (!m_declTypes.contains(column))
        throw LedgerError(QStringLiteral("字段“%1”不存在").arg(column));
    return m_declTypes.value(column);
}

QVariant Dataset::convert(int column, const QString& text) const
{
    const QString type = columnDeclType(m_columns[std::size_t(column)].name);
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
        type.contains(QLatin1String("DOUB"))) {
        const auto number = TextRules::parseDecimal(text, true);
        if (!number)
            throw LedgerError(QStringLiteral("“%1”不是有效的数值").arg(text));
        return *number;
    }
    if (type.contains(QLatin1String("INT"))) {
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        if (!ok)
            throw LedgerError(QStringLiteral("“%1”不是有效的整数").arg(text));
        return number;
    }
    return text;
}

void Dataset::setFieldText(const QString& name, const QString& text)
{
    if (m_state != State::Insert && m_state != State::Edit)
        throw LedgerError(QStringLiteral("数据集不在编辑状态"));
    const int column = fieldIndex(name);
    if (column < 0)
        throw LedgerError(QStringLiteral("字段“%1”不存在").arg(name));
    const QVariant converted = convert(column, text);
    for (Pending& pending : m_pending) {
        if (pending.column == column) {
            pending.value = converted;
            return;
        }
    }
    m_pending.push_back({column, converted});
}

void Dataset::cancel()
{
    if (m_state == State::Insert || m_state == State::Edit)
        m_state = State::Browse;
    m_pending.clear();
}

void Dataset::post()
{
    if (m_state != State::Insert && m_state != State::Edit)
        return;
    QStringList names;
    for (const Pending& pending : m_pending)
        names << quoted(m_columns[std::size_t(pending.column)].name);
    qint64 key = 0;
    if (m_state == State::Insert) {
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        const QString sql =
            names.isEmpty()
                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_baseTable))
                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoted(m_baseTable), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        Statement insert(m_ledger, sql);
        for (std::size_t i = 0; i < m_pending.size(); ++i)
            insert.bind(int(i) + 1, m_pending[i].value);
        insert.step();
        key = m_ledger.lastInsertRowId();
        m_changesAfterOwnWrite = m_ledger.totalChanges();
    } else {
        key = m_editKey;
        if (!names.isEmpty()) {
            QStringList sets;
            for (const QString& n : names)
                sets << n + QStringLiteral("=?");
            Statement update(m_ledger,
                             QStringLiteral("UPDATE %1 SET %2 WHERE %3=?")
                                 .arg(quoted(m_baseTable), sets.join(QLatin1Char(',')), quoted(m_keyColumn)));
            for (std::size_t i = 0; i < m_pending.size(); ++i)
                update.bind(int(i) + 1, m_pending[i].value);
            update.bind(int(m_pending.size()) + 1, key);
            update.step();
            if (m_ledger.changes() == 0)
                throw LedgerError(QStringLiteral("要修改的记录已不存在"));
            m_changesAfterOwnWrite = m_ledger.totalChanges();
        }
    }
    const bool inserting = m_state == State::Insert;
    m_state = State::Browse;
    m_pending.clear();
    placeFromBase(key, inserting ? -1 : findKey(key));
}

int Dataset::findKey(qint64 key) const
{
    const int column = fieldIndex(m_keyColumn);
    if (column < 0)
        return -1;
    const Column& col = m_columns[std::size_t(column)];
    for (int row = 0; row < m_rowCount; ++row) {
        if (col.types[at(row)] == Integer && qint64(col.cells[at(row)]) == key)
            return row;
    }
    return -1;
}

void Dataset::readRow(const Statement& statement, std::vector<int>& map, std::vector<quint64>& cells,
                      std::vector<Type>& types)
{
    sqlite3_stmt* raw = statement.handle();
    cells.assign(m_columns.size(), 0);
    types.assign(m_columns.size(), Null);
    for (int c = 0; c < statement.columnCount(); ++c) {
        const int target = map[std::size_t(c)];
        if (target < 0)
            continue;
        Column& column = m_columns[std::size_t(target)];
        switch (sqlite3_column_type(raw, c)) {
        case SQLITE_INTEGER:
            cells[std::size_t(target)] = quint64(sqlite3_column_int64(raw, c));
            types[std::size_t(target)] = Integer;
            break;
        case SQLITE_FLOAT:
            cells[std::size_t(target)] = bitsOf(sqlite3_column_double(raw, c));
            types[std::size_t(target)] = Real;
            break;
        case SQLITE_NULL:
            break;
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
            cells[std::size_t(target)] = column.pool.intern(text, sqlite3_column_bytes(raw, c));
            types[std::size_t(target)] = Text;
        }
        }
    }
}

// Newest date first, and within a date the higher key first: the order in which
// the engine walks the date index backwards. True when shown row `row` comes
// before a row with the given date and key.
bool Dataset::comesBefore(int row, const OrderKey& order) const
{
    const Column& dates = m_columns[std::size_t(order.dateColumn)];
    const Column& keys = m_columns[std::size_t(order.keyColumn)];
    const QString rowDate =
        dates.types[at(row)] == Text ? dates.pool.text(quint32(dates.cells[at(row)])) : QString();
    const int cmp = QString::compare(rowDate, order.date);
    return cmp > 0 || (cmp == 0 && qint64(keys.cells[at(row)]) > order.key);
}

bool Dataset::orderKeyOf(const std::vector<quint64>& cells, const std::vector<Type>& types,
                         OrderKey& order) const
{
    order.dateColumn = fieldIndex(m_orderColumn);
    order.keyColumn = fieldIndex(m_keyColumn);
    if (order.dateColumn < 0 || order.keyColumn < 0)
        return false;
    const auto date = std::size_t(order.dateColumn);
    order.date = types[date] == Text ? m_columns[date].pool.text(quint32(cells[date])) : QString();
    order.key = qint64(cells[std::size_t(order.keyColumn)]);
    return true;
}

int Dataset::orderedPosition(const std::vector<quint64>& cells, const std::vector<Type>& types) const
{
    OrderKey order;
    if (!orderKeyOf(cells, types, order))
        return m_rowCount;
    int lo = 0;
    int hi = m_rowCount;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (comesBefore(mid, order))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// A changed row whose date still falls between its neighbours keeps its place.
bool Dataset::staysInOrderAt(int row, const std::vector<quint64>& cells, const std::vector<Type>& types) const
{
    OrderKey order;
    if (!orderKeyOf(cells, types, order))
        return false;
    const bool afterPrevious = row == 0 || comesBefore(row - 1, order);
    const bool beforeNext = row + 1 >= m_rowCount || !comesBefore(row + 1, order);
    return afterPrevious && beforeNext;
}

void Dataset::insertRow(int row, const std::vector<quint64>& cells, const std::vector<Type>& types)
{
    beginInsertRows({}, row, row);
    // Shown row `row` of the grown snapshot is stored at m_rowCount - row.
    const std::size_t stored = std::size_t(m_rowCount - row);
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        m_columns[c].cells.insert(m_columns[c].cells.begin() + std::ptrdiff_t(stored), cells[c]);
        m_columns[c].types.insert(m_columns[c].types.begin() + std::ptrdiff_t(stored), types[c]);
    }
    ++m_rowCount;
    endInsertRows();
}

void Dataset::removeRow(int row)
{
    beginRemoveRows({}, row, row);
    const auto stored = std::ptrdiff_t(at(row));
    for (Column& column : m_columns) {
        column.cells.erase(column.cells.begin() + stored);
        column.types.erase(column.types.begin() + stored);
    }
    --m_rowCount;
    endRemoveRows();
}

// Reads the written row back from the base table and puts it into the snapshot:
// in date order for the journal, else where it was or at the end.
void Dataset::placeFromBase(qint64 key, int existingRow)
{
    Statement select(
        m_ledger,
        QStringLiteral("SELECT * FROM %1 WHERE %2=?").arg(quoted(m_baseTable), quoted(m_keyColumn)));
    select.bind(1, key);
    if (!select.step()) {
        if (existingRow >= 0)
            removeRow(existingRow);
        setCurrentRow(m_current);
        return;
    }
    std::vector<int> map;
    for (int c = 0; c < select.columnCount(); ++c)
        map.push_back(fieldIndex(select.columnName(c)));
    std::vector<quint64> cells;
    std::vector<Type> types;
    readRow(select, map, cells, types);
    const int keyColumn = fieldIndex(m_keyColumn);
    if (keyColumn >= 0 && types[std::size_t(keyColumn)] != Integer) {
        cells[std::size_t(keyColumn)] = quint64(key);
        types[std::size_t(keyColumn)] = Integer;
    }

    if (existingRow >= 0 && (!keepsOrder() || staysInOrderAt(existingRow, cells, types))) {
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            m_columns[c].cells[at(existingRow)] = cells[c];
            m_columns[c].types[at(existingRow)] = types[c];
        }
        emit dataChanged(index(existingRow, 0), index(existingRow, columnCount() - 1));
        m_current = -2;
        setCurrentRow(existingRow);
        return;
    }
    if (existingRow >= 0)
        removeRow(existingRow);
    const int row = keepsOrder() ? orderedPosition(cells, types) : m_rowCount;
    insertRow(row, cells, types);
    m_current = -2;
    setCurrentRow(row);
}

void Dataset::deleteCurrent()
{
    requireBase();
    requireCurrent();
    const qint64 key = fieldKey();
    Statement remove(
        m_ledger, QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(quoted(m_baseTable), quoted(m_keyColumn)));
    remove.bind(1, key);
    remove.step();
    m_changesAfterOwnWrite = m_ledger.totalChanges();
    const int row = m_current;
    removeRow(row);
    m_current = -2;
    setCurrentRow(row < m_rowCount ? row : m_rowCount - 1);
}

int Dataset::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int Dataset::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant Dataset::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rowCount || index.column() >= int(m_columns.size()))
        return {};
    if (role == Qt::DisplayRole)
        return displayText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) {
        // Numbers stand right-aligned, as a ledger's amounts do.
        const Type type = m_columns[std::size_t(index.column())].types[at(index.row())];
        if (type == Integer || type == Real)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant Dataset::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < int(m_columns.size())
                   ? QVariant(m_columns[std::size_t(section)].name)
                   : QVariant();
    return section + 1;
}
