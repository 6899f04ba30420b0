#pragma once

#include "LedgerError.h"

#include <functional>
#include <map>
#include <memory>
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class Ledger;

// One prepared statement. Parameters are bound by name (":a") or by position;
// texts are always bound as text, so a date stays "yyyy-MM-dd".
class Statement final
{
public:
    Statement(Ledger& ledger, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int parameterCount() const;
    QString parameterName(int index) const; // 1-based, without the leading ':'
    void bind(int index, const QVariant& value);
    void bind(const QString& name, const QVariant& value);

    // Advances to the next row; false when done. Throws on any engine error.
    bool step();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    int columnType(int column) const; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
    qint64 columnInt(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;
    QByteArray columnUtf8(int column) const;
    QVariant columnValue(int column) const;
    sqlite3_stmt* handle() const { return m_stmt; }

private:
    Ledger& m_ledger;
    sqlite3_stmt* m_stmt = nullptr;
};

// One open SQLCipher connection to an existing ledger file.
class Ledger final
{
public:
    // Opens read-write without ever creating the file, keys it and proves the key
    // and the three tables at once; a file cut off inside a page is refused.
    // Throws LedgerError with the engine's text.
    static std::unique_ptr<Ledger> open(const QString& path, const QByteArray& key);
    // Keys a freshly opened connection and sets the ledger's page layout (4 KiB
    // pages, fewer page decryptions per read) and its page cache. Every
    // connection to a ledger goes through here. Throws LedgerError.
    static void prepareConnection(sqlite3* db, const QByteArray& key);
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    void exec(const QString& sql);
    // Ends an open transaction without a word, so the error on its way is the
    // one reported; nothing to do when the engine has rolled back by itself.
    void rollBackQuietly();
    // Runs work in one write transaction (BEGIN IMMEDIATE … COMMIT): all of it
    // or, when it throws, none; the exception goes on.
    void inWriteTransaction(const std::function<void()>& work);
    qint64 lastInsertRowId() const;
    int changes() const;
    // Rows changed through this connection since it opened.
    qint64 totalChanges() const;
    // Rows of this table inserted, changed or deleted through this connection
    // since it opened (rolled back ones too): a cheap "did anything touch it".
    qint64 rowChanges(const QString& table) const;
    // Changes whenever another connection has committed to the file.
    qint64 dataVersion();
    QString errorText() const;
    sqlite3* handle() const { return m_db; }

    [[noreturn]] void fail() const;
    // The engine's failure with its text and result code, of kind Engine (or
    // InexactSum for the exact sum's own report).
    static LedgerError engineError(const QString& text, int code);
    // A table or column name as an SQL identifier: in double quotes, inner quotes doubled.
    static QString quoted(const QString& name);

private:
    explicit Ledger(sqlite3* db);
    static void countRowChange(void* self, int operation, const char* database, const char* table,
                               long long rowid);
    sqlite3* m_db = nullptr;
    std::map<std::string, qint64, std::less<>> m_rowChanges; // nodes stay put
    qint64* m_lastCount = nullptr;                           // of the table changed last
    const std::string* m_lastTable = nullptr;
};
