/*
 * Lists the remembered bill imports, opens a batch for a new one and takes one back. The number
 * begin() returns is the 批次 that ties daoru records to their row in daorupici, and list() and
 * undo() follow it from there. Undoing compares the fingerprint kept with a record against one
 * taken from the entry's present columns: a match marks the entry for deletion, a difference keeps
 * it. The journal entries themselves are not deleted here; undo() hands their keys to the writer's
 * removeMany().
 */
#include "ImportHistory.h"

#include "ImportedRows.h"
#include "JournalWriter.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "TextRules.h"

#include <QSet>
#include <sqlcipher/sqlite3.h>

namespace ImportHistory {
namespace {

// Shared by begin(), which writes the time, and list(), which parses it. Running from year to
// second with padded fields, it makes the text order in list() the order of time.
const QString kTimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");
constexpr int kRemarkShown = 20;

bool hasBatches(Ledger& ledger)
{
    Statement find(ledger,
                   QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'daorupici'"));
    return find.step();
}

// The entry as the journal grid shows it, from the seven columns from `first` on.
QString entryText(const Statement& row, int first)
{
    const QString amount =
        row.columnType(first + 3) == SQLITE_FLOAT || row.columnType(first + 3) == SQLITE_INTEGER
            ? TextRules::formatNumber(row.columnDouble(first + 3))
            : row.columnText(first + 3);
    // One arg() call with five texts fills the places in a single pass, so an item that itself
    // contains "%1" stays as it is. The flag, at first + 5, is not shown.
    QString text = QStringLiteral("%1 %2 %3 %4元 %5")
                       .arg(row.columnText(first), row.columnText(first + 1), row.columnText(first + 2),
                            amount, row.columnText(first + 4));
    // Line breaks and runs of blanks become single spaces, which keeps the entry on one line; a
    // remark of 25 characters then shows its first 20 and "…".
    QString remark = row.columnText(first + 6).simplified();
    if (remark.size() > kRemarkShown)
        remark = remark.left(kRemarkShown) + QStringLiteral("…");
    if (!remark.isEmpty())
        text += QStringLiteral("，备注：") + remark;
    return text;
}

} // namespace

QVector<Import> list(Ledger& ledger)
{
    QVector<Import> imports;
    if (!hasBatches(ledger))
        return imports;
    // The inner join drops a batch with no daoru row left, and count(*) counts the rows that
    // remain. Imports of the same second are ordered by batch number.
    Statement query(ledger, QStringLiteral("SELECT p.批次, p.来源, p.文件, p.导入时间, count(*) "
                                           "FROM daorupici p JOIN daoru d ON d.批次 = p.批次 "
                                           "GROUP BY p.批次 ORDER BY p.导入时间 DESC, p.批次 DESC"));
    while (query.step()) {
        Import import;
        import.id = query.columnInt(0);
        import.source = query.columnText(1);
        import.fileName = query.columnType(2) == SQLITE_NULL || query.columnText(2).isEmpty()
                              ? kUnknownFile
                              : query.columnText(2);
        import.time = QDateTime::fromString(query.columnText(3), kTimeForm);
        import.entries = int(query.columnInt(4));
        imports.append(import);
    }
    return imports;
}

qint64 begin(Ledger& ledger, const QString& source, const QString& fileName)
{
    ImportedRows::ensureTable(ledger);
    Statement insert(ledger, QStringLiteral("INSERT INTO daorupici (来源, 文件, 导入时间) VALUES (?, ?, ?)"));
    insert.bind(1, source);
    // Null stands for an unknown name; list() turns it into kUnknownFile.
    insert.bind(2, fileName.isEmpty() ? QVariant() : QVariant(fileName));
    insert.bind(3, QDateTime::currentDateTime().toString(kTimeForm));
    insert.step();
    // Read directly after the insert, because the next insert on this connection replaces the
    // number.
    return ledger.lastInsertRowId();
}

Undone undo(JournalWriter& writer, qint64 importId)
{
    Undone undone;
    writer.removeMany([&](Ledger& ledger) {
        const QString gone = QStringLiteral("要撤销的导入已不存在");
        if (!hasBatches(ledger))
            throw LedgerError(gone);
        Statement batch(ledger, QStringLiteral("SELECT 1 FROM daorupici WHERE 批次 = ?"));
        batch.bind(1, importId);
        if (!batch.step())
            throw LedgerError(gone);

        // Read whole before anything is forgotten: the statement walks daoru itself.
        struct Record
        {
            QString source, id;
        };
        QVector<Record> forget;
        // Several records may point at one entry. Two records for entry 17 put its key into
        // deletedKeys once, yet both are forgotten.
        QSet<qint64> chosen;
        // The left join keeps records whose entry is gone; their s.编号 is null. Columns 0 to 4
        // serve the bookkeeping, and the seven entry columns start at 5, the offset passed to
        // ofRow() and entryText().
        Statement rows(ledger,
                       QStringLiteral("SELECT d.来源, d.交易号, d.编号, d.指纹, s.编号, %1 FROM daoru d "
                                      "LEFT JOIN shouzhi s ON s.编号 = d.编号 "
                                      "WHERE d.批次 = ? ORDER BY d.编号, d.来源, d.交易号")
                           .arg(EntryFingerprints::columns(QStringLiteral("s"))));
        rows.bind(1, importId);
        while (rows.step()) {
            const qint64 key = rows.columnInt(2);
            if (rows.columnType(4) == SQLITE_NULL) {
                ++undone.forgotten;
            } else if (rows.columnType(3) != SQLITE_NULL &&
                       rows.columnText(3) == EntryFingerprints::ofRow(rows, 5)) {
                if (!chosen.contains(key)) {
                    chosen.insert(key);
                    undone.deletedKeys.append(key);
                }
            } else {
                // A record without a fingerprint ends here too, since nothing shows that its entry
                // is unchanged. Skipping the append below leaves the record in daoru, so the
                // transaction still counts as imported.
                undone.kept.append(entryText(rows, 5));
                continue;
            }
            forget.append({rows.columnText(0), rows.columnText(1)});
        }
        undone.deleted = int(undone.deletedKeys.size());

        Statement drop(ledger, QStringLiteral("DELETE FROM daoru WHERE 来源 = ? AND 交易号 = ?"));
        for (const Record& record : forget) {
            drop.reset();
            drop.bind(1, record.source);
            drop.bind(2, record.id);
            drop.step();
        }
        // With an entry kept, the batch row must stay: its remaining records name it, and list()
        // finds it through them.
        if (undone.kept.isEmpty()) {
            Statement end(ledger, QStringLiteral("DELETE FROM daorupici WHERE 批次 = ?"));
            end.bind(1, importId);
            end.step();
        }
        return undone.deletedKeys;
    });
    return undone;
}

} // namespace ImportHistory
