/*
 * Runs JournalWriter against ledger files from LedgerFixture and reads the result back with SQL.
 * An entry goes into shouzhi, a deleted one is moved to huishouzhan, and a writer given a
 * BalanceTotals also moves the count and sum kept in yue. Tests of those sums call totals.read
 * before the first write, so that there are stored totals to move. Failure tests take snapshots,
 * provoke the fault inside a transaction and compare the tables again, often through a second
 * connection, which sees committed data only. A function ending in _data fills the table of rows
 * for the test of the same name.
 */
#include "JournalWriterTest.h"

#include "BalanceTotals.h"
#include "JournalWriter.h"
#include "LedgerError.h"
#include "LedgerFixture.h"
#include "RecycleBin.h"

#include <QDateTime>
#include <QFile>
#include <QTest>
#include <sqlcipher/sqlite3.h>

namespace {

// The fixed order lets two reads be compared as whole lists, so a snapshot taken before a failed
// write shows any added, lost or altered row.
const QString kJournal = QStringLiteral("select * from shouzhi order by 编号");
using Rules = JournalWriter::Rules;

// A valid expense of 2013-02-01 in which a test varies just what it is about. The date lies after
// 2013-01-10, the opening date used with the kept totals, so these entries count towards the 支
// total.
EntryValues values(const QString& amount, const QString& item = QStringLiteral("餐饮--午餐"))
{
    return {QDate(2013, 2, 1),    QStringLiteral("支"),      item, amount, QStringLiteral("妈妈"),
            QStringLiteral("是"), QStringLiteral("公司食堂")};
}

// The kept totals as stored, expense first: direction, from, count, sum in the
// general number form, valid.
QList<QVariantList> keptTotals(Ledger& ledger)
{
    // The comparison 方向 = '收' yields 0 for 支 and 1 for 收, which puts the expense row first
    // whatever order the rows were stored in.
    QList<QVariantList> rows = LedgerFixture::rows(
        ledger, QStringLiteral("select 方向, 起始日期, 笔数, 合计, 有效 from yue order by 方向 = '收'"));
    for (QVariantList& row : rows) {
        // Passing the stored sum through ExactSum gives one spelling per value, so expected texts
        // such as 12.7 do not depend on how the sum was written to the table. A text that
        // addDecimal refuses stays as stored and shows up in the comparison.
        ExactSum sum;
        if (sum.addDecimal(row[3].toString()))
            row[3] = sum.text();
    }
    return rows;
}

// The columns stand in the order in which shouzhi gives them, so bin rows compare directly with
// rows read from the journal before a delete. The bin's own 序号 serves for sorting only, and the
// delete time is checked separately.
const QString kBinRows =
    QStringLiteral("select 编号, 日期, 方向, 项目, 金额, 成员, 是否必须, 备注 from huishouzhan "
                   "order by 序号");

// The stored totals are current and equal what a full sum of the journal gives.
void compareKeptTotalsWithARecount(Ledger& ledger)
{
    // A check that fails in here marks the running test as failed but returns from this helper
    // alone; the calling test carries on after it.
    const QList<QVariantList> kept = keptTotals(ledger);
    QCOMPARE(kept.size(), 2);
    for (const QVariantList& row : kept) {
        // The valid flag has to be 1 already. Otherwise the sums below could agree although the
        // stored row was not marked as current.
        QCOMPARE(row.at(4).toLongLong(), qint64(1));
        Statement sum(ledger, BalanceTotals::sumStatement());
        sum.bind(QStringLiteral("d"), row.at(0));
        sum.bind(QStringLiteral("a"), row.at(1));
        QVERIFY(sum.step());
        ExactSum full;
        // An aggregate over no rows can be null, for example once the single 收 entry has been
        // deleted. Nothing is added then and full keeps its starting value.
        if (sum.columnType(0) != SQLITE_NULL)
            QVERIFY(full.addDecimal(sum.columnText(0)));
        QCOMPARE(row.at(3).toString(), full.text());
        QCOMPARE(row.at(2).toLongLong(), sum.columnInt(1));
    }
}

// Four entries of different kinds, the kept totals current; returns their 编号.
QVector<qint64> fourEntries(JournalWriter& writer)
{
    // The callers pick entries by index, so the order matters: index 1 is the single 收 entry, the
    // others are 支. The expenses come to 12.3 + 0.1 + 0.00001 = 12.40001, a sum that shows whether
    // small parts get lost, and the remark with a line break shows whether text survives a trip
    // through the bin.
    QVector<qint64> keys;
    keys << writer.add(values(QStringLiteral("12.3")), Rules::Typed);
    keys << writer.add({QDate(2013, 2, 3), QStringLiteral("收"), QStringLiteral("工资"),
                        QStringLiteral("8000.55"), QStringLiteral("爸爸"), QStringLiteral("否"),
                        QStringLiteral("二月\n补发")},
                       Rules::Typed);
    keys << writer.add(values(QStringLiteral("0.1"), QStringLiteral("交通")), Rules::Typed);
    keys << writer.add(values(QStringLiteral("0.00001"), QStringLiteral("零钱")), Rules::Typed);
    return keys;
}

QList<QVariantList> journalRowsOf(Ledger& ledger, const QVector<qint64>& keys)
{
    // One query for each key keeps the rows in the order of the keys, where a single query would
    // return them in an order of its own. A key that is no longer in the journal adds no row, so
    // the size of the result tells how many are left.
    QList<QVariantList> rows;
    for (const qint64 key : keys)
        rows += LedgerFixture::rows(ledger, QStringLiteral("select * from shouzhi where 编号 = %1").arg(key));
    return rows;
}

} // namespace

// Checks the values a committed batch leaves in the table, the keys it returns and the moment at
// which other connections can see it. The amounts are read together with typeof to make sure that
// they are stored as numbers and not as the typed text.
void JournalWriterTest::addManyStoresTrimmedValuesAtTheEnd()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    // With an entry already present, the keys of the batch have to continue after it instead of
    // starting from the beginning.
    const qint64 earlier =
        LedgerFixture::addEntry(*ledger, QStringLiteral("2013-01-20"), QStringLiteral("收"), 9);
    // This second connection sees the rows only once they are committed. Asking through the
    // writer's own connection would show them at once and prove nothing about the transaction.
    auto reader = fixture.open();
    const QString added =
        QStringLiteral("select 编号, 日期, 方向, 项目, 金额, typeof(金额), 成员, 是否必须, 备注 "
                       "from shouzhi where 编号 > %1 order by 编号")
            .arg(earlier);

    JournalWriter writer(*ledger, nullptr);
    QList<qint64> keys;
    // The callback's result decides the outcome: true commits the batch, false gives it up. Here
    // it is true only if the reader still finds none of the new rows after four calls of add.
    QVERIFY(writer.addMany(Rules::Strict, [&](JournalWriter::Batch& batch) {
        keys << batch.add({QDate(2013, 2, 1), QStringLiteral(" 支\t"), QStringLiteral("  餐饮--午餐"),
                           QStringLiteral(" 12.30 "), QStringLiteral("妈妈\r\n"), QStringLiteral("是"),
                           QStringLiteral(" 公司食堂 ")});
        // The date is earlier than that of the entry before it, yet the key is the next one: keys
        // follow the order of the calls, not the dates.
        keys << batch.add({QDate(2012, 12, 31), QStringLiteral("收"), QStringLiteral("利息"),
                           QStringLiteral("0.1"), QStringLiteral("爸爸"), QStringLiteral("否"), QString()});
        // Fifteen digits are accepted and come back exactly. The full-width blank U+3000 in front
        // of the remark is expected to stay, unlike the ASCII blanks, tab and line end trimmed
        // from the first entry.
        keys << batch.add({QDate(2013, 2, 1), QStringLiteral("支"), QStringLiteral("房租"),
                           QStringLiteral("123456789012345"), QStringLiteral("爸爸"), QStringLiteral("是"),
                           QStringLiteral("\u3000整年")});
        // What no ledger text may hold goes before the trim: the blank after it is trimmed too.
        keys << batch.add({QDate(2013, 2, 2), QStringLiteral("支\uFFFE"), QStringLiteral("餐饮\uFFFF"),
                           QStringLiteral("5\uFDD0"), QStringLiteral("妈妈"), QStringLiteral("是"),
                           QStringLiteral("\uFFFF 备注\uFFFE")});
        // Nothing shows elsewhere before the end.
        return LedgerFixture::rows(*reader, added).isEmpty();
    }));
    QCOMPARE(keys, (QList<qint64>{earlier + 1, earlier + 2, earlier + 3, earlier + 4}));

    const QList<QVariantList> expected{
        {keys[0], "2013-02-01", "支", "餐饮--午餐", 12.3, "real", "妈妈", "是", "公司食堂"},
        {keys[1], "2012-12-31", "收", "利息", 0.1, "real", "爸爸", "否", ""},
        {keys[2], "2013-02-01", "支", "房租", 123456789012345.0, "real", "爸爸", "是", "\u3000整年"},
        {keys[3], "2013-02-02", "支", "餐饮", 5.0, "real", "妈妈", "是", "备注"},
    };
    const QList<QVariantList> stored = LedgerFixture::rows(*reader, added);
    QCOMPARE(stored.size(), expected.size());
    for (int row = 0; row < stored.size(); ++row) {
        QCOMPARE(stored[row].size(), expected[row].size());
        // Both sides are compared as text, because the expected list mixes keys, string literals
        // and doubles. The amount typed as 12.30 with blanks around it thus has to read 12.3.
        for (int column = 0; column < stored[row].size(); ++column)
            QCOMPARE(stored[row][column].toString(), expected[row][column].toString());
    }
    // An empty remark is stored as an empty text, as the entry page stores it.
    QCOMPARE(LedgerFixture::rows(*reader, QStringLiteral("select count(*) from shouzhi where 备注 is null")),
             (QList<QVariantList>{{qint64(0)}}));
}

void JournalWriterTest::addManyGivenUpLeavesTheJournalUnchanged_data()
{
    QTest::addColumn<QString>("how");
    // The expected text is compared as a beginning, so whatever the database adds after it does
    // not matter.
    QTest::addColumn<QString>("fault"); // what addMany throws on; empty for a cancel

    QTest::newRow("refused by the rules") << "rules"
                                          << "“1.2.3”不是有效的金额";
    QTest::newRow("refused by the table") << "table"
                                          << "CHECK constraint failed: shouzhi";
    QTest::newRow("cancelled") << "cancel"
                               << "";
}

void JournalWriterTest::addManyGivenUpLeavesTheJournalUnchanged()
{
    QFETCH(QString, how);
    QFETCH(QString, fault);

    LedgerFixture fixture;
    auto ledger = fixture.open();
    LedgerFixture::addEntry(*ledger, QStringLiteral("2013-01-20"), QStringLiteral("收"), 9);
    const QList<QVariantList> before = LedgerFixture::rows(*ledger, kJournal);
    JournalWriter writer(*ledger, nullptr);
    // Starting with true makes the cancelled case meaningful: the variable becomes false only if
    // addMany returned and said so. When addMany throws, the assignment does not take place.
    bool stored = true;
    const QString text = LedgerFixture::faultOf([&] {
        // The table case needs the Typed rules, under which the entry without a date gets as far
        // as the table and is refused by its CHECK constraint.
        stored = writer.addMany(how == QLatin1String("table") ? Rules::Typed : Rules::Strict,
                                [&](JournalWriter::Batch& batch) {
                                    // Two good entries go in first, so there is something to take
                                    // back when the third one fails or the batch is cancelled.
                                    batch.add(values(QStringLiteral("5")));
                                    batch.add(values(QStringLiteral("7.5"), QStringLiteral("买菜")));
                                    if (how == QLatin1String("rules"))
                                        batch.add(values(QStringLiteral("1.2.3")));
                                    if (how == QLatin1String("table")) {
                                        EntryValues badDate = values(QStringLiteral("1"));
                                        badDate.date = QDate();
                                        batch.add(badDate);
                                    }
                                    // Reached in the cancelled case only; in the other two the
                                    // last add throws before it.
                                    return false;
                                });
    });
    if (fault.isEmpty())
        QVERIFY2(text.isEmpty() && !stored, qPrintable(text));
    else
        QVERIFY2(text.startsWith(fault), qPrintable(text));
    QCOMPARE(LedgerFixture::rows(*ledger, kJournal), before);
    // A newly opened connection confirms that nothing reached the file, while the line before it
    // looks through the connection that ran the batch.
    QCOMPARE(LedgerFixture::rows(*fixture.open(), kJournal), before);
    // SQLite reports autocommit as on only while no transaction is open. A transaction left behind
    // would make the next batch fail at its start and keep the lock.
    QVERIFY(sqlite3_get_autocommit(ledger->handle()));
}

void JournalWriterTest::addManyOnABusyFileFailsAtOnce()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    auto other = fixture.open();
    // BEGIN IMMEDIATE takes the write lock right away, without a write having to follow, so the
    // other connection holds the file from here on.
    other->exec(QStringLiteral("BEGIN IMMEDIATE"));
    // A wait of 50 milliseconds lets the busy error come quickly instead of holding up the test
    // run.
    sqlite3_busy_timeout(ledger->handle(), 50);
    JournalWriter writer(*ledger, nullptr);

    // The transaction itself fails, before any row is offered.
    bool asked = false;
    QCOMPARE(LedgerFixture::faultOf(
                 [&] { writer.addMany(Rules::Strict, [&](JournalWriter::Batch&) { return asked = true; }); }),
             QStringLiteral("database is locked"));
    // The callback sets the flag as its first act, so false proves that it was not run: the lock
    // is needed before any entry is asked for.
    QVERIFY(!asked);
    QVERIFY(sqlite3_get_autocommit(ledger->handle()));
    other->exec(QStringLiteral("ROLLBACK"));
    QCOMPARE(LedgerFixture::rows(*ledger, kJournal).size(), 0);

    // Once the other program lets go, a batch goes through.
    QVERIFY(writer.addMany(Rules::Strict, [](JournalWriter::Batch& batch) {
        batch.add(values(QStringLiteral("5")));
        return true;
    }));
    QCOMPARE(LedgerFixture::rows(*other, kJournal).size(), 1);
}

void JournalWriterTest::failedCommitRollsTheBatchBack()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    // The reader below needs at least one row: its step has to return true, both to stay in the
    // middle of the statement and to ask addMany for a commit.
    LedgerFixture::addEntry(*ledger, QStringLiteral("2013-01-20"), QStringLiteral("收"), 9);
    const QList<QVariantList> before = LedgerFixture::rows(*ledger, kJournal);
    sqlite3_busy_timeout(ledger->handle(), 50);

    auto other = fixture.open();
    JournalWriter writer(*ledger, nullptr);
    // Declared outside the callback so that the statement is still open when addMany commits after
    // the callback has returned. As a local variable in there it would end too early and the
    // commit would go through.
    std::unique_ptr<Statement> reading;
    // A reader in the middle of a statement keeps the commit from writing the file.
    QCOMPARE(LedgerFixture::faultOf([&] {
                 writer.addMany(Rules::Strict, [&](JournalWriter::Batch& batch) {
                     batch.add(values(QStringLiteral("5")));
                     reading = std::make_unique<Statement>(*other, kJournal);
                     return reading->step();
                 });
             }),
             QStringLiteral("database is locked"));
    // Ending the statement releases its read lock before the tables are looked at again.
    reading.reset();
    QVERIFY(sqlite3_get_autocommit(ledger->handle()));
    QCOMPARE(LedgerFixture::rows(*other, kJournal), before);
    QCOMPARE(LedgerFixture::rows(*ledger, kJournal), before);
}

// The entry page's rules take any direction and leave empty values to the page;
// a bill's rules refuse them. Both refuse an amount outside the amount rule.
void JournalWriterTest::rulesDecideWhatIsRefused_data()
{
    // The number is an index into the fields array of the test below, so both have to be changed
    // together.
    QTest::addColumn<int>("field"); // 0 none, 1 direction, 2 item, 3 member, 4 amount
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typedFault");
    QTest::addColumn<QString>("strictFault");

    QTest::newRow("as typed") << 0 << QString() << ""
                              << "";
    QTest::newRow("other direction") << 1 << "收入"
                                     << ""
                                     << "方向必须是“收”或“支”";
    // A single blank counts as empty, since the values are trimmed before the strict rules look at
    // them.
    QTest::newRow("no item") << 2 << " "
                             << ""
                             << "项目不能为空";
    QTest::newRow("no member") << 3 << ""
                               << ""
                               << "成员不能为空";
    QTest::newRow("amount with a unit") << 4 << "12元"
                                        << "“12元”不是有效的金额"
                                        << "“12元”不是有效的金额";
    // One digit more than the longest amount the batch test stores, which has fifteen.
    QTest::newRow("sixteen digits") << 4 << "1234567890123456"
                                    << "“1234567890123456”不是有效的金额"
                                    << "“1234567890123456”不是有效的金额";
}

void JournalWriterTest::rulesDecideWhatIsRefused()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, typedFault);
    QFETCH(QString, strictFault);

    LedgerFixture fixture;
    auto ledger = fixture.open();
    JournalWriter writer(*ledger, nullptr);
    EntryValues entry = values(QStringLiteral("5"));
    // Index 0 is a null pointer for the row that changes nothing; the check of field > 0 keeps it
    // from being written through.
    QString* fields[] = {nullptr, &entry.direction, &entry.item, &entry.member, &entry.amount};
    if (field > 0)
        *fields[field] = text;
    for (const auto& [rules, fault] :
         {std::pair{Rules::Typed, typedFault}, std::pair{Rules::Strict, strictFault}}) {
        // Counted anew for each rule set, because the Typed round may have added an entry before
        // the Strict round starts.
        const int before = LedgerFixture::rows(*ledger, kJournal).size();
        // The rules are copied into r because C++17 does not let a lambda capture a structured
        // binding.
        QCOMPARE(LedgerFixture::faultOf([&, r = rules] { writer.add(entry, r); }), fault);
        QCOMPARE(LedgerFixture::rows(*ledger, kJournal).size(), before + (fault.isEmpty() ? 1 : 0));
    }
}

// Single writes and a batch alike leave the kept totals current, with the exact
// sums a full sum gives: the balance line then reads them without summing.
void JournalWriterTest::everyWriteMovesTheKeptTotals()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    BalanceTotals totals(*ledger);
    const QDate from(2013, 1, 10);
    totals.read(from); // stores the totals of the empty journal
    // Passing the totals is what makes the writer move them; tests that do not look at sums pass a
    // null pointer instead.
    JournalWriter writer(*ledger, &totals);

    const qint64 lunch = writer.add(values(QStringLiteral("12.3")), Rules::Typed);
    QVERIFY(writer.addMany(Rules::Strict, [](JournalWriter::Batch& batch) {
        // A hundred times 0.1 has to give exactly 10. Added up as binary doubles it would drift
        // away from that in the last places.
        for (int i = 0; i < 100; ++i)
            batch.add(values(QStringLiteral("0.1")));
        batch.add({QDate(2013, 2, 3), QStringLiteral("收"), QStringLiteral("工资"), QStringLiteral("8000.55"),
                   QStringLiteral("爸爸"), QStringLiteral("是"), QString()});
        // Before the opening date: counted nowhere.
        batch.add({QDate(2013, 1, 9), QStringLiteral("收"), QStringLiteral("工资"), QStringLiteral("1"),
                   QStringLiteral("爸爸"), QStringLiteral("是"), QString()});
        return true;
    }));
    EntryValues changed = values(QStringLiteral("2.7"));
    // Replaces the 12.3 of the first entry, so the old amount has to be taken out and the new one
    // added: 2.7 + 10 = 12.7, with the count unchanged.
    writer.modify(lunch, changed, Rules::Typed);
    // Added and removed again: the 40 must leave no trace in the sum or in the count.
    const qint64 gone = writer.add(values(QStringLiteral("40")), Rules::Typed);
    writer.remove(gone);

    // The 101 expenses are the modified entry and the hundred of the batch. The 收 total counts one
    // entry, because the one of 2013-01-09 lies before the opening date.
    QCOMPARE(keptTotals(*ledger), (QList<QVariantList>{{QStringLiteral("支"), QStringLiteral("2013-01-10"),
                                                        qint64(101), QStringLiteral("12.7"), qint64(1)},
                                                       {QStringLiteral("收"), QStringLiteral("2013-01-10"),
                                                        qint64(1), QStringLiteral("8000.55"), qint64(1)}}));
    // A full sum agrees.
    Statement sum(*ledger, BalanceTotals::sumStatement());
    // The statement takes the direction as d and the opening date as a, and gives the sum in its
    // first column.
    sum.bind(QStringLiteral("d"), QStringLiteral("支"));
    sum.bind(QStringLiteral("a"), QStringLiteral("2013-01-10"));
    QVERIFY(sum.step());
    ExactSum full;
    QVERIFY(full.addDecimal(sum.columnText(0)));
    QCOMPARE(full.text(), QStringLiteral("12.7"));

    // Emptying the journal leaves both totals current at zero.
    bool besideRan = false;
    // The callback receives the ledger and has to be run by removeAll; the flag shows that it was.
    writer.removeAll([&besideRan](Ledger&) { besideRan = true; });
    QVERIFY(besideRan);
    QCOMPARE(LedgerFixture::rows(*ledger, kJournal).size(), 0);
    QCOMPARE(keptTotals(*ledger), (QList<QVariantList>{{QStringLiteral("支"), QStringLiteral("2013-01-10"),
                                                        qint64(0), QStringLiteral("0"), qint64(1)},
                                                       {QStringLiteral("收"), QStringLiteral("2013-01-10"),
                                                        qint64(0), QStringLiteral("0"), qint64(1)}}));
}

void JournalWriterTest::deletedEntriesGoIntoTheBin_data()
{
    QTest::addColumn<bool>("many");
    QTest::addColumn<QVector<int>>("deleted"); // indexes into the four entries
    QTest::newRow("remove") << false << QVector<int>{1};
    // The indexes are out of order on purpose: the bin has to list the entries in the order in
    // which they were asked for, not by 编号.
    QTest::newRow("removeMany") << true << QVector<int>{3, 0, 1};
    // Index -1 becomes a key that no entry has. It has to be passed over without stopping the
    // delete of the other one.
    QTest::newRow("removeMany with a gone key") << true << QVector<int>{2, -1};
}

// Each deleted entry is in the bin exactly as it was stored, with its 编号 and
// the time of the delete; the journal and the kept totals are as without a bin.
void JournalWriterTest::deletedEntriesGoIntoTheBin()
{
    QFETCH(bool, many);
    QFETCH(QVector<int>, deleted);
    LedgerFixture fixture;
    auto ledger = fixture.open();
    BalanceTotals totals(*ledger);
    totals.read(QDate(2013, 1, 10));
    JournalWriter writer(*ledger, &totals);
    const QVector<qint64> keys = fourEntries(writer);
    // kept starts as a copy of the four keys and loses each deleted one, so it ends up as what the
    // journal must still hold.
    QVector<qint64> chosen, kept = keys;
    for (const int index : deleted) {
        chosen << (index < 0 ? 999 : keys.at(index));
        if (index >= 0)
            kept.removeOne(keys.at(index));
    }
    // Keeps the order of chosen but leaves out the key that does not exist, since these rows are
    // compared one by one with the bin.
    QVector<qint64> gone;
    for (const qint64 key : chosen)
        if (keys.contains(key))
            gone << key;
    // The rows have to be read before the delete; afterwards the journal can no longer tell what
    // they held.
    const QList<QVariantList> before = journalRowsOf(*ledger, gone);
    QCOMPARE(before.size(), gone.size());

    // Both bounds are written in the bin's own time form because the check compares texts. They
    // are inclusive, as the delete may fall into the same unit of time as either of them.
    const QString start = QDateTime::currentDateTime().toString(RecycleBin::kTimeForm);
    if (many)
        writer.removeMany([&](Ledger&) { return chosen; });
    else
        writer.remove(chosen.value(0));
    const QString end = QDateTime::currentDateTime().toString(RecycleBin::kTimeForm);

    QCOMPARE(LedgerFixture::rows(*ledger, kBinRows), before);
    for (const QVariantList& row :
         LedgerFixture::rows(*ledger, QStringLiteral("select 删除时间 from huishouzhan"))) {
        QVERIFY2(row.at(0).toString() >= start && row.at(0).toString() <= end,
                 qPrintable(row.at(0).toString()));
    }
    QCOMPARE(journalRowsOf(*ledger, gone), QList<QVariantList>());
    QCOMPARE(journalRowsOf(*ledger, kept).size(), kept.size());
    compareKeptTotalsWithARecount(*ledger);
}

void JournalWriterTest::restoreBringsEntriesBack_data()
{
    QTest::addColumn<bool>("oldKeyTaken");
    QTest::newRow("old 编号 free") << false;
    QTest::newRow("old 编号 taken") << true;
}

// Restored entries are field for field what was deleted, under the old 编号
// when it is free and a new one otherwise; the bin forgets them.
void JournalWriterTest::restoreBringsEntriesBack()
{
    QFETCH(bool, oldKeyTaken);
    LedgerFixture fixture;
    auto ledger = fixture.open();
    BalanceTotals totals(*ledger);
    totals.read(QDate(2013, 1, 10));
    JournalWriter writer(*ledger, &totals);
    const QVector<qint64> keys = fourEntries(writer);
    const QList<QVariantList> before = journalRowsOf(*ledger, keys);
    // Deletes two neighbouring entries of different directions, so the restore has to move both
    // totals.
    writer.removeMany([&](Ledger&) { return QVector<qint64>{keys[1], keys[2]}; });
    totals.read(QDate(2013, 1, 10)); // current again after the other tool's write below
    if (oldKeyTaken) {
        // Another tool wrote an entry under the 编号 the first deleted entry had.
        ledger->exec(
            QStringLiteral("insert into shouzhi (编号, 日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                           "values (%1, '2013-03-01', '支', '其他', 5, '妈妈', '否', '')")
                .arg(keys[1]));
        // The insert above went past the writer, so the totals are read again before restore has
        // to move them.
        totals.read(QDate(2013, 1, 10));
    }
    const QList<QVariantList> binned =
        LedgerFixture::rows(*ledger, QStringLiteral("select 序号 from huishouzhan order by 序号"));
    QCOMPARE(binned.size(), 2);

    // restore takes the bin's 序号, not the 编号 of the entries. No bin row has the number 12345, and
    // it must be skipped: two keys come back for three numbers.
    const QVector<qint64> restored =
        writer.restore({binned[0][0].toLongLong(), binned[1][0].toLongLong(), qint64(12345)});
    // keys.last() is the highest 编号 in the journal, so a new key is one above it. With keys 1 to
    // 4, the entry that was number 2 comes back as 2, or as 5 if 2 is taken.
    const qint64 newKey = oldKeyTaken ? keys.last() + 1 : keys[1];
    QCOMPARE(restored, (QVector<qint64>{newKey, keys[2]}));
    QList<QVariantList> expected = {before[1], before[2]};
    // The 编号 is the one column that may differ from the deleted row; the rest is compared as it
    // was.
    expected[0][0] = newKey;
    QCOMPARE(journalRowsOf(*ledger, restored), expected);
    QCOMPARE(LedgerFixture::rows(*ledger, kBinRows), QList<QVariantList>());
    compareKeptTotalsWithARecount(*ledger);
}

void JournalWriterTest::removeAllEmptiesTheBin()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    JournalWriter writer(*ledger, nullptr);
    const QVector<qint64> keys = fourEntries(writer);
    // Puts one entry into the bin while three stay in the journal, so removeAll has something to
    // clear in both tables.
    writer.remove(keys[0]);
    QCOMPARE(LedgerFixture::rows(*ledger, kBinRows).size(), 1);
    writer.removeAll();
    QCOMPARE(LedgerFixture::rows(*ledger, kJournal), QList<QVariantList>());
    QCOMPARE(LedgerFixture::rows(*ledger, kBinRows), QList<QVariantList>());
}

void JournalWriterTest::aFailedDeleteLeavesJournalAndBinAsTheyWere_data()
{
    QTest::addColumn<QString>("trigger"); // %1: the 编号 of the last entry
    QTest::addColumn<bool>("many");
    // The last entry refuses to go, after the others were copied and deleted.
    const QString deleteRefused = QStringLiteral("before delete on shouzhi when old.编号 = %1");
    QTest::newRow("remove, delete refused") << deleteRefused << false;
    QTest::newRow("removeMany, delete refused") << deleteRefused << true;
    // Here the copy into the bin fails instead of the delete, after the first two entries were
    // accepted.
    QTest::newRow("removeMany, bin refuses")
        << QStringLiteral("before insert on huishouzhan when new.编号 = %1") << true;
}

void JournalWriterTest::aFailedDeleteLeavesJournalAndBinAsTheyWere()
{
    QFETCH(QString, trigger);
    QFETCH(bool, many);
    LedgerFixture fixture;
    auto ledger = fixture.open();
    BalanceTotals totals(*ledger);
    totals.read(QDate(2013, 1, 10));
    JournalWriter writer(*ledger, &totals);
    const QVector<qint64> keys = fourEntries(writer);
    // An undone delete must not cost the bin what it held before; an empty bin could not show
    // that.
    writer.remove(keys[0]); // one entry in the bin already
    // Filled in two steps: the inner arg puts the key into the trigger's condition, the outer one
    // puts that text into the statement. raise(abort) hands its message on as the error text
    // checked below.
    ledger->exec(QStringLiteral("create trigger refuse %1 begin select raise(abort, '不许删除'); end")
                     .arg(trigger.arg(keys[3])));
    // The snapshots are taken after the trigger exists and right before the attempt, so a
    // difference can come only from the failed delete.
    const QList<QVariantList> journal = LedgerFixture::rows(*ledger, kJournal);
    const QList<QVariantList> bin = LedgerFixture::rows(*ledger, QStringLiteral("select * from huishouzhan"));
    const QList<QVariantList> kept = keptTotals(*ledger);

    const QString fault = LedgerFixture::faultOf([&] {
        if (many)
            writer.removeMany([&](Ledger&) { return QVector<qint64>{keys[1], keys[2], keys[3]}; });
        else
            writer.remove(keys[3]);
    });
    QCOMPARE(fault, QStringLiteral("不许删除"));
    QCOMPARE(LedgerFixture::rows(*ledger, kJournal), journal);
    QCOMPARE(LedgerFixture::rows(*ledger, QStringLiteral("select * from huishouzhan")), bin);
    QCOMPARE(keptTotals(*ledger), kept);
}

// A ledger opened without its migration (here: the bin dropped) gets the bin at
// its first delete; a read-only one is left without it and deletes fail as before.
void JournalWriterTest::aLedgerWithoutTheBinGetsItAtTheFirstDelete()
{
    LedgerFixture fixture;
    qint64 first = 0, second = 0;
    {
        // The block closes this connection before the permissions change, so the ledger is opened
        // again under the new ones.
        auto ledger = fixture.open();
        ledger->exec(QStringLiteral("drop table huishouzhan"));
        JournalWriter writer(*ledger, nullptr);
        first = writer.add(values(QStringLiteral("3")), Rules::Typed);
        second = writer.add(values(QStringLiteral("4")), Rules::Typed);
        writer.remove(first);
        QCOMPARE(LedgerFixture::rows(*ledger, kBinRows).size(), 1);
        QCOMPARE(LedgerFixture::rows(*ledger, kJournal).size(), 1);
        // Dropped a second time so that the read-only part below starts without a bin as well.
        ledger->exec(QStringLiteral("drop table huishouzhan"));
    }
    QFile::setPermissions(fixture.ledgerPath(), QFile::ReadOwner);
    // A trial open for writing tells whether the permissions hold for this user. For root they do
    // not, and the rest would prove nothing.
    if (QFile(fixture.ledgerPath()).open(QIODevice::ReadWrite))
        QSKIP("root writes into a read-only file");
    auto ledger = fixture.open();
    QVERIFY(!RecycleBin::ensureTable(*ledger));
    JournalWriter writer(*ledger, nullptr);
    // The word comes from SQLite's own message for a write to a read-only database; the remaining
    // checks make sure that the entry is still there.
    QVERIFY(LedgerFixture::faultOf([&] { writer.remove(second); }).contains(QStringLiteral("readonly")));
    QVERIFY(!RecycleBin::hasTable(*ledger));
    QCOMPARE(LedgerFixture::rows(*ledger, kJournal).size(), 1);
}
