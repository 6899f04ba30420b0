#pragma once

#include <QDate>
#include <QStringList>

class Ledger;

// What the generator writes: how many entries, over which days, and the lists
// items and members are drawn from. The same options and seed give the same rows.
struct GeneratorOptions
{
    int entries = 0;
    QDate from;
    QDate to;
    quint32 seed = 1;
    QStringList expenseItems, incomeItems, members;
    double expenseShare = 0.7;
    double emptyRemarkShare = 0.6;
};

// Appends realistic journal entries to shouzhi in one transaction through one
// prepared INSERT: dates spread evenly over [from, to] and written in date order,
// amounts with 0 to 2 decimals (expense mostly 5-500, income mostly 1000-20000),
// short Chinese remarks or none. Throws LedgerError and writes nothing when the
// options are unusable or the engine fails.
void generateEntries(Ledger& ledger, const GeneratorOptions& options);

// The benchmark ledgers: 30 years up to 2026-12-31, about 40 expense items (some
// "一级--二级"), 8 income items and 4 members.
GeneratorOptions benchOptions(int entries);
