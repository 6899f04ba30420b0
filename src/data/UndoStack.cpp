/*
 * Keeps the changes of this run on two stacks and moves them between the two by writing their
 * opposite to the ledger. Recording a change reads the stored row back; a later step compares that
 * row with the ledger inside the writer's callback and throws if they differ. Entries travel
 * between the journal (shouzhi) and the recycle bin (huishouzhan), and each Item follows its entry
 * by 编号 or 序号. takeOut, putBack and rewrite do the writing, and step() picks among them by the
 * kind of change and the direction.
 */
#include "UndoStack.h"

#include "ImportHistory.h"
#include "JournalWriter.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "TextRules.h"

#include <utility>

namespace {

// The order matters: valuesOf and describe pick columns by position, with the date at 0 and the
// amount at 3. The same list is selected from the journal and the bin, so rows of both can be
// compared directly.
const QString kColumns = QStringLiteral("日期, 方向, 项目, 金额, 成员, 是否必须, 备注");

// Table and column names cannot be bound as parameters, so they are put into the SQL text; callers
// here pass only fixed names. The key is bound. When no row has the key the list is empty, which
// differs from every stored row and so fails the later comparisons.
QVariantList rowOf(Ledger& ledger, const QString& table, const QString& keyColumn, qint64 key)
{
    Statement read(ledger, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(kColumns, table, keyColumn));
    read.bind(1, key);
    QVariantList row;
    if (read.step()) {
        for (int column = 0; column < read.columnCount(); ++column)
            row << read.columnValue(column);
    }
    return row;
}

QVariantList journalRow(Ledger& ledger, qint64 key)
{
    return rowOf(ledger, QStringLiteral("shouzhi"), QStringLiteral("编号"), key);
}

// The amount as the entry page would have it typed: digits and at most one point.
QString amountText(double amount)
{
    const QString general = TextRules::formatNumber(amount);
    if (!general.contains(QLatin1Char('E')))
        return general;
    // For 5E-5 this gives "0.000050000000000", trimmed below to "0.00005". Fifteen decimals always
    // bring a point, so the trimming of zeros cannot run into the whole digits: 1E15 keeps its
    // fifteen zeros and loses only the point.
    QString plain = QString::number(amount, 'f', 15);
    while (plain.endsWith(QLatin1Char('0')))
        plain.chop(1);
    if (plain.endsWith(QLatin1Char('.')))
        plain.chop(1);
    return plain;
}

// Turns a stored row back into the values the writer takes. Needs all seven columns in the order
// of kColumns; an empty row must not get here.
EntryValues valuesOf(const QVariantList& row)
{
    return {TextRules::parseDate(row.at(0).toString()),
            row.at(1).toString(),
            row.at(2).toString(),
            amountText(row.at(3).toDouble()),
            row.at(4).toString(),
            row.at(5).toString(),
            row.at(6).toString()};
}

QString refusedText(const QString& refusal, qint64 key, const QString& why)
{
    return QStringLiteral("无法%1：编号为 %2 的记录%3").arg(refusal).arg(key).arg(why);
}

const QString kChanged = QStringLiteral("已被其他程序修改或删除");
const QString kNotBinned = QStringLiteral("已不在回收站中");

} // namespace

UndoStack::UndoStack(Ledger& ledger, JournalWriter& writer) : m_ledger(ledger), m_writer(writer) {}

QVariantList UndoStack::beforeChange(qint64 key)
{
    return journalRow(m_ledger, key);
}

// Undone changes hold rows and keys that match the ledger as it was before this new change, so
// they are dropped.
void UndoStack::push(Change change)
{
    m_done.append(std::move(change));
    m_undone.clear();
}

// To be called right after the removal, since a later binning of the same 编号 would be found
// instead. max() over no rows still yields one row, holding NULL; putBack refuses bin keys that
// are not above 0.
qint64 UndoStack::binKeyOf(qint64 key)
{
    // The latest binned copy of the entry: the one the write just made.
    Statement find(m_ledger, QStringLiteral("SELECT max(序号) FROM huishouzhan WHERE 编号 = ?"));
    find.bind(1, key);
    return find.step() ? find.columnInt(0) : 0;
}

void UndoStack::added(qint64 key)
{
    Change change;
    change.kind = Kind::Add;
    // The row is read back from the ledger rather than taken from the caller, so the later
    // comparison sets one stored form against another.
    change.items.append({key, 0, journalRow(m_ledger, key), {}});
    push(std::move(change));
}

void UndoStack::modified(qint64 key, const QVariantList& before)
{
    Change change;
    change.kind = Kind::Modify;
    // row is what the ledger holds now, other what an undo has to write. rewrite() relies on this
    // assignment.
    change.items.append({key, 0, journalRow(m_ledger, key), before});
    push(std::move(change));
}

void UndoStack::removed(qint64 key)
{
    Change change;
    change.kind = Kind::Delete;
    // The journal no longer has the entry, so its row comes from the bin, where an undo will look
    // for it again.
    const qint64 binKey = binKeyOf(key);
    change.items.append(
        {key, binKey, rowOf(m_ledger, QStringLiteral("huishouzhan"), QStringLiteral("序号"), binKey), {}});
    push(std::move(change));
}

void UndoStack::restored(const QVector<qint64>& keys)
{
    Change change;
    change.kind = Kind::Restore;
    for (const qint64 key : keys)
        change.items.append({key, 0, journalRow(m_ledger, key), {}});
    push(std::move(change));
}

void UndoStack::imported(qint64 importId, int entries)
{
    // No items yet: the keys of the imported entries become known only at the first undo. Until
    // then importId stands for them.
    Change change;
    change.kind = Kind::Import;
    change.importId = importId;
    change.entries = entries;
    push(std::move(change));
}

void UndoStack::dueWritten(const QVector<qint64>& keys)
{
    Change change;
    change.kind = Kind::Due;
    Statement record(m_ledger,
                     QStringLiteral("SELECT 规则, 日期 FROM dingqijilu WHERE 结果 = '记账' AND 编号 = ?"));
    // Items and records grow together, and stepDue pairs them by index. If a record is missing,
    // the exception leaves before push(), so both stacks keep their content.
    for (const qint64 key : keys) {
        change.items.append({key, 0, journalRow(m_ledger, key), {}});
        record.reset();
        record.bind(1, key);
        if (!record.step())
            throw LedgerError(QStringLiteral("编号为 %1 的记录没有定期收支的记账记录").arg(key));
        change.records.append({record.columnInt(0), record.columnText(1)});
    }
    push(std::move(change));
}

// Undone, the entries go with their records; redone, they come back under their
// old 编号 (AUTOINCREMENT never hands it out again), so the records can be
// written beside them in the restore's own transaction.
void UndoStack::stepDue(Change& change, bool undoing, const QString& refusal)
{
    if (undoing) {
        // The callback runs after takeOut has compared all rows and before it hands the keys to
        // the writer. The record is matched by 编号 too, so one that belongs to another entry for
        // the same rule and date stays.
        takeOut(change.items, refusal, [&](Ledger& ledger) {
            Statement drop(
                ledger, QStringLiteral("DELETE FROM dingqijilu WHERE 规则 = ? AND 日期 = ? AND 结果 = '记账' "
                                       "AND 编号 = ?"));
            for (int i = 0; i < change.items.size(); ++i) {
                drop.reset();
                drop.bind(1, change.records.at(i).first);
                drop.bind(2, change.records.at(i).second);
                drop.bind(3, change.items.at(i).key);
                drop.step();
            }
        });
        return;
    }
    putBack(change.items, refusal, [&](Ledger& ledger) {
        Statement taken(ledger, QStringLiteral("SELECT 1 FROM shouzhi WHERE 编号 = ?"));
        Statement seen(ledger, QStringLiteral("SELECT 1 FROM dingqijilu WHERE 规则 = ? AND 日期 = ?"));
        Statement record(
            ledger,
            QStringLiteral("INSERT INTO dingqijilu (规则, 日期, 结果, 编号) VALUES (?, ?, '记账', ?)"));
        for (int i = 0; i < change.items.size(); ++i) {
            const qint64 key = change.items.at(i).key;
            // The old 编号 must still be free, and the rule and date must have no record. The second
            // query leaves out 结果, so a record with any outcome refuses the redo. The statements
            // are reused, hence the reset before each binding.
            taken.reset();
            taken.bind(1, key);
            seen.reset();
            seen.bind(1, change.records.at(i).first);
            seen.bind(2, change.records.at(i).second);
            if (taken.step() || seen.step())
                throw LedgerError(refusedText(refusal, key, kChanged));
            record.reset();
            record.bind(1, change.records.at(i).first);
            record.bind(2, change.records.at(i).second);
            record.bind(3, key);
            record.step();
        }
    });
}

void UndoStack::takeOut(QVector<Item>& items, const QString& refusal,
                        const std::function<void(Ledger&)>& beside)
{
    // Comparing and collecting the keys happen inside the writer's callback, so the check sees the
    // ledger the removal works on. One entry that differs throws before any keys are returned.
    m_writer.removeMany([&](Ledger& ledger) {
        QVector<qint64> keys;
        for (const Item& item : items) {
            if (journalRow(ledger, item.key) != item.row)
                throw LedgerError(refusedText(refusal, item.key, kChanged));
            keys << item.key;
        }
        if (beside)
            beside(ledger);
        return keys;
    });
    // Only now do the bin rows exist. Their 序号 is what putBack needs to bring the entries back.
    for (Item& item : items)
        item.binKey = binKeyOf(item.key);
}

void UndoStack::putBack(QVector<Item>& items, const QString& refusal,
                        const std::function<void(Ledger&)>& beside)
{
    QVector<qint64> binKeys;
    for (const Item& item : items)
        binKeys << item.binKey;
    // The bin rows are compared before the restore goes on. A bin key of 0 means that no binned
    // copy is known, so there is nothing to restore from.
    const QVector<qint64> keys = m_writer.restore(binKeys, [&](Ledger& ledger) {
        for (const Item& item : items) {
            if (item.binKey <= 0 ||
                rowOf(ledger, QStringLiteral("huishouzhan"), QStringLiteral("序号"), item.binKey) != item.row)
                throw LedgerError(refusedText(refusal, item.key, kNotBinned));
        }
        if (beside)
            beside(ledger);
    });
    // The returned keys are paired with the items by position. An entry may come back under
    // another 编号, so the key is replaced, and the bin key is cleared because the entry has left
    // the bin.
    for (int i = 0; i < items.size() && i < keys.size(); ++i) {
        items[i].key = keys.at(i);
        items[i].binKey = 0;
    }
}

// Serves undo and redo alike, since each run swaps the two sides. After a change from 18 to 20,
// row holds 20 and other 18; the undo writes 18 and leaves other at 20 for the redo.
void UndoStack::rewrite(Item& item, const QString& refusal)
{
    m_writer.modify(item.key, valuesOf(item.other), JournalWriter::Rules::Typed, [&](Ledger& ledger) {
        if (journalRow(ledger, item.key) != item.row)
            throw LedgerError(refusedText(refusal, item.key, kChanged));
    });
    // What is stored now is the other side; the side left becomes the one to go back to.
    std::swap(item.row, item.other);
    // The values went through parsing and the writer on their way, so the row is read again: the
    // next step compares it with the ledger exactly.
    item.row = journalRow(m_ledger, item.key);
}

// Add and Restore put entries into the journal and Delete takes them out, so they use the same two
// helpers in opposite directions. Works on the caller's copy of the change and updates its keys
// and rows.
void UndoStack::step(Change& change, bool undoing)
{
    const QString refusal = undoing ? QStringLiteral("撤销") : QStringLiteral("重做");
    switch (change.kind) {
    case Kind::Add:
    case Kind::Restore:
        undoing ? takeOut(change.items, refusal) : putBack(change.items, refusal);
        break;
    case Kind::Delete:
        undoing ? putBack(change.items, refusal) : takeOut(change.items, refusal);
        break;
    case Kind::Modify:
        rewrite(change.items.first(), refusal);
        break;
    case Kind::Due:
        stepDue(change, undoing, refusal);
        break;
    case Kind::Import:
        // A redo can only follow an undo, which has filled items with the binned entries.
        if (!undoing) {
            putBack(change.items, refusal);
        } else if (change.importId > 0) {
            // The first undo goes through the import's own undo; after a redo its
            // entries are back as plain entries, taken out as for an add.
            const ImportHistory::Undone undone = ImportHistory::undo(m_writer, change.importId);
            // From here on the change is carried by its items. A second undo therefore takes the
            // other branch and does not ask for the batch again.
            change.importId = 0;
            for (const qint64 key : undone.deletedKeys) {
                const qint64 binKey = binKeyOf(key);
                change.items.append(
                    {key,
                     binKey,
                     rowOf(m_ledger, QStringLiteral("huishouzhan"), QStringLiteral("序号"), binKey),
                     {}});
            }
        } else {
            takeOut(change.items, refusal);
        }
        break;
    }
}

void UndoStack::undo()
{
    if (m_done.isEmpty())
        return;
    // A copy, so that a step that throws leaves the stack's own change untouched. Only after
    // success does the copy, with its new keys, move to the other stack.
    Change change = m_done.last();
    step(change, true);
    m_done.removeLast();
    m_undone.append(std::move(change));
}

void UndoStack::redo()
{
    if (m_undone.isEmpty())
        return;
    Change change = m_undone.last();
    step(change, false);
    m_undone.removeLast();
    m_done.append(std::move(change));
}

void UndoStack::clear()
{
    m_done.clear();
    m_undone.clear();
}

QString UndoStack::describe(const QString& verb, const Change& change) const
{
    // Indexed by the value of Kind, so the order must match the enum.
    static const char* const kVerbs[] = {"添加", "修改", "删除", "还原", "导入", "定期收支"};
    const QString what = QString::fromUtf8(kVerbs[int(change.kind)]);
    if (change.kind == Kind::Due)
        return QStringLiteral("%1 定期收支 %2 条").arg(verb).arg(change.items.size());
    // The stored count is used because items is still empty before the first undo.
    if (change.kind == Kind::Import)
        return QStringLiteral("%1 导入 %2 条记录").arg(verb).arg(change.entries);
    if (change.items.size() != 1)
        return QStringLiteral("%1 %2 %3 条记录").arg(verb, what).arg(change.items.size());
    const Item& item = change.items.first();
    // Named as the entry stands in the journal (or the bin) now.
    const QVariantList& row = item.row;
    // The row is empty if the entry could not be read when it was recorded; then only the kind of
    // change is named.
    if (row.size() < 4)
        return QStringLiteral("%1 %2").arg(verb, what);
    // The texts go into one arg() call, which replaces all places in a single pass. An item name
    // that contains "%1" is therefore shown as it is.
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(verb, what, row.at(0).toString(), row.at(1).toString(),
             TextRules::formatNumber(row.at(3).toDouble()), row.at(2).toString());
}

QString UndoStack::undoText() const
{
    const QString verb = QStringLiteral("撤销");
    return m_done.isEmpty() ? verb : describe(verb, m_done.last());
}

QString UndoStack::redoText() const
{
    const QString verb = QStringLiteral("重做");
    return m_undone.isEmpty() ? verb : describe(verb, m_undone.last());
}
