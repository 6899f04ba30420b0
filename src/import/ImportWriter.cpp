/*
 * Picks the checked rows out of the plan first, then writes them inside one batch callback, in
 * plan order. The callback asks once which transaction ids are already recorded, and each row is
 * then either skipped or added as an entry, with a record of its id when it has one. The callback
 * fills the result by reference, and that result is returned just when the batch was stored.
 */
#include "ImportWriter.h"

#include "ImportedRows.h"
#include "ImportHistory.h"
#include "ImportPlan.h"
#include "JournalWriter.h"

#include <QSet>
#include <QStringList>
#include <QVector>

namespace ImportWriter {

Result write(JournalWriter& writer, const ImportPlan& plan, const Progress& progress)
{
    return write(writer, plan, QString(), progress);
}

Result write(JournalWriter& writer, const ImportPlan& plan, const QString& fileName, const Progress& progress)
{
    QVector<int> chosen;
    QStringList ids;
    for (int i = 0; i < plan.size(); ++i) {
        if (plan.row(i).checked) {
            chosen.append(i);
            ids.append(plan.row(i).transactionId);
        }
    }
    const int total = int(chosen.size());
    // Kept apart from result, which may already count rows when a cancel rolls the batch back.
    Result cancelled;
    cancelled.cancelled = true;
    if (progress && !progress(0, total))
        return cancelled;

    Result result;
    // The bill's rules: a real date, 收 or 支, an item and a member for every row.
    const bool stored = writer.addMany(JournalWriter::Rules::Strict, [&](JournalWriter::Batch& batch) {
        ImportedRows::ensureTable(batch.ledger());
        // Read again inside the transaction: what the preview saw may be stale.
        const QSet<QString> meanwhile = ImportedRows::recorded(batch.ledger(), plan.sourceKey(), ids);
        result.rows.reserve(total);
        EntryFingerprints fingerprints(batch.ledger());
        // Stays 0 until a row with a transaction id is written, so a batch of skipped or
        // numberless rows starts no import.
        qint64 importId = 0;
        for (int n = 0; n < total; ++n) {
            const PreviewRow& row = plan.row(chosen.at(n));
            if (meanwhile.contains(row.transactionId)) {
                ++result.skipped;
            } else {
                const qint64 key = batch.add(row.entry);
                if (!row.transactionId.isEmpty()) {
                    if (importId == 0)
                        importId = ImportHistory::begin(batch.ledger(), plan.sourceKey(), fileName);
                    ImportedRows::record(batch.ledger(), plan.sourceKey(), row.transactionId, key, importId,
                                         fingerprints.of(key));
                }
                ++result.written;
            }
            result.rows.append(chosen.at(n));
            const int count = n + 1;
            // With 450 rows progress is told at 200, 400 and 450. With no rows the loop does not
            // run, and the call before the batch is the only one.
            if (progress && (count % kProgressStep == 0 || count == total) && !progress(count, total))
                return false; // the whole batch rolls back
        }
        result.importId = importId;
        return true;
    });
    return stored ? result : cancelled;
}

} // namespace ImportWriter
