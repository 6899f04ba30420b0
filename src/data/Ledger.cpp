#include "Ledger.h"

#include "ExactSum.h"
#include "LedgerError.h"
#include "LedgerNames.h"

#include <QFile>
#include <QFileInfo>
#include <sqlcipher/sqlite3.h>

namespace {
constexpr int kBusyTimeoutMs = 5000;
constexpr qint64 kPageSize = 4096;
// Per connection. The journal, its indexes and the kept totals are read in
// ranges or scanned whole: at a million entries a cache four times this size
// held 23 MB more and saved at most a few milliseconds in any timed action.
constexpr int kCacheKiB = 8 * 1024;
} // namespace

Statement::Statement(Ledger& ledger, const QString& sql) : m_ledger(ledger)
{
    const QByteArray utf8 = sql.toUtf8();
    // The tail pointer is null, so only the first statement of the text is compiled. On failure
    // the engine leaves m_stmt null, so throwing from the constructor leaks nothing.
    if (sqlite3_prepare_v2(ledger.handle(), utf8.constData(), int(utf8.size()), &m_stmt, nullptr) !=
        SQLITE_OK)
        ledger.fail();
    // The engine reports success with a null statement for a text that is blank or only a comment.
    if (!m_stmt)
        throw LedgerError(QStringLiteral("空语句"));
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

QString Statement::parameterName(int index) const
{
    const char* name = sqlite3_bind_parameter_name(m_stmt, index);
    return name ? QString::fromUtf8(name + 1) : QString();
}

void Statement::bind(int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    // A variant holding a null QString is not itself null: it takes the text branch and is stored
    // as an empty text, not as NULL.
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        default: {
            const QByteArray text = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes the engine copy the bytes, since the local array is gone
            // before the statement is stepped.
            rc = sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
    }
    // Binding fails for an index out of range, and also on a statement that has been stepped but
    // not yet reset.
    if (rc != SQLITE_OK)
        m_ledger.fail();
}

void Statement::bind(const QString& name, const QVariant& value)
{
    const QByteArray key = ':' + name.toUtf8();
    const int index = sqlite3_bind_parameter_index(m_stmt, key.constData());
    if (index == 0)
        throw LedgerError(QStringLiteral("参数 %1 不存在").arg(name));
    bind(index, value);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Resetting ends the failed run so the statement can be used again; the connection's error
    // text survives it for fail().
    sqlite3_reset(m_stmt);
    m_ledger.fail();
}

void Statement::reset()
{
    // Bound values survive a reset, so a loop need only rebind what changes. The returned code
    // repeats an error that step() has already thrown.
    sqlite3_reset(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

int Statement::columnType(int column) const
{
    return sqlite3_column_type(m_stmt, column);
}

qint64 Statement::columnInt(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::columnDouble(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::columnText(int column) const
{
    // Fetch the text before its length: this call may convert the value to UTF-16, and the byte
    // count must describe the converted form. Two characters of 编号 give 4 bytes, hence 2 units.
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(m_stmt, column));
    const int bytes = sqlite3_column_bytes16(m_stmt, column);
    return text ? QString::fromUtf16(text, bytes / 2) : QString();
}

QByteArray Statement::columnUtf8(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    return QByteArray(text, bytes);
}

QVariant Statement::columnValue(int column) const
{
    // The type is read before any text conversion, after which the engine no longer defines it.
    // Blobs fall to the text case.
    switch (columnType(column)) {
    case SQLITE_INTEGER:
        return columnInt(column);
    case SQLITE_FLOAT:
        return columnDouble(column);
    case SQLITE_NULL:
        return QVariant();
    default:
        return columnText(column);
    }
}

std::unique_ptr<Ledger> Ledger::open(const QString& path, const QByteArray& key)
{
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    // One GUI thread uses the connection: no mutex needed.
    const int rc =
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<Ledger> ledger(new Ledger(db));
    if (rc != SQLITE_OK) {
        if (!db)
            throw LedgerError(QString::fromUtf8(sqlite3_errstr(rc)), LedgerError::Kind::Engine, rc & 0xff);
        ledger->fail();
    }
    prepareConnection(db, key);
    // SQLCipher reports a wrong key only at the first read: read the schema and
    // every table now, so any of these faults surfaces here with the engine's text.
    ledger->exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    for (const QString& table : {LedgerNames::kJournal, LedgerNames::kPasswords, LedgerNames::kOpening}) {
        Statement probe(*ledger, QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(table));
        probe.step();
    }
    // A file cut off inside a page reads as zeros there only once that page is
    // reached, perhaps by a write. Checked after the first read, which has
    // rolled back a hot journal and so given the file its whole size again.
    if (QFileInfo(path).size() % kPageSize != 0)
        throw LedgerError(QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT)), LedgerError::Kind::Engine,
                          SQLITE_CORRUPT);
    return ledger;
}

void Ledger::prepareConnection(sqlite3* db, const QByteArray& key)
{
    if (key.isEmpty())
        throw LedgerError(QStringLiteral("未设置数据库密钥"));
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK)
        throw LedgerError(QString::fromUtf8(sqlite3_errmsg(db)), LedgerError::Kind::Engine,
                          sqlite3_errcode(db) & 0xff);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    const QByteArray pragmas = QByteArrayLiteral("PRAGMA cipher_page_size = ") +
                               QByteArray::number(kPageSize) + QByteArrayLiteral("; PRAGMA cache_size = -") +
                               QByteArray::number(kCacheKiB);
    char* message = nullptr;
    if (sqlite3_exec(db, pragmas.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        throw LedgerError(text, LedgerError::Kind::Engine, sqlite3_errcode(db) & 0xff);
    }
    // Every sum the user sees adds the amounts exactly.
    ExactSum::registerOn(db);
}

Ledger::Ledger(sqlite3* db) : m_db(db)
{
    if (m_db)
        sqlite3_update_hook(m_db, &Ledger::countRowChange, this);
}

// Called by the engine for every row a statement changes: a bulk insert makes a
// million calls, so the table changed last is found without a lookup.
void Ledger::countRowChange(void* self, int, const char*, const char* table, long long)
{
    auto* ledger = static_cast<Ledger*>(self);
    // For two rows of shouzhi and then one of daoru, only the first and third calls search the
    // map. The kept pointers stay valid because no entry is ever erased.
    if (!ledger->m_lastTable || *ledger->m_lastTable != table) {
        const auto it = ledger->m_rowChanges.try_emplace(std::string(table), 0).first;
        ledger->m_lastTable = &it->first;
        ledger->m_lastCount = &it->second;
    }
    ++*ledger->m_lastCount;
}

qint64 Ledger::rowChanges(const QString& table) const
{
    // The name must match the engine's spelling exactly, including case.
    const auto it = m_rowChanges.find(table.toStdString());
    return it == m_rowChanges.end() ? 0 : it->second;
}

Ledger::~Ledger()
{
    // Closing is deferred by the engine while statements remain unfinalized, and a null handle is
    // accepted.
    sqlite3_close_v2(m_db);
}

void Ledger::exec(const QString& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : errorText();
        sqlite3_free(message);
        throw engineError(text, sqlite3_errcode(m_db) & 0xff);
    }
}

void Ledger::rollBackQuietly()
{
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Ledger::inWriteTransaction(const std::function<void()>& work)
{
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        work();
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        rollBackQuietly();
        throw;
    }
}

qint64 Ledger::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Ledger::changes() const
{
    return sqlite3_changes(m_db);
}

qint64 Ledger::totalChanges() const
{
    return sqlite3_total_changes(m_db);
}

qint64 Ledger::dataVersion()
{
    // Commits made through this connection leave the number as it is; it means something only
    // compared with an earlier value from the same connection.
    Statement st(*this, QStringLiteral("PRAGMA data_version"));
    return st.step() ? st.columnInt(0) : 0;
}

QString Ledger::errorText() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

QString Ledger::quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

LedgerError Ledger::engineError(const QString& text, int code)
{
    // The exact-sum aggregate reports an amount it cannot hold through the
    // engine, which carries nothing but its text: the one place that reads it.
    if (ExactSum::isCannotHoldText(text))
        return LedgerError(text, LedgerError::Kind::InexactSum, code);
    return LedgerError(text, LedgerError::Kind::Engine, code);
}

void Ledger::fail() const
{
    throw engineError(errorText(), sqlite3_errcode(m_db) & 0xff);
}
