#pragma once

#include <functional>
#include <QPair>
#include <QString>
#include <QVariantList>
#include <QVector>

class JournalWriter;
class Ledger;

// The user's own changes to the journal in this run, newest last, each undone
// and redone through the journal writer in one transaction. An entry that is no
// longer as this run left it (another program changed it) refuses the step with
// a LedgerError naming it, and both stacks stay as they were. No widgets.
class UndoStack final
{
public:
    UndoStack(Ledger& ledger, JournalWriter& writer);

    // Each records a change just written; the redo stack is cleared. Throws LedgerError.
    void added(qint64 key);
    // `before` as beforeChange() read it before the write.
    void modified(qint64 key, const QVariantList& before);
    // After JournalWriter::remove: the entry's row in the recycle bin is looked up.
    void removed(qint64 key);
    // After JournalWriter::restore: the 编号 the entries got back.
    void restored(const QVector<qint64>& keys);
    // A bill import written as this batch, with how many entries it added.
    void imported(qint64 importId, int entries);
    // Due recurring entries written with their "记账" records (DueEntries::write).
    // Undone, the entries go into the recycle bin and their records are dropped
    // in the same transaction, so they are offered again; redone, both come back.
    void dueWritten(const QVector<qint64>& keys);

    // The seven columns of an entry as stored, for modified(); empty when it is gone.
    QVariantList beforeChange(qint64 key);

    bool canUndo() const { return !m_done.isEmpty(); }
    bool canRedo() const { return !m_undone.isEmpty(); }
    // "撤销 删除 2026-03-01 支 18 餐饮"; "撤销" when there is nothing to undo.
    QString undoText() const;
    QString redoText() const; // "重做 …" alike
    // Throw LedgerError; nothing is changed then.
    void undo();
    void redo();
    // Forgets everything (the ledger was initialised).
    void clear();

private:
    enum class Kind { Add, Modify, Delete, Restore, Import, Due };
    struct Item
    {
        qint64 key = 0;     // 编号 in the journal (the last it had)
        qint64 binKey = 0;  // 序号 in the recycle bin while it lies there
        QVariantList row;   // the seven columns as this run left them
        QVariantList other; // Modify: the row on the other side of the change
    };
    struct Change
    {
        Kind kind = Kind::Add;
        QVector<Item> items;
        qint64 importId = 0; // Import: the batch, until its first undo
        int entries = 0;     // Import: entries it added
        // Due: the rule and date of each item's record, in the order of items.
        QVector<QPair<qint64, QString>> records;
    };

    void push(Change change);
    QString describe(const QString& verb, const Change& change) const;
    void takeOut(QVector<Item>& items, const QString& refusal,
                 const std::function<void(Ledger&)>& beside = {});
    void putBack(QVector<Item>& items, const QString& refusal,
                 const std::function<void(Ledger&)>& beside = {});
    void stepDue(Change& change, bool undoing, const QString& refusal);
    void rewrite(Item& item, const QString& refusal);
    void step(Change& change, bool undoing);
    qint64 binKeyOf(qint64 key);

    Ledger& m_ledger;
    JournalWriter& m_writer;
    QVector<Change> m_done;
    QVector<Change> m_undone;
};
