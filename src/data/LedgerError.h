#pragma once

#include <QString>
#include <stdexcept>

// A failure of the ledger or of the data rules. The message is the engine's or
// the rule's own text, shown as it stands in the generic error box; a failure
// the engine reported also carries its result code.
class LedgerError : public std::runtime_error
{
public:
    explicit LedgerError(const QString& message, int engineCode = 0)
        : std::runtime_error(message.toStdString()), m_engineCode(engineCode)
    {
    }
    QString text() const { return QString::fromUtf8(what()); }
    // The engine's primary result code (SQLITE_CANTOPEN, SQLITE_NOTADB, …); 0 when the engine did not fail.
    int engineCode() const { return m_engineCode; }

private:
    int m_engineCode = 0;
};
