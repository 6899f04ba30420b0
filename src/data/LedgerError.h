#pragma once

#include <QString>
#include <stdexcept>

// A failure of the ledger or of the data rules. The message is the engine's or
// the rule's own text, shown as it stands in the generic error box.
class LedgerError : public std::runtime_error
{
public:
    explicit LedgerError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};
