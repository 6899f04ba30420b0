#pragma once

#include "LedgerError.h"

#include <QString>

// What a user is told when the ledger cannot be opened or made ready.
namespace LedgerOpening {

// The engine's failures a user can act on (a missing or unreadable file, a
// folder the program cannot write in, a key that does not fit, a damaged file,
// a full disk) said in Chinese, naming the file and what to do, with the
// engine's own text after it for support. Any other failure comes back as it is.
LedgerError explained(const QString& ledgerPath, const LedgerError& error);

} // namespace LedgerOpening
