#pragma once

#include <QString>
#include <stdexcept>

// A failure of the ledger, of a file, or of the data rules. The message is the
// engine's, the file's or the rule's own text, shown as it stands in the generic
// error box; the kind says which it is, so no caller reads the text to tell.
class LedgerError : public std::runtime_error
{
public:
    enum class Kind {
        Rule,       // a value the program's rules refuse (an amount, an empty item, …)
        Engine,     // the database engine failed: busy, full disk, damaged file, …
        File,       // a list, settings or bill file cannot be read or written
        InexactSum, // a stored amount the exact sums cannot hold
    };

    explicit LedgerError(const QString& message, Kind kind = Kind::Rule, int engineCode = 0)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_engineCode(engineCode)
    {
    }
    QString text() const { return QString::fromUtf8(what()); }
    Kind kind() const { return m_kind; }
    // The engine's primary result code (SQLITE_CANTOPEN, SQLITE_NOTADB, …); 0 when the engine did not fail.
    int engineCode() const { return m_engineCode; }

private:
    Kind m_kind = Kind::Rule;
    int m_engineCode = 0;
};
