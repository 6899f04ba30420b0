#pragma once

#include "EntryStore.h"

#include <QDateTime>
#include <QString>
#include <QVector>

class JournalWriter;
class Ledger;

// The deleted journal entries (table huishouzhan): the journal writer copies an
// entry here in the same transaction that deletes it, and restores it from here.
// A ledger opened without its migration may lack the table; a writable one gets
// it at the first delete, a read-only one deletes as before, without a bin.
class RecycleBin final
{
public:
    struct Entry
    {
        qint64 binKey = 0;   // 序号: the bin's own key
        qint64 entryKey = 0; // 编号 the entry had in the journal
        QString deletedAt;   // "yyyy-MM-dd HH:mm:ss", local time
        EntryValues values;  // as stored; the amount in its general number form
    };

    // The form of 删除时间.
    static const QString kTimeForm;

    RecycleBin(Ledger& ledger, JournalWriter& writer);

    // Creates the table when it is missing and the ledger is writable; true when
    // the ledger has it then. Throws LedgerError.
    static bool ensureTable(Ledger& ledger);
    // Whether the ledger has the table, looking without creating it.
    static bool hasTable(Ledger& ledger);

    // Every binned entry, the latest deleted first. Throws LedgerError.
    QVector<Entry> list();
    // Puts these bin entries back into the journal (JournalWriter::restore), in
    // one transaction; returns the 编号 each got. Throws LedgerError.
    QVector<qint64> restore(const QVector<qint64>& binKeys);
    // Forgets every binned entry. Throws LedgerError.
    void empty();
    // Forgets the entries deleted more than `days` days before `now` (one deleted
    // exactly that long ago stays); returns how many. Throws LedgerError.
    int purgeOlderThan(int days, const QDateTime& now = QDateTime::currentDateTime());

private:
    Ledger& m_ledger;
    JournalWriter& m_writer;
};
