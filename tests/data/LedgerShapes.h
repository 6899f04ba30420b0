#pragma once

#include <QByteArray>
#include <QString>

// Ledgers as earlier versions of the program left them, for the migration tests.
// Those of user_version 0 each added what they knew at each open; version 1
// made all of it at once, version 2 the import batches. The texts are the statements those versions ran.
namespace LedgerShapes {

enum class Shape {
    TablesOnly,      // the three tables, as another tool might make them
    FirstIndexes,    // the first program: the tables and two indexes
    WithImports,     // the bill import's daoru
    WithTotals,      // the kept balance totals, yue and its triggers
    CoveringIndexes, // the statistics' two covering indexes
    WithRowCount,    // the kept row count, hangshu and its triggers: the last version 0
    Version1,        // the same at user_version 1, daoru without batches
    Version2,        // user_version 2: daoru with batches (daorupici), no recycle bin
    Version3,        // user_version 3: the recycle bin (huishouzhan), no recurring entries or budgets
    Version4,        // user_version 4: the recurring entries and budgets, no kept monthly sums
    Version5,        // user_version 5: the kept monthly sums, no kept daily sums
};

// Makes a ledger of that shape keyed with key: one userpwd row, one chushijine
// row (2013-01-10, 100), no entries. Throws LedgerError.
void make(const QString& path, const QByteArray& key, Shape shape);

} // namespace LedgerShapes
