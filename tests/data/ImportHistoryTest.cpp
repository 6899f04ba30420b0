/*
 * Tests listing and undoing bill imports on a ledger file. importRows() writes a batch as the
 * import does and hands back the batch id and the entry keys; a test then changes the ledger by
 * hand, calls ImportHistory::undo() and checks the journal, the import records, the list of
 * imports and the stored totals. An entry is undone while its fingerprint still matches the one
 * recorded at import, so the last test checks the fingerprint by itself. Faults are compared by
 * their text.
 */
#include "ImportHistoryTest.h"

#include "ExactSum.h"
#include "ImportedRows.h"
#include "ImportHistory.h"
#include "JournalWriter.h"
#include "LedgerError.h"
#include "LedgerFixture.h"
#include "TDataModule2.h"
#include "TextRules.h"

#include <QTest>

namespace {

const QString kAlipay = QStringLiteral("alipay");
const QString kWechat = QStringLiteral("wechat");
// The bill row of 2013-01-05 lies before this date and the other rows after it, so the totals are
// checked on both sides of the opening.
const QDate kOpening(2013, 1, 10);

EntryValues entry(const QString& date, const QString& direction, const QString& item, const QString& amount,
                  const QString& remark)
{
    // Member and the necessary flag are the same in each entry; the line for a kept entry in the
    // undo test shows this member.
    return {TextRules::parseDate(date), direction, item, amount, QStringLiteral("妈妈"),
            QStringLiteral("否"),       remark};
}

// Writes the rows as the bill import does: one batch, each entry recorded with
// its transaction number and its fingerprint as stored. Returns the batch.
qint64 importRows(JournalWriter& writer, const QString& source, const QString& file,
                  const QVector<EntryValues>& rows, QVector<qint64>& keys)
{
    qint64 id = 0;
    writer.addMany(JournalWriter::Rules::Strict, [&](JournalWriter::Batch& batch) {
        // The import is begun inside the batch, so that its own row, the entries and their records
        // are kept or dropped together.
        id = ImportHistory::begin(batch.ledger(), source, file);
        EntryFingerprints prints(batch.ledger());
        for (int i = 0; i < rows.size(); ++i) {
            // The entry is added first: the record needs its key, and the fingerprint is taken
            // from the row as stored, not from the values passed in. Row i gets the number T(i+1),
            // which is how ids() counts too.
            const qint64 key = batch.add(rows.at(i));
            ImportedRows::record(batch.ledger(), source, QStringLiteral("T%1").arg(i + 1), key, id,
                                 prints.of(key));
            keys.append(key);
        }
        // True keeps the batch; false would take back what was written in it.
        return true;
    });
    return id;
}

// ids(3) gives T1, T2 and T3, the numbers importRows() gives to three rows.
QStringList ids(int count)
{
    QStringList all;
    for (int i = 1; i <= count; ++i)
        all << QStringLiteral("T%1").arg(i);
    return all;
}

// (id, source, file, entries) of every import listed, newest first.
QList<QVariantList> listed(Ledger& ledger)
{
    QList<QVariantList> imports;
    for (const ImportHistory::Import& import : ImportHistory::list(ledger)) {
        // A time more than a minute off replaces the whole list with one row naming that time, so
        // the caller's comparison fails and prints it.
        if (qAbs(import.time.secsTo(QDateTime::currentDateTime())) > 60)
            return {{QStringLiteral("time %1").arg(import.time.toString())}};
        imports << QVariantList{import.id, import.source, import.fileName, import.entries};
    }
    return imports;
}

// Sorted by key, so an expected list names the entries from the lowest key up, which here is the
// order they were written in.
QVector<qint64> journalKeys(Ledger& ledger)
{
    QVector<qint64> keys;
    for (const QVariantList& row :
         LedgerFixture::rows(ledger, QStringLiteral("SELECT 编号 FROM shouzhi ORDER BY 编号")))
        keys << row.at(0).toLongLong();
    return keys;
}

// A snapshot of five tables, each ordered by its first two columns, so that two snapshots are
// equal when nothing was changed between them.
QList<QVariantList> everyTable(Ledger& ledger)
{
    QList<QVariantList> all;
    for (const char* table : {"shouzhi", "daoru", "daorupici", "yue", "hangshu"})
        all += LedgerFixture::rows(
            ledger, QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(table)));
    return all;
}

} // namespace

// One import of five rows, then one entry changed and one deleted by hand; an
// entry of the same values made by hand and another import stay out of it.
void ImportHistoryTest::undoDeletesWhatIsAsTheImportWroteIt()
{
    LedgerFixture fixture;
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    Ledger& ledger = data.ledger();
    JournalWriter& writer = data.writer();
    data.balanceTotals().read(kOpening); // the totals stored, for the writes to move
    const QVector<EntryValues> bill{
        entry("2013-02-01", "支", "餐饮", "25.5", "美团外卖 午饭"),
        entry("2013-02-02", "支", "交通", "3", "地铁"),
        entry("2013-01-05", "支", "日用品", "12", "超市"), // before the opening date: in no total
        entry("2013-02-03", "收", "其他收入", "0.1", "红包"),
        entry("2013-02-04", "支", "餐饮", "0.2", "找零"),
    };
    // Same values as the first bill row but no import record: undo has to find its entries by key
    // and not by what they say.
    const qint64 byHand = writer.add(bill.at(0), JournalWriter::Rules::Typed);
    QVector<qint64> keys, others;
    const qint64 alipay = importRows(writer, kAlipay, QStringLiteral("支付宝账单.zip"), bill, keys);
    const qint64 wechat = importRows(
        writer, kWechat, QStringLiteral("微信支付账单.csv"),
        {entry("2013-02-05", "支", "餐饮", "8", "面馆"), entry("2013-02-06", "收", "红包", "66", "")},
        others);
    QCOMPARE(listed(ledger), (QList<QVariantList>{{wechat, kWechat, "微信支付账单.csv", 2},
                                                  {alipay, kAlipay, "支付宝账单.zip", 5}}));
    // The amount goes from 3 to 4 and the remark grows, so the recorded fingerprint no longer fits
    // and undo has to keep the entry.
    EntryValues changed = bill.at(1);
    changed.amount = QStringLiteral("4");
    changed.remark = QStringLiteral("地铁 补票");
    writer.modify(keys.at(1), changed, JournalWriter::Rules::Typed);
    // This entry is gone before undo starts, so undo counts it as forgotten and not as deleted.
    writer.remove(keys.at(3));

    // The five imported entries split into three deleted, one forgotten and one kept.
    ImportHistory::Undone undone = ImportHistory::undo(writer, alipay);
    QCOMPARE(undone.deleted, 3);
    QCOMPARE(undone.deletedKeys, (QVector<qint64>{keys.at(0), keys.at(2), keys.at(4)}));
    QCOMPARE(undone.forgotten, 1);
    // The line describes the entry as it is now, with 4元 and the new remark, not as it was
    // imported.
    QCOMPARE(undone.kept, QStringList{"2013-02-02 支 交通 4元 妈妈，备注：地铁 补票"});
    QCOMPARE(journalKeys(ledger), (QVector<qint64>{byHand, keys.at(1), others.at(0), others.at(1)}));
    // Only the changed entry stays recorded: the others can be imported again.
    QCOMPARE(ImportedRows::recorded(ledger, kAlipay, ids(5)), QSet<QString>{"T2"});
    QCOMPARE(ImportedRows::recorded(ledger, kWechat, ids(2)), (QSet<QString>{"T1", "T2"}));
    // The import stays in the list with one entry of its five, because the kept entry still has
    // its record.
    QCOMPARE(listed(ledger), (QList<QVariantList>{{wechat, kWechat, "微信支付账单.csv", 2},
                                                  {alipay, kAlipay, "支付宝账单.zip", 1}}));
    LedgerFixture::verifyTotalsAsCounted(ledger);
    // One entry by hand, five and two imported make eight; one was removed by hand and three by
    // undo, which leaves four.
    QCOMPARE(
        LedgerFixture::rows(ledger, QStringLiteral("SELECT 行数 FROM hangshu")).value(0).value(0).toInt(), 4);

    // Again: the changed entry stays; changed back to what the import wrote, it goes with its batch.
    undone = ImportHistory::undo(writer, alipay);
    // A second undo is no fault while the import is still listed; it just reports the kept entry
    // again.
    QCOMPARE(undone.deleted + undone.forgotten, 0);
    QCOMPARE(undone.kept.size(), 1);
    // The fingerprint follows the values, not the fact of an edit: writing the old amount and
    // remark back makes it match again.
    writer.modify(keys.at(1), bill.at(1), JournalWriter::Rules::Typed);
    undone = ImportHistory::undo(writer, alipay);
    QCOMPARE(undone.deletedKeys, QVector<qint64>{keys.at(1)});
    QVERIFY(undone.kept.isEmpty());
    QCOMPARE(ImportedRows::recorded(ledger, kAlipay, ids(5)), QSet<QString>());
    QCOMPARE(listed(ledger), (QList<QVariantList>{{wechat, kWechat, "微信支付账单.csv", 2}}));
    LedgerFixture::verifyTotalsAsCounted(ledger);
    // The import went with its last entry, so a further undo is refused instead of quietly doing
    // nothing.
    QCOMPARE(LedgerFixture::faultOf([&] { ImportHistory::undo(writer, alipay); }),
             QStringLiteral("要撤销的导入已不存在"));
}

void ImportHistoryTest::aFailedUndoChangesNothing_data()
{
    QTest::addColumn<bool>("refuseDelete");
    QTest::addColumn<QString>("fault");
    // The third entry cannot be deleted: the two before it and their records come back.
    QTest::newRow("an entry refuses") << true << QStringLiteral("拒绝删除");
    QTest::newRow("no such import") << false << QStringLiteral("要撤销的导入已不存在");
}

void ImportHistoryTest::aFailedUndoChangesNothing()
{
    QFETCH(bool, refuseDelete);
    QFETCH(QString, fault);
    LedgerFixture fixture;
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    Ledger& ledger = data.ledger();
    data.balanceTotals().read(kOpening);
    QVector<qint64> keys;
    // Not const: the row without a trigger moves it on by 100, to an id that no import has.
    qint64 id = importRows(data.writer(), kAlipay, QStringLiteral("账单.csv"),
                           {entry("2013-02-01", "支", "餐饮", "1.5", ""),
                            entry("2013-02-02", "收", "工资", "800", ""),
                            entry("2013-02-03", "支", "餐饮", "2.5", "")},
                           keys);
    // The trigger fires on the last of the three entries, so undo is already under way when SQLite
    // aborts. The text given to RAISE is the fault the caller sees.
    if (refuseDelete)
        ledger.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON shouzhi WHEN old.编号 = %1 "
                                   "BEGIN SELECT RAISE(ABORT, '拒绝删除'); END")
                        .arg(keys.at(2)));
    else
        id += 100;
    // Taken after the trigger is made and right before undo, so a difference can only come from
    // undo.
    const QList<QVariantList> before = everyTable(ledger);

    QCOMPARE(LedgerFixture::faultOf([&] { ImportHistory::undo(data.writer(), id); }), fault);
    QCOMPARE(everyTable(ledger), before);
    QCOMPARE(ImportedRows::recorded(ledger, kAlipay, ids(3)).size(), 3);
    LedgerFixture::verifyTotalsAsCounted(ledger);
}

// A ledger the import never wrote to, as an earlier program left it: nothing
// listed, nothing to undo, and no table made by asking.
void ImportHistoryTest::aLedgerWithoutImportsHasNone()
{
    // This shape has no import tables, and the last check relies on that: a table found there
    // would have been made by the calls below.
    LedgerFixture fixture(LedgerShapes::Shape::FirstIndexes);
    auto ledger = fixture.open();
    JournalWriter writer(*ledger, nullptr);
    QVERIFY(ImportHistory::list(*ledger).isEmpty());
    QCOMPARE(LedgerFixture::faultOf([&] { ImportHistory::undo(writer, 1); }),
             QStringLiteral("要撤销的导入已不存在"));
    // The pattern covers both daoru and daorupici.
    QVERIFY(LedgerFixture::rows(*ledger,
                                QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE 'daoru%'"))
                .isEmpty());
}

// Each change is the SET list of an UPDATE, pasted in as it stands, so it may name more than one
// column; `changed` tells whether the fingerprint must differ afterwards.
void ImportHistoryTest::theFingerprintTellsAnyChangedValue_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changed");
    // 12.50 and the typed 12.5 are the same number once stored.
    QTest::newRow("same amount written again") << QStringLiteral("金额 = 12.50") << false;
    QTest::newRow("same remark written again") << QStringLiteral("备注 = '3号午饭'") << false;
    QTest::newRow("date") << QStringLiteral("日期 = '2013-02-02'") << true;
    QTest::newRow("direction") << QStringLiteral("方向 = '收'") << true;
    QTest::newRow("item") << QStringLiteral("项目 = '餐饮--午餐'") << true;
    QTest::newRow("amount by a cent") << QStringLiteral("金额 = 12.51") << true;
    QTest::newRow("member") << QStringLiteral("成员 = '爸爸'") << true;
    QTest::newRow("necessary") << QStringLiteral("是否必须 = '是'") << true;
    QTest::newRow("remark") << QStringLiteral("备注 = '晚饭'") << true;
    QTest::newRow("remark emptied") << QStringLiteral("备注 = ''") << true;
    QTest::newRow("remark null") << QStringLiteral("备注 = NULL") << true;
    // Joined with their type codes the texts read the same: "3否" "33号午饭" against "3否3" "3号午饭".
    QTest::newRow("text moved to the next column")
        << QStringLiteral("是否必须 = '否3', 备注 = '号午饭'") << true;
    // The same bytes, stored as a blob instead of a text.
    QTest::newRow("item as bytes") << QStringLiteral("项目 = x'37'") << true;
}

void ImportHistoryTest::theFingerprintTellsAnyChangedValue()
{
    QFETCH(QString, change);
    QFETCH(bool, changed);
    LedgerFixture fixture;
    auto ledger = fixture.open();
    JournalWriter writer(*ledger, nullptr);
    // The item is 7, whose one byte is 0x37, so the row that stores x'37' changes the type of the
    // value and not its bytes. The remark starts with a digit for the row that moves this digit
    // into the column before.
    const qint64 key =
        writer.add(entry("2013-02-01", "支", "7", "12.5", "3号午饭"), JournalWriter::Rules::Strict);
    EntryFingerprints prints(*ledger);
    const QString before = prints.of(key);
    QCOMPARE(before.size(), 40);
    ledger->exec(QStringLiteral("UPDATE shouzhi SET %1 WHERE 编号 = %2").arg(change).arg(key));
    QCOMPARE(prints.of(key) != before, changed);
    // One entry was written, so the next key has none; the answer is an empty string and not a
    // fault.
    QCOMPARE(prints.of(key + 1), QString());
}
