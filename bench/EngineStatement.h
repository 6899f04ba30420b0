#pragma once

#include <QVariantMap>

struct sqlite3;
struct sqlite3_stmt;

// One statement prepared on a bare SQLCipher connection, finalized on every
// path out of a timed block. Every failure throws LedgerError with the
// engine's text.
class EngineStatement final
{
public:
    // What readAll saw: rows, a checksum over every column (so no read is
    // optimised away) and, when asked for, the exact sum of one column in cents.
    struct Rows
    {
        qint64 count = 0;
        double checksum = 0;
        qint64 cents = 0;
    };

    EngineStatement(sqlite3* db, const char* sql);
    ~EngineStatement();
    EngineStatement(const EngineStatement&) = delete;
    EngineStatement& operator=(const EngineStatement&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }
    int columnIndex(const char* name) const;

    void bindText(int index, const char* text);
    // Each value as text under ":" + its name, as the program's Statement binds it.
    void bindNamed(const QVariantMap& parameters);
    void stepDone();

    // Steps every row and reads every column with sqlite3_column_*. With
    // centsColumn >= 0 that column's amounts are added up in whole cents, one
    // plain integer addition per row: exact for amounts of at most two decimals.
    Rows readAll(int centsColumn = -1);

    [[noreturn]] static void fail(sqlite3* db);

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};
