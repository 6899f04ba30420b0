#pragma once

#include <functional>
#include <QString>
#include <QVector>

class ImportPlan;
class JournalWriter;

// Writes a preview's checked rows to the journal. No widgets.
namespace ImportWriter {

struct Result
{
    int written = 0;
    // Checked rows found recorded in daoru once the transaction began: another
    // window or program imported them meanwhile.
    int skipped = 0;
    bool cancelled = false; // nothing written
    // The import's batch (ImportHistory), 0 when no row written carries a transaction number.
    qint64 importId = 0;
    // The plan's rows the journal holds now: those written and those skipped.
    QVector<int> rows;
};

// Told (rows done, rows in all) before the first row, every kProgressStep rows
// and after the last; returning false cancels the import.
using Progress = std::function<bool(int done, int total)>;
inline constexpr int kProgressStep = 200;

// Every checked row becomes an entry (through the journal writer, which moves the
// kept balance totals with them) and a daoru record of (source, transaction
// number), all in one transaction: all of them or none. The records name one new
// import (ImportHistory::begin, made only when a row is written) of the bill's
// file fileName, with the fingerprint of each entry as stored, so the import can
// be undone. Throws LedgerError, and nothing is written then (also for two
// checked rows of one number, which a bill read by BillReader never has); a
// cancel also writes nothing.
Result write(JournalWriter& writer, const ImportPlan& plan, const QString& fileName,
             const Progress& progress = {});
// The same for a bill whose file name is not known (listed as ImportHistory::kUnknownFile).
Result write(JournalWriter& writer, const ImportPlan& plan, const Progress& progress = {});

} // namespace ImportWriter
