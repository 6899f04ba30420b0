/*
 * Tells whether figures derived from the journal can be used, and builds them again when they are
 * stale. ensureCurrent() reads the state and, on 0, empties the table, runs the caller's build and
 * marks the result current, all in one transaction. Code already inside a transaction uses
 * isCurrent(), empty() and markCurrent() instead, since ensureCurrent() refuses to build there.
 */
#include "KeptTable.h"

#include "Ledger.h"
#include "LedgerError.h"
#include "Logging.h"

#include <sqlcipher/sqlite3.h>

namespace {

constexpr int kCurrent = 1;
constexpr int kStale = 0;
constexpr int kCannotBuild = -1;

} // namespace

KeptTable::KeptTable(Ledger& ledger, QString table, QString stateTable, QString name)
    : m_ledger(ledger), m_table(std::move(table)), m_stateTable(std::move(stateTable)),
      m_name(std::move(name))
{
}

bool KeptTable::exists()
{
    if (!m_exists) {
        Statement probe(m_ledger,
                        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                       "name IN (?, ?)"));
        probe.bind(1, m_table);
        probe.bind(2, m_stateTable);
        // One table without the other counts 1 and gives false. The answer is kept, so tables
        // created after the first call go unnoticed by this object.
        m_exists = probe.step() && probe.columnInt(0) == 2;
    }
    return *m_exists;
}

int KeptTable::state()
{
    // min() returns a row even for an empty state table, holding NULL, which is taken as stale.
    Statement query(m_ledger, QStringLiteral("SELECT min(有效) FROM %1").arg(Ledger::quoted(m_stateTable)));
    return query.step() && query.columnType(0) != SQLITE_NULL ? int(query.columnInt(0)) : kStale;
}

bool KeptTable::isCurrent()
{
    return exists() && state() == kCurrent;
}

void KeptTable::empty()
{
    m_ledger.exec(QStringLiteral("DELETE FROM %1").arg(Ledger::quoted(m_table)));
}

void KeptTable::markCurrent()
{
    m_ledger.exec(QStringLiteral("UPDATE %1 SET 有效 = %2").arg(Ledger::quoted(m_stateTable)).arg(kCurrent));
}

bool KeptTable::ensureCurrent(const std::function<void()>& build)
{
    if (!exists())
        return false;
    const int found = state();
    // A state of -1 also ends here with false, so a build known to fail is not tried at every
    // read.
    if (found != kStale)
        return found == kCurrent;
    // Built only in a transaction of its own, on a file that can be written.
    if (sqlite3_db_readonly(m_ledger.handle(), "main") == 1 || sqlite3_get_autocommit(m_ledger.handle()) == 0)
        return false;
    bool inexact = false;
    try {
        m_ledger.exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            // Another connection may have built them while this one waited.
            if (state() != kCurrent) {
                empty();
                build();
                markCurrent();
            }
            m_ledger.exec(QStringLiteral("COMMIT"));
            return true;
        } catch (const LedgerError& error) {
            // Undoes the emptying as well: the old rows and the old state are back before the
            // error is logged.
            m_ledger.rollBackQuietly();
            inexact = error.kind() == LedgerError::Kind::InexactSum;
            throw;
        }
    } catch (const LedgerError& error) {
        qCWarning(zbData).noquote() << "kept" << m_name << "not built:" << error.text();
    }
    if (inexact) {
        try {
            // Runs after the rollback, which would have undone a mark set inside the transaction.
            // The condition on 0 keeps a 1 that another connection stored meanwhile.
            m_ledger.exec(QStringLiteral("UPDATE %1 SET 有效 = %2 WHERE 有效 = %3")
                              .arg(Ledger::quoted(m_stateTable))
                              .arg(kCannotBuild)
                              .arg(kStale));
        } catch (const LedgerError&) {
            // Only a shortcut: without it the next read tries to build them again.
        }
    }
    return false;
}

Statement& KeptTable::prepared(std::unique_ptr<Statement>& statement, const QString& sql)
{
    // The sql counts only at the first call; later calls with the same pointer get the statement
    // already prepared.
    if (!statement)
        statement = std::make_unique<Statement>(m_ledger, sql);
    statement->reset();
    return *statement;
}
