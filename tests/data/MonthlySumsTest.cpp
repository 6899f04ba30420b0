/*
 * Tests the monthly sums that are kept in tongjihuizong beside the journal shouzhi, one cell for a
 * month, direction, item and member. The state in tongjihuizongzhuangtai is 1 for current cells, 0
 * for stale ones and -1 when the journal holds an amount that cannot be summed. A JournalWriter
 * that was given the MonthlySums moves current cells along with its writes; changes made past it
 * mark them stale until ensureCurrent() builds them again. The central check compares moved cells
 * with a fresh build from the same journal.
 */
#include "MonthlySumsTest.h"

#include "ExactSum.h"
#include "JournalWriter.h"
#include "LedgerFixture.h"
#include "MonthlySums.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <sqlcipher/sqlite3.h>

namespace {

using Rules = JournalWriter::Rules;

// The amount stays text, so "0.1" reaches the writer as typed and not as a rounded double. The
// last two values are the same for all entries because no cell depends on them.
EntryValues entry(const char* date, const char* direction, const char* item, const char* amount,
                  const char* member)
{
    return {QDate::fromString(QString::fromUtf8(date), Qt::ISODate),
            QString::fromUtf8(direction),
            QString::fromUtf8(item),
            QString::fromUtf8(amount),
            QString::fromUtf8(member),
            QStringLiteral("是"),
            QStringLiteral("备注")};
}

// The cells, each sum in the general number form: a cell moved by writes may
// keep finer places ("1000E-2") than a build gives ("10E0") for the same sum.
QList<QVariantList> cells(Ledger& ledger)
{
    // The fixed order lets two lists be compared row by row. Column 6 is the sum, the one value
    // with more than one spelling.
    QList<QVariantList> rows = LedgerFixture::rows(
        ledger, QStringLiteral("SELECT 月份, 方向, 项目, 成员, 笔数, 金额笔数, 合计 FROM tongjihuizong "
                               "ORDER BY 月份, 方向, 项目, 成员"));
    for (QVariantList& row : rows) {
        if (row[6].isNull())
            continue;
        ExactSum sum;
        // A sum that cannot be parsed empties the whole result, so it fails against a filled list
        // and is not passed over.
        if (!sum.addDecimal(row[6].toString()))
            return {};
        row[6] = sum.text();
    }
    return rows;
}

// The state row has to exist already: at(0) on an empty result is out of range.
int state(Ledger& ledger)
{
    return LedgerFixture::rows(ledger, QStringLiteral("SELECT 有效 FROM tongjihuizongzhuangtai"))
        .at(0)
        .at(0)
        .toInt();
}

// The cells as a build from the journal makes them now; the state is left current.
QList<QVariantList> built(Ledger& ledger)
{
    // Setting the state by hand makes ensureCurrent() do a full build even if the cells count as
    // current, and a new MonthlySums brings nothing over from the one under test.
    ledger.exec(QStringLiteral("UPDATE tongjihuizongzhuangtai SET 有效 = 0"));
    MonthlySums fresh(ledger);
    if (!fresh.ensureCurrent())
        return {};
    return cells(ledger);
}

// A journal of two years, both directions, items with sub-items and three members.
void fill(JournalWriter& writer)
{
    writer.addMany(Rules::Strict, [](JournalWriter::Batch& batch) {
        // This entry and the next share a cell: 2 entries, 12.5 + 7.25 = 19.75. The eight entries
        // make six cells.
        batch.add(entry("2013-01-05", "支", "餐饮--午餐", "12.5", "爸爸"));
        batch.add(entry("2013-01-20", "支", "餐饮--午餐", "7.25", "爸爸"));
        batch.add(entry("2013-01-20", "支", "交通", "3", "妈妈"));
        batch.add(entry("2013-01-31", "收", "工资", "5000", "爸爸"));
        // Added as doubles, 0.1 and 0.2 give 0.30000000000000004; this cell shows whether sums are
        // kept exact.
        batch.add(entry("2013-02-03", "支", "餐饮--晚餐", "0.1", "妈妈"));
        batch.add(entry("2013-02-14", "支", "餐饮--晚餐", "0.2", "妈妈"));
        batch.add(entry("2014-02-14", "收", "奖金", "800.05", "儿子"));
        // The one entry of its cell, which the row "remove the last of a cell" relies on.
        batch.add(entry("2014-03-01", "支", "交通", "10", "儿子"));
        return true;
    });
}

// Takes the first row found, in no set order, so the condition has to fit exactly one entry.
qint64 keyOf(Ledger& ledger, const QString& where)
{
    return LedgerFixture::rows(ledger, QStringLiteral("SELECT 编号 FROM shouzhi WHERE ") + where)
        .at(0)
        .at(0)
        .toLongLong();
}

} // namespace

// The row name is also the word the test branches on. A name added here without a branch there
// ends in QFAIL.
void MonthlySumsTest::everyWriteKeepsTheCellsAsABuildWould_data()
{
    QTest::addColumn<QString>("write");
    for (const char* write :
         {"add to a new cell", "add to a cell", "modify the month", "modify the item", "modify the member",
          "modify the direction", "modify the amount", "modify an entry without member", "remove",
          "remove the last of a cell", "remove many", "restore", "add many", "remove all"})
        QTest::newRow(write) << QString::fromUtf8(write);
}

void MonthlySumsTest::everyWriteKeepsTheCellsAsABuildWould()
{
    QFETCH(QString, write);
    LedgerFixture fixture;
    auto ledger = fixture.open();
    MonthlySums sums(*ledger);
    JournalWriter writer(*ledger, nullptr, &sums);
    fill(writer);
    // Another program's entry without a member: its cell has a null in its key.
    LedgerFixture::addEntry(*ledger, QStringLiteral("2013-01-09"), QStringLiteral("支"), 4.5,
                            QStringLiteral("交通"), QString());
    // In SQL a null is not equal to a null, so a cell with a null member is missed by a plain =
    // when it is looked up. This entry puts such a cell among those that the writes move.
    ledger->exec(QStringLiteral("UPDATE shouzhi SET 成员 = NULL WHERE 日期 = '2013-01-09'"));
    QCOMPARE(state(*ledger), 0);
    // The cells must be current before the write under test, since on stale cells the writer
    // leaves them stale and there would be nothing to compare.
    QVERIFY(sums.ensureCurrent());
    QCOMPARE(state(*ledger), 1);
    QVERIFY(!cells(*ledger).isEmpty());

    const qint64 lunch = keyOf(*ledger, QStringLiteral("日期 = '2013-01-05'"));
    // Starts from the values the lunch entry already has, so each use changes a single field and
    // the effect on the cells comes from that field.
    const auto modified = [&](const std::function<void(EntryValues&)>& change) {
        EntryValues values = entry("2013-01-05", "支", "餐饮--午餐", "12.5", "爸爸");
        change(values);
        writer.modify(lunch, values, Rules::Typed);
    };
    if (write == "add to a new cell") {
        writer.add(entry("2015-07-01", "支", "医疗", "99.99", "妈妈"), Rules::Typed);
    } else if (write == "add to a cell") {
        // Joins the lunch cell of January 2013, which goes from 2 entries and 19.75 to 3 entries
        // and 19.76.
        writer.add(entry("2013-01-28", "支", "餐饮--午餐", "0.01", "爸爸"), Rules::Typed);
    } else if (write == "modify the month") {
        // One entry changes cells: January 2013 falls from 19.75 to 7.25, and February gets a new
        // cell of 12.5.
        modified([](EntryValues& v) { v.date = QDate(2013, 2, 1); });
    } else if (write == "modify the item") {
        modified([](EntryValues& v) { v.item = QStringLiteral("交通"); });
    } else if (write == "modify the member") {
        modified([](EntryValues& v) { v.member = QStringLiteral("妈妈"); });
    } else if (write == "modify the direction") {
        modified([](EntryValues& v) { v.direction = QStringLiteral("收"); });
    } else if (write == "modify the amount") {
        modified([](EntryValues& v) { v.amount = QStringLiteral("12.49"); });
    } else if (write == "modify an entry without member") {
        // The cell with the null member loses its one entry and must vanish, while that of 妈妈 for
        // the same month and item rises from 3 to 7.5.
        writer.modify(keyOf(*ledger, QStringLiteral("成员 IS NULL")),
                      entry("2013-01-09", "支", "交通", "4.5", "妈妈"), Rules::Typed);
    } else if (write == "remove") {
        writer.remove(lunch);
    } else if (write == "remove the last of a cell") {
        // The cell has to be deleted and not left with a count of 0, because a build makes no cell
        // without entries.
        writer.remove(keyOf(*ledger, QStringLiteral("日期 = '2014-03-01'")));
    } else if (write == "remove many") {
        writer.removeMany([](Ledger& l) {
            QVector<qint64> keys;
            for (const QVariantList& row :
                 LedgerFixture::rows(l, QStringLiteral("SELECT 编号 FROM shouzhi WHERE 方向 = '支'")))
                keys << row.at(0).toLongLong();
            // The query did not find 9999; it is put in as a key that should leave the cells
            // alone.
            return keys << 9999;
        });
    } else if (write == "restore") {
        // Both kinds of cell have to come back: lunch returns to a cell that still holds 7.25, the
        // other entry to one with a null member that was gone.
        writer.remove(lunch);
        writer.remove(keyOf(*ledger, QStringLiteral("成员 IS NULL")));
        QVector<qint64> bin;
        for (const QVariantList& row :
             LedgerFixture::rows(*ledger, QStringLiteral("SELECT 序号 FROM huishouzhan")))
            bin << row.at(0).toLongLong();
        QCOMPARE(writer.restore(bin).size(), 2);
    } else if (write == "add many") {
        // The same entries a second time: counts and sums double, lunch to 4 entries and 39.5.
        fill(writer);
    } else if (write == "remove all") {
        writer.removeAll();
        QVERIFY(cells(*ledger).isEmpty());
    } else {
        QFAIL("unknown write");
    }
    // Still 1 means that the writer moved the cells itself; marking them stale and leaving the
    // work to a later build would not pass.
    QCOMPARE(state(*ledger), 1);
    // Taken before built() runs, as that replaces the cells with fresh ones.
    const QList<QVariantList> kept = cells(*ledger);
    QCOMPARE(kept, built(*ledger));
}

void MonthlySumsTest::anotherConnectionsWriteMarksThemStale_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("stateAfter");
    QTest::newRow("insert")
        << "INSERT INTO shouzhi (日期, 方向, 项目, 金额, 成员) VALUES ('2013-05-01', '支', "
           "'餐饮', 8, '爸爸')"
        << 0;
    QTest::newRow("update of an amount") << "UPDATE shouzhi SET 金额 = 金额 + 1" << 0;
    QTest::newRow("update of a date") << "UPDATE shouzhi SET 日期 = '2012-12-31' WHERE 方向 = '收'" << 0;
    QTest::newRow("delete") << "DELETE FROM shouzhi WHERE 项目 = '交通'" << 0;
    // A remark is in no cell: the sums stay current.
    QTest::newRow("update of a remark") << "UPDATE shouzhi SET 备注 = '改过'" << 1;
}

void MonthlySumsTest::anotherConnectionsWriteMarksThemStale()
{
    QFETCH(QString, sql);
    QFETCH(int, stateAfter);
    LedgerFixture fixture;
    auto ledger = fixture.open();
    MonthlySums sums(*ledger);
    JournalWriter writer(*ledger, nullptr, &sums);
    fill(writer);
    QVERIFY(sums.ensureCurrent());
    const QList<QVariantList> before = cells(*ledger);

    // Plain SQL on a second connection passes by both the writer and the MonthlySums object, so
    // the mark has to be made by the database itself.
    auto other = fixture.open();
    other->exec(sql);
    QCOMPARE(state(*ledger), stateAfter);
    QVERIFY(sums.ensureCurrent());
    QCOMPARE(state(*ledger), 1);
    // Shows that the change really reached the cells, so that the comparison below is not between
    // two old states.
    if (stateAfter == 0)
        QVERIFY(cells(*ledger) != before);
    QCOMPARE(cells(*ledger), built(*ledger));
    // A write of the program's own on stale cells leaves them stale.
    other->exec(QStringLiteral("DELETE FROM shouzhi WHERE 金额 > 1000"));
    // The delete took the salary of 5000, which every row leaves above 1000. Adding an amount to
    // cells that still count that salary and calling them current would hide the error.
    writer.add(entry("2013-01-28", "支", "餐饮--午餐", "1", "爸爸"), Rules::Typed);
    QCOMPARE(state(*ledger), 0);
}

void MonthlySumsTest::anAmountNoSumHoldsLeavesThemToTheJournal()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    MonthlySums sums(*ledger);
    JournalWriter writer(*ledger, nullptr, &sums);
    fill(writer);
    auto other = fixture.open();
    other->exec(QStringLiteral("PRAGMA ignore_check_constraints = 1"));
    const qint64 bad =
        LedgerFixture::addEntry(*other, QStringLiteral("2013-02-02"), QStringLiteral("支"), 1e300);
    QVERIFY(!sums.ensureCurrent());
    // Not tried again while the journal stays as it is.
    QCOMPARE(state(*ledger), -1);
    QVERIFY(!sums.ensureCurrent());
    // Any write marks them stale; once the amount is gone they are built again.
    writer.add(entry("2013-01-28", "支", "餐饮--午餐", "1", "爸爸"), Rules::Typed);
    QCOMPARE(state(*ledger), 0);
    // The mark is 0 again, so a build is tried once more, and it fails because the amount is still
    // there.
    QVERIFY(!sums.ensureCurrent());
    writer.remove(bad);
    QVERIFY(sums.ensureCurrent());
    QCOMPARE(cells(*ledger), built(*ledger));
}

void MonthlySumsTest::aReadOnlyFileIsLeftAsItIs()
{
    LedgerFixture fixture;
    {
        auto ledger = fixture.open();
        // Without a MonthlySums the writer fills the journal alone, so the cells are empty and
        // stale when the file turns read-only. The inner scope closes this connection first.
        JournalWriter writer(*ledger, nullptr, nullptr);
        fill(writer);
    }
    QFile::setPermissions(fixture.ledgerPath(), QFileDevice::ReadOwner);
    if (QFileInfo(fixture.ledgerPath()).isWritable())
        QSKIP("the file stays writable (running as root)");
    auto ledger = fixture.open();
    MonthlySums sums(*ledger);
    // A build would have to write, so it reports false and does not throw; state and cells stay
    // untouched.
    QVERIFY(!sums.ensureCurrent());
    QCOMPARE(state(*ledger), 0);
    QVERIFY(cells(*ledger).isEmpty());
}

void MonthlySumsTest::aBuildSortsOneItemAtATime()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    LedgerFixture::addSpreadEntries(*ledger);
    // The cells as one grouped statement over the whole journal gives them.
    QList<QVariantList> whole = LedgerFixture::rows(
        *ledger,
        QStringLiteral("SELECT strftime('%Y-%m', 日期), 方向, 项目, 成员, count(*), count(金额), "
                       "exact_sum_text(金额, 编号) FROM shouzhi GROUP BY 1, 2, 3, 4 ORDER BY 1, 2, 3, 4"));
    // Brought to the same number form that cells() uses, or equal sums could differ in spelling.
    for (QVariantList& row : whole) {
        ExactSum sum;
        QVERIFY(sum.addDecimal(row[6].toString()));
        row[6] = sum.text();
    }

    ledger->exec(QStringLiteral("UPDATE tongjihuizongzhuangtai SET 有效 = 0"));
    MonthlySums sums(*ledger);
    // Set inside the lambda, so the measured peak covers the build and nothing else, and its
    // result can still be checked afterwards.
    bool built = false;
    const qint64 peak = LedgerFixture::enginePeakDuring(*ledger, [&] { built = sums.ensureCurrent(); });
    QVERIFY(built);
    // Sorting all 40 000 entries at once takes about 3 MB.
    QVERIFY2(peak < 1024 * 1024, qPrintable(QStringLiteral("the build held %1 bytes").arg(peak)));
    // Building piece by piece must not lose or split a group, so the result has to equal the
    // single grouped statement.
    QCOMPARE(cells(*ledger), whole);
}
