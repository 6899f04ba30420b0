/*
 * Runs the recycle bin against a fixture ledger: entries go in through JournalWriter, are removed
 * into the bin and are read back with bin.list(). Writer, bin and test statements work on one
 * ledger, so a test can rewrite deletion times in huishouzhan between the removal and the check.
 * That makes order and age limits independent of the clock.
 */
#include "RecycleBinTest.h"

#include "JournalWriter.h"
#include "LedgerFixture.h"
#include "RecycleBin.h"
#include "TextRules.h"

#include <QTest>

namespace {

using Rules = JournalWriter::Rules;

// Item, member and flag are fixed here, and listsTheLatestDeletedFirst compares against the same
// three texts, so a change must be made in both places.
EntryValues entry(const QString& date, const QString& direction, const QString& amount, const QString& remark)
{
    return {TextRules::parseDate(date), direction, QStringLiteral("日用"), amount, QStringLiteral("奶奶"),
            QStringLiteral("否"),       remark};
}

// Sets when each binned entry was deleted, by its old 编号.
void deletedAt(Ledger& ledger, qint64 entryKey, const QString& time)
{
    // Matches a row only once the entry has been removed into the bin; called earlier, the update
    // would change nothing and report no error.
    Statement set(ledger, QStringLiteral("update huishouzhan set 删除时间 = ? where 编号 = ?"));
    set.bind(1, time);
    set.bind(2, entryKey);
    set.step();
}

// Keeps the order of the list, so one comparison checks both which entries are there and how they
// are sorted.
QStringList remarksOf(const QVector<RecycleBin::Entry>& entries)
{
    QStringList remarks;
    for (const RecycleBin::Entry& binned : entries)
        remarks << binned.values.remark;
    return remarks;
}

} // namespace

void RecycleBinTest::listsTheLatestDeletedFirst()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    JournalWriter writer(*ledger, nullptr);
    RecycleBin bin(*ledger, writer);
    QVERIFY(bin.list().isEmpty());
    const qint64 a = writer.add(entry("2013-02-01", "支", "12.5", "甲"), Rules::Typed);
    const qint64 b = writer.add(entry("2013-02-02", "收", "0.1", "乙"), Rules::Typed);
    const qint64 c = writer.add(entry("2013-02-03", "支", "300", "丙"), Rules::Typed);
    writer.removeMany([&](Ledger&) { return QVector<qint64>{a, b, c}; });
    deletedAt(*ledger, a, QStringLiteral("2024-05-02 08:00:00"));
    deletedAt(*ledger, b, QStringLiteral("2024-05-01 23:59:59"));
    deletedAt(*ledger, c, QStringLiteral("2024-05-02 08:00:00")); // same second as 甲, binned after it

    const QVector<RecycleBin::Entry> listed = bin.list();
    // Latest time first; within the shared second the entry binned later leads, so 丙 stands before
    // 甲, and 乙 of the day before comes last.
    QCOMPARE(remarksOf(listed), (QStringList{"丙", "甲", "乙"}));
    const RecycleBin::Entry& income = listed.at(2);
    QCOMPARE(income.entryKey, b);
    QCOMPARE(income.deletedAt, QStringLiteral("2024-05-01 23:59:59"));
    QCOMPARE(income.values.date, QDate(2013, 2, 2));
    QCOMPARE(income.values.direction, QStringLiteral("收"));
    QCOMPARE(income.values.item, QStringLiteral("日用"));
    QCOMPARE(income.values.amount, QStringLiteral("0.1"));
    QCOMPARE(income.values.member, QStringLiteral("奶奶"));
    QCOMPARE(income.values.flag, QStringLiteral("否"));
}

void RecycleBinTest::purgeKeepsWhatIsExactlyThatOld_data()
{
    // The kept remarks stand in the order of bin.list(), because the test compares the two lists
    // as they are.
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("kept");
    // Deleted (now 2024-05-31 12:00:00): 甲 exactly 90 days before, 乙 one second
    // more, 丙 an hour ago.
    QTest::newRow("90 days") << 90 << QStringList{"丙", "甲"};
    // One day more moves the limit to 2024-03-01 12:00:00, which 乙, deleted on 2024-03-02 at
    // 11:59:59, is well inside.
    QTest::newRow("91 days") << 91 << QStringList{"丙", "甲", "乙"};
    // With 0 days the limit is now itself, so even 丙, an hour old, goes.
    QTest::newRow("0 days") << 0 << QStringList{};
}

void RecycleBinTest::purgeKeepsWhatIsExactlyThatOld()
{
    QFETCH(int, days);
    QFETCH(QStringList, kept);
    LedgerFixture fixture;
    auto ledger = fixture.open();
    JournalWriter writer(*ledger, nullptr);
    RecycleBin bin(*ledger, writer);
    const qint64 a = writer.add(entry("2013-02-01", "支", "1", "甲"), Rules::Typed);
    const qint64 b = writer.add(entry("2013-02-01", "支", "2", "乙"), Rules::Typed);
    const qint64 c = writer.add(entry("2013-02-01", "支", "3", "丙"), Rules::Typed);
    writer.removeMany([&](Ledger&) { return QVector<qint64>{a, b, c}; });
    deletedAt(*ledger, a, QStringLiteral("2024-03-02 12:00:00"));
    deletedAt(*ledger, b, QStringLiteral("2024-03-02 11:59:59"));
    deletedAt(*ledger, c, QStringLiteral("2024-05-31 11:00:00"));

    const QDateTime now(QDate(2024, 5, 31), QTime(12, 0));
    // The return value counts the purged entries: with 90 days two are kept, so it must be 3 - 2 =
    // 1.
    QCOMPARE(bin.purgeOlderThan(days, now), 3 - int(kept.size()));
    QCOMPARE(remarksOf(bin.list()), kept);
}

void RecycleBinTest::emptyForgetsEverythingAndRestoresNothing()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    JournalWriter writer(*ledger, nullptr);
    RecycleBin bin(*ledger, writer);
    const qint64 a = writer.add(entry("2013-02-01", "支", "1", "甲"), Rules::Typed);
    // 乙 is never removed, so the last query shows that neither emptying the bin nor the vain
    // restore touches the journal.
    writer.add(entry("2013-02-01", "支", "2", "乙"), Rules::Typed);
    writer.remove(a);
    // Taken before the bin is emptied, since the binKey of the gone entry is needed for the
    // restore below.
    const QVector<RecycleBin::Entry> listed = bin.list();
    QCOMPARE(listed.size(), 1);
    bin.empty();
    QVERIFY(bin.list().isEmpty());
    // A stale selection of the window restores nothing.
    QCOMPARE(bin.restore({listed.at(0).binKey}), QVector<qint64>());
    QCOMPARE(LedgerFixture::rows(*ledger, QStringLiteral("select 备注 from shouzhi")),
             (QList<QVariantList>{{QStringLiteral("乙")}}));
}
