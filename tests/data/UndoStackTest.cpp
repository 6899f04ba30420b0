/*
 * Tests undo and redo of journal changes on a ledger made anew for each row. The helpers write two
 * entries, make one of five kinds of change through the JournalWriter and tell the UndoStack about
 * it, because the stack learns of a change only through such a call. The tests then compare whole
 * snapshots of the journal, taken as lists of rows, before and after each step. They also check
 * that a step is refused when the entry or the bin was altered from outside, and what the undo and
 * redo texts say.
 */
#include "UndoStackTest.h"

#include "ExactSum.h"
#include "ImportedRows.h"
#include "ImportHistory.h"
#include "JournalWriter.h"
#include "LedgerFixture.h"
#include "RecycleBin.h"
#include "TDataModule2.h"
#include "TextRules.h"
#include "UndoStack.h"

#include <QTest>

namespace {

using Rules = JournalWriter::Rules;

// The kinds of change a test row can ask for; makeChange carries each one out.
enum class Change { Add, Modify, Delete, Restore, Import };

// The fixed order lets two snapshots be compared row by row, whatever order the rows were written
// in.
const QString kJournal = QStringLiteral("SELECT * FROM shouzhi ORDER BY 编号");

// Builds the values of an entry from text. The person and the 否 field are the same for all
// entries, so tests differ in date, direction, item, amount and remark.
EntryValues entry(const QString& date, const QString& direction, const QString& item, const QString& amount,
                  const QString& remark = QString())
{
    return {TextRules::parseDate(date), direction, item, amount, QStringLiteral("爷爷"),
            QStringLiteral("否"),       remark};
}

// A bill import as the import writes one: a batch, each entry recorded in it.
qint64 importRows(JournalWriter& writer, const QVector<EntryValues>& rows)
{
    // Set inside the callback and returned after the batch, which is why it is declared out here
    // and captured by reference.
    qint64 id = 0;
    writer.addMany(Rules::Strict, [&](JournalWriter::Batch& batch) {
        // The import is begun before the first entry because each record below carries its id.
        id = ImportHistory::begin(batch.ledger(), QStringLiteral("csv"), QStringLiteral("账单.csv"));
        EntryFingerprints prints(batch.ledger());
        for (int i = 0; i < rows.size(); ++i) {
            // The entry is added first: its key is needed for the record and for the fingerprint.
            // The bill's own numbers are made up as U1, U2 and so on.
            const qint64 key = batch.add(rows.at(i));
            ImportedRows::record(batch.ledger(), QStringLiteral("csv"), QStringLiteral("U%1").arg(i + 1), key,
                                 id, prints.of(key));
        }
        return true;
    });
    return id;
}

// Two entries of the user's, the totals stored; returns their 编号.
QVector<qint64> twoEntries(TDataModule2& data)
{
    data.balanceTotals().read(QDate(2013, 1, 10));
    // The elements of a braced list are evaluated from left to right, so in a new ledger the
    // expense gets 编号 1 and the income gets 2.
    return {data.writer().add(entry("2026-03-01", "支", "餐饮", "18", "早点"), Rules::Typed),
            data.writer().add(entry("2026-03-02", "收", "工资", "5200.5"), Rules::Typed)};
}

// Makes the change through the writer and records it, as the pages do.
void makeChange(Change change, TDataModule2& data, UndoStack& stack, const QVector<qint64>& keys)
{
    JournalWriter& writer = data.writer();
    switch (change) {
    case Change::Add:
        // After twoEntries this entry gets 编号 3, the number that the refusal tests name.
        stack.added(writer.add(entry("2026-03-03", "支", "交通", "0.1", "公交"), Rules::Typed));
        break;
    case Change::Modify: {
        // The old values must be fetched before the writer replaces them, since undo needs them to
        // put the entry back.
        const QVariantList before = stack.beforeChange(keys.at(0));
        // Changes the date, direction, item and amount at once, so kept totals of both directions
        // and of two months are touched.
        writer.modify(keys.at(0), entry("2026-02-27", "收", "红包", "66.6", "改过"), Rules::Typed);
        stack.modified(keys.at(0), before);
        break;
    }
    case Change::Delete:
        writer.remove(keys.at(1));
        stack.removed(keys.at(1));
        break;
    case Change::Restore: {
        // What the bin holds goes back, as the bin's page restores a selection.
        RecycleBin bin(data.ledger(), writer);
        // The bin is asked for its own keys, as restore takes these and not the 编号 of the entries.
        QVector<qint64> binKeys;
        for (const RecycleBin::Entry& binned : bin.list())
            binKeys << binned.binKey;
        stack.restored(bin.restore(binKeys));
        break;
    }
    case Change::Import:
        // The second entry is dated before all the others, so the import does not merely append to
        // the end of the journal. The count given to the stack must match the number of entries in
        // this list.
        stack.imported(importRows(writer, {entry("2026-03-04", "支", "餐饮", "25.5", "外卖"),
                                           entry("2026-01-05", "收", "其他收入", "3", "退款")}),
                       2);
        break;
    }
}

} // namespace

// Lets QFETCH and addColumn carry the enum. The macro specialises a Qt template and so has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Change)

void UndoStackTest::undoThenRedoGivesTheJournalBack_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("add") << Change::Add;
    QTest::newRow("modify") << Change::Modify;
    QTest::newRow("delete") << Change::Delete;
    QTest::newRow("restore from the bin") << Change::Restore;
    QTest::newRow("bill import") << Change::Import;
}

// Undo, redo and undo again: each step gives back the journal of before or
// after the change exactly, with the kept totals as a recount gives them.
void UndoStackTest::undoThenRedoGivesTheJournalBack()
{
    QFETCH(Change, change);
    LedgerFixture fixture;
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    Ledger& ledger = data.ledger();
    const QVector<qint64> keys = twoEntries(data);
    UndoStack stack(ledger, data.writer());
    // These deletions are not reported to the stack, so it starts empty while the bin holds both
    // entries for the restore.
    if (change == Change::Restore) // deleted before the record began
        data.writer().removeMany([&](Ledger&) { return keys; });
    const QList<QVariantList> before = LedgerFixture::rows(ledger, kJournal);
    makeChange(change, data, stack, keys);
    const QList<QVariantList> after = LedgerFixture::rows(ledger, kJournal);
    // Without this check a change that did nothing would pass all the comparisons below.
    QVERIFY(after != before);
    QVERIFY(stack.canUndo());
    QVERIFY(!stack.canRedo());

    // The second round undoes a change that was itself put back by a redo, which shows that a redo
    // leaves the stack and the bin ready for another undo.
    for (int round = 0; round < 2; ++round) {
        stack.undo();
        QCOMPARE(LedgerFixture::rows(ledger, kJournal), before);
        LedgerFixture::verifyTotalsAsCounted(ledger);
        // One change was recorded, so the two flags swap with each step.
        QVERIFY(!stack.canUndo());
        QVERIFY(stack.canRedo());
        stack.redo();
        QCOMPARE(LedgerFixture::rows(ledger, kJournal), after);
        LedgerFixture::verifyTotalsAsCounted(ledger);
        QVERIFY(stack.canUndo());
        QVERIFY(!stack.canRedo());
    }
}

// Each row makes a change, lets another program interfere by SQL, and names the message expected
// when the step is tried.
void UndoStackTest::refusesAnEntryChangedByAnotherProgram_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("afterAnUndo"); // the refused step is a redo
    QTest::addColumn<QString>("otherProgram");
    QTest::addColumn<QString>("message");
    QTest::newRow("undo add, entry changed")
        << Change::Add << false << QStringLiteral("UPDATE shouzhi SET 备注 = '别处改' WHERE 编号 = 3")
        << QStringLiteral("无法撤销：编号为 3 的记录已被其他程序修改或删除");
    QTest::newRow("undo modify, entry deleted")
        << Change::Modify << false << QStringLiteral("DELETE FROM shouzhi WHERE 编号 = 1")
        << QStringLiteral("无法撤销：编号为 1 的记录已被其他程序修改或删除");
    // A difference of 0.1 in the amount is enough for a refusal, even though the entry still
    // exists.
    QTest::newRow("undo modify, amount changed")
        << Change::Modify << false << QStringLiteral("UPDATE shouzhi SET 金额 = 66.7 WHERE 编号 = 1")
        << QStringLiteral("无法撤销：编号为 1 的记录已被其他程序修改或删除");
    // Undoing a deletion takes the entry out of the bin, so an emptied bin leaves nothing to put
    // back.
    QTest::newRow("undo delete, bin emptied")
        << Change::Delete << false << QStringLiteral("DELETE FROM huishouzhan")
        << QStringLiteral("无法撤销：编号为 2 的记录已不在回收站中");
    // The change has been undone here, so the entry must still look as it did before the change
    // for the redo to go ahead; another item stops it.
    QTest::newRow("redo modify, entry changed back")
        << Change::Modify << true << QStringLiteral("UPDATE shouzhi SET 项目 = '早饭' WHERE 编号 = 1")
        << QStringLiteral("无法重做：编号为 1 的记录已被其他程序修改或删除");
    // Undoing an added entry moves it to the bin, and redo fetches it from there.
    QTest::newRow("redo add, bin emptied") << Change::Add << true << QStringLiteral("DELETE FROM huishouzhan")
                                           << QStringLiteral("无法重做：编号为 3 的记录已不在回收站中");
}

void UndoStackTest::refusesAnEntryChangedByAnotherProgram()
{
    QFETCH(Change, change);
    QFETCH(bool, afterAnUndo);
    QFETCH(QString, otherProgram);
    QFETCH(QString, message);
    LedgerFixture fixture;
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    Ledger& ledger = data.ledger();
    const QVector<qint64> keys = twoEntries(data);
    // The SQL and the messages in the table name these numbers literally, so the rows make sense
    // only if they hold.
    QCOMPARE(keys, (QVector<qint64>{1, 2}));
    UndoStack stack(ledger, data.writer());
    makeChange(change, data, stack, keys);
    if (afterAnUndo)
        stack.undo();
    fixture.open()->exec(otherProgram);

    // Taken after the other program's change, so that change is part of what the refused step must
    // leave alone.
    const QList<QVariantList> journal = LedgerFixture::rows(ledger, kJournal);
    const QList<QVariantList> bin = LedgerFixture::rows(ledger, QStringLiteral("SELECT * FROM huishouzhan"));
    const QString undoText = stack.undoText(), redoText = stack.redoText();
    QCOMPARE(LedgerFixture::faultOf([&] { afterAnUndo ? stack.redo() : stack.undo(); }), message);
    QCOMPARE(LedgerFixture::rows(ledger, kJournal), journal);
    QCOMPARE(LedgerFixture::rows(ledger, QStringLiteral("SELECT * FROM huishouzhan")), bin);
    // A refused step stays on the stack: the texts and both flags are the same as before the
    // attempt.
    QCOMPARE(stack.undoText(), undoText);
    QCOMPARE(stack.redoText(), redoText);
    QCOMPARE(stack.canUndo(), !afterAnUndo);
    QCOMPARE(stack.canRedo(), afterAnUndo);
}

void UndoStackTest::textsSayWhatComesNext()
{
    LedgerFixture fixture;
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    const QVector<qint64> keys = twoEntries(data);
    UndoStack stack(data.ledger(), data.writer());
    // With nothing to undo or redo the text is the bare verb.
    QCOMPARE(stack.undoText(), QStringLiteral("撤销"));
    QCOMPARE(stack.redoText(), QStringLiteral("重做"));

    makeChange(Change::Add, data, stack, keys);
    QCOMPARE(stack.undoText(), QStringLiteral("撤销 添加 2026-03-03 支 0.1 交通"));
    makeChange(Change::Delete, data, stack, keys);
    QCOMPARE(stack.undoText(), QStringLiteral("撤销 删除 2026-03-02 收 5200.5 工资"));
    makeChange(Change::Modify, data, stack, keys);
    // Undo names the entry as it stands now, with the modified values; the redo text further down
    // names the old values, because after the undo those are the ones in the journal.
    QCOMPARE(stack.undoText(), QStringLiteral("撤销 修改 2026-02-27 收 66.6 红包"));
    stack.undo();
    QCOMPARE(stack.undoText(), QStringLiteral("撤销 删除 2026-03-02 收 5200.5 工资"));
    QCOMPARE(stack.redoText(), QStringLiteral("重做 修改 2026-03-01 支 18 餐饮"));

    // A new change forgets what could be redone.
    makeChange(Change::Import, data, stack, keys);
    QCOMPARE(stack.undoText(), QStringLiteral("撤销 导入 2 条记录"));
    QCOMPARE(stack.redoText(), QStringLiteral("重做"));

    stack.clear();
    QVERIFY(!stack.canUndo());
    QCOMPARE(stack.undoText(), QStringLiteral("撤销"));
}
