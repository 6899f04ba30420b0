#pragma once

#include "Stopwatch.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

struct sqlite3;

// The engine's own time for the statements behind each user action: the
// SQLCipher C API stepped in a bare loop on the same file, every column read
// with sqlite3_column_* as the program reads it. Every failure throws LedgerError with the engine's text.
class EngineTimer final
{
public:
    EngineTimer(const QString& ledgerPath, const QByteArray& key, const QString& openingDate);
    ~EngineTimer();
    EngineTimer(const EngineTimer&) = delete;
    EngineTimer& operator=(const EngineTimer&) = delete;

    // A fresh connection: open, key, the schema read and the three table
    // probes, the journal newest first, the opening balance row, the two sums.
    Stopwatch::Timing startUp();
    // The journal statement, every row and column read.
    Stopwatch::Timing journalRead();
    // The two sums and the opening amount.
    Stopwatch::Timing balanceSums();
    // One statement each, then the two sums; update and remove work on the
    // entry the last insert wrote, so a cycle leaves the entries as they were.
    Stopwatch::Timing insertEntry(const QString& date);
    Stopwatch::Timing updateEntry(const QString& date);
    Stopwatch::Timing removeEntry();

    // The write statement alone, commit included, of the last insert, update
    // or remove.
    Stopwatch::Timing lastStatement() const { return m_statement; }
    // Rows the last journal read or readStatement returned.
    qint64 lastRowCount() const { return m_rows; }
    // Sum in cents of the last readStatement's amount column.
    qint64 lastCents() const { return m_cents; }

    // A statement of another page (the query page's search, a statistics
    // layout), its named parameters bound as text: every row and column read.
    // With centsColumn the amounts are added up in the same loop (whole cents).
    Stopwatch::Timing readStatement(const QString& sql, const QVariantMap& parameters,
                                    const char* centsColumn = nullptr);

private:
    sqlite3* openKeyed() const;
    void readJournal(sqlite3* db);
    void sumBalance(sqlite3* db);
    [[noreturn]] void fail(sqlite3* db) const;

    QByteArray m_path;
    QByteArray m_key;
    QByteArray m_openingDate;
    sqlite3* m_db = nullptr;
    qint64 m_insertedKey = 0;
    qint64 m_rows = 0;
    qint64 m_cents = 0;
    double m_checksum = 0;
    Stopwatch::Timing m_statement;
};
