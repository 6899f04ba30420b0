#pragma once

#include <QObject>

// generateEntries() on a fresh ledger: what it writes, and what it refuses.
class LedgerGeneratorTest final : public QObject
{
    Q_OBJECT
private slots:
    void writesRequestedEntries_data();
    void writesRequestedEntries();
    void seedDecidesTheRows();
    void refusesUnusableOptions_data();
    void refusesUnusableOptions();
    void engineFailureWritesNothing();
};
