#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

class JournalWriter;
class Ledger;

// The bill imports the ledger remembers, one batch each (table daorupici, named
// by the daoru records of its rows), and the undoing of one: its entries are
// deleted as long as they are still as the import wrote them. No widgets.
namespace ImportHistory {

// The file name of an import made before file names were kept.
inline const QString kUnknownFile = QStringLiteral("（未记录文件名）");

struct Import
{
    qint64 id = 0;
    QString source;   // "alipay", "wechat", "csv"
    QString fileName; // the bill's file as the user picked it, or kUnknownFile
    QDateTime time;   // local time the import was written
    int entries = 0;  // daoru rows still recorded for it
};

// Newest first, only imports with a row still recorded; a ledger without the
// tables has none. Throws LedgerError.
QVector<Import> list(Ledger& ledger);

// A new batch for the rows an import records (ImportedRows::record), made inside
// the journal writer's batch that writes them, so both are stored or neither.
// An empty file name is kept as unknown. Throws LedgerError.
qint64 begin(Ledger& ledger, const QString& source, const QString& fileName);

struct Undone
{
    int deleted = 0;   // entries deleted
    int forgotten = 0; // records dropped whose entry was gone already
    // Each entry changed since the import, which stays: "2025-03-05 支 餐饮 12.5元 爸爸，备注：午饭".
    QStringList kept;
    QVector<qint64> deletedKeys;
};

// Deletes the import's entries that are as it wrote them and forgets their
// records, and those of entries deleted since, so the bill can be imported
// again; an entry changed since stays, still recorded, and is named. The batch
// goes once nothing of it is recorded. One transaction with the kept totals
// moved; throws LedgerError ("要撤销的导入已不存在" for a batch that is not
// there), and nothing is changed then.
Undone undo(JournalWriter& writer, qint64 importId);

} // namespace ImportHistory
