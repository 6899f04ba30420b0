#pragma once

#include "EntryStore.h"

#include <functional>
#include <memory>
#include <QtGlobal>
#include <QVector>

class BalanceTotals;
class DailySums;
class KeptFigures;
class Ledger;
class MonthlySums;
class Statement;

// The one way an entry is written to the journal (table shouzhi): the entry
// page, the bill import and its undo, and the demo generator all come here.
// Each write runs in one transaction that also moves the kept balance totals,
// so a write and its totals are stored together or not at all. Datasets only
// read; they are told of a written row afterwards (Dataset::placeWritten, dropWritten).
class JournalWriter final
{
public:
    // How the values are checked before they are written. Both trim every text
    // and remove what no ledger text may hold (EntryStore::trimmed).
    enum class Rules {
        Typed,  // as typed on the entry page: the amount rule (the page itself refuses empty values)
        Strict, // bills and generated entries: a real date, "收" or "支", an item, a member, the amount rule
    };

    // totals, sums and days may be null (a ledger opened without them); they are not moved then.
    JournalWriter(Ledger& ledger, BalanceTotals* totals, MonthlySums* sums = nullptr,
                  DailySums* days = nullptr);
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Returns the new entry's 编号. Throws LedgerError; nothing is written then.
    qint64 add(const EntryValues& values, Rules rules);
    // Writes the seven columns of the entry with this 编号 and no other. Throws
    // LedgerError ("要修改的记录已不存在" when it is gone); nothing is written then.
    // check() runs first in the same transaction and may throw to refuse the write.
    void modify(qint64 key, const EntryValues& values, Rules rules,
                const std::function<void(Ledger&)>& check = {});
    // Moves the entry into the recycle bin (RecycleBin): copied there, then
    // deleted, in one transaction. Throws LedgerError; nothing is deleted then.
    void remove(qint64 key);
    // Deletes every entry and empties the recycle bin, and runs beside() in the
    // same transaction for what goes with them (the record of imported bill
    // rows). All or nothing; throws LedgerError.
    void removeAll(const std::function<void(Ledger&)>& beside = {});
    // Deletes the entries choose() names, through one prepared statement, with
    // the kept totals moved. choose() runs first inside the same transaction, so
    // what it reads cannot change before the delete, and may write beside (the
    // records of imported rows). Each entry goes into the recycle bin as remove()
    // puts it. A key no entry has is passed over. All or nothing; throws LedgerError.
    void removeMany(const std::function<QVector<qint64>(Ledger&)>& choose);
    // Puts these entries of the recycle bin (by its key 序号) back into the
    // journal, each under its old 编号 when no entry has it now, else under a new
    // one, with the kept totals moved; returns the 编号 each got, in the order
    // given. A key the bin does not hold is passed over. check() runs first in
    // the same transaction and may throw to refuse. All or nothing; throws LedgerError.
    QVector<qint64> restore(const QVector<qint64>& binKeys, const std::function<void(Ledger&)>& check = {});

    // Inside addMany: adds entries through one prepared statement; ledger() is
    // the same connection, for writing beside each entry in the same transaction.
    class Batch
    {
    public:
        virtual ~Batch() = default;
        // Returns the new 编号; throws LedgerError (then the whole batch is given up).
        virtual qint64 add(const EntryValues& values) = 0;
        virtual Ledger& ledger() = 0;
    };
    // Many entries in one transaction, the kept totals moved once: fill() adds
    // them. All are stored when it returns true, none when it returns false
    // (a cancel: addMany returns false) or throws (addMany throws it on).
    bool addMany(Rules rules, const std::function<bool(Batch&)>& fill);

    // The row changes of shouzhi on this connection right after this writer's
    // last write (Ledger::rowChanges), so a reload can tell its own writes from others'.
    qint64 changesAfterLastWrite() const { return m_changesAfterLastWrite; }

private:
    class Many;
    class Deleter;
    // The checked values as stored: the date as "yyyy-MM-dd", the amount as a number.
    struct Row;
    static Row checked(const EntryValues& values, Rules rules);
    void bind(Statement& statement, const Row& row) const;
    template <class F> void inTransaction(F&& work);
    // Each kept figure, told of a row before and after it is written.
    void beforeWrite(qint64 key);
    void afterWrite(qint64 key);

    Ledger& m_ledger;
    // The balance totals, the monthly sums and the daily sums, those that are not null.
    QVector<KeptFigures*> m_kept;
    qint64 m_changesAfterLastWrite = 0;
};
