/*
 * Takes one SQL statement from preparation to finalizing. A caller binds the parameters and then
 * steps it with stepDone for a write, with readAll for a query, or through the raw handle. Nothing
 * here resets the statement, so an object serves one pass. The connection is borrowed and must
 * outlive it.
 */
#include "EngineStatement.h"

#include "LedgerError.h"

#include <cmath>
#include <cstring>
#include <sqlcipher/sqlite3.h>

EngineStatement::EngineStatement(sqlite3* db, const char* sql) : m_db(db)
{
    // When this throws the destructor does not run, but SQLite leaves the handle null on failure,
    // so nothing leaks.
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        fail(db);
}

EngineStatement::~EngineStatement()
{
    sqlite3_finalize(m_stmt);
}

void EngineStatement::fail(sqlite3* db)
{
    throw LedgerError(QString::fromUtf8(sqlite3_errmsg(db)));
}

int EngineStatement::columnIndex(const char* name) const
{
    const int columns = sqlite3_column_count(m_stmt);
    for (int c = 0; c < columns; ++c) {
        if (std::strcmp(sqlite3_column_name(m_stmt, c), name) == 0)
            return c;
    }
    throw LedgerError(QStringLiteral("the statement has no column %1").arg(QString::fromUtf8(name)));
}

void EngineStatement::bindText(int index, const char* text)
{
    // SQLite copies the text, which bindNamed relies on: its bytes are gone after the call.
    if (sqlite3_bind_text(m_stmt, index, text, -1, SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_db);
}

void EngineStatement::bindNamed(const QVariantMap& parameters)
{
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        // The key "a" is looked up as ":a"; index 0 means no such parameter, as real ones start at
        // 1.
        const QByteArray name = ':' + it.key().toUtf8();
        const int index = sqlite3_bind_parameter_index(m_stmt, name.constData());
        if (index == 0)
            throw LedgerError(QStringLiteral("the statement has no parameter %1").arg(it.key()));
        bindText(index, it.value().toString().toUtf8().constData());
    }
}

void EngineStatement::stepDone()
{
    if (sqlite3_step(m_stmt) != SQLITE_DONE)
        fail(m_db);
}

EngineStatement::Rows EngineStatement::readAll(int centsColumn)
{
    const int columns = sqlite3_column_count(m_stmt);
    Rows rows;
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(m_stmt, c)) {
            case SQLITE_INTEGER:
                rows.checksum += double(sqlite3_column_int64(m_stmt, c));
                break;
            case SQLITE_FLOAT:
                rows.checksum += sqlite3_column_double(m_stmt, c);
                break;
            case SQLITE_NULL:
                break;
            default: {
                const unsigned char* text = sqlite3_column_text(m_stmt, c);
                const int bytes = sqlite3_column_bytes(m_stmt, c);
                // Only the first byte counts, and an empty value is not dereferenced.
                rows.checksum += bytes > 0 ? text[0] : 0;
            }
            }
        }
        // Rounding matters: 0.29 * 100 is slightly below 29 as a double, and truncation would give
        // 28.
        if (centsColumn >= 0)
            rows.cents += std::llround(sqlite3_column_double(m_stmt, centsColumn) * 100);
        ++rows.count;
    }
    // The loop also ends on an error, so the last code decides.
    if (rc != SQLITE_DONE)
        fail(m_db);
    return rows;
}
