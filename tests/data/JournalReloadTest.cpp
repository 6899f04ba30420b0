/*
 * Checks that the journal rows a dataset holds stay equal to what a full read of the ledger
 * returns, after reloads, the program's own writes, writes from elsewhere and failures between
 * storing a write and updating the rows. Each test builds its own ledger through LedgerFixture and
 * drives a TDataModule2 on it, writing through JournalWrites or JournalEntry. The expected rows
 * mostly come from freshJournal, which runs the journal statement in a new dataset, often on a
 * second connection so that the comparison rests on committed data. Later tests set a hook that
 * throws before the snapshot update to force the recovery paths.
 */
#include "JournalReloadTest.h"

#include "JournalEntry.h"
#include "JournalWrites.h"
#include "LedgerError.h"
#include "LedgerFixture.h"
#include "SnapshotError.h"
#include "TDataModule2.h"
#include "TextRules.h"

#include <new>
#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kDate = QStringLiteral("日期");

// Copies the rows by index through a const reference, so the current row stays where it is and
// plays no part in a comparison. Row order does count: two snapshots with the same rows in another
// order differ.
QList<QVariantList> snapshot(const Dataset& dataset)
{
    QList<QVariantList> rows;
    for (int row = 0; row < dataset.recordCount(); ++row) {
        QVariantList values;
        for (int c = 0; c < dataset.fieldCount(); ++c)
            values << dataset.value(row, c);
        rows << values;
    }
    return rows;
}

// The journal as a fresh reading of the same statement on its own connection gives it.
QList<QVariantList> freshJournal(Ledger& ledger)
{
    // A new dataset holds nothing from earlier reads or writes, which is what lets its rows serve
    // as the expected value.
    Dataset fresh(ledger);
    fresh.runQuery(TDataModule2::kJournalSql);
    return snapshot(fresh);
}

// Turns a day offset from 2013-01-01 into the ledger's date text. Offset 0 is 2013-01-01, and a
// negative offset goes back into the year before, so -3 is 2012-12-29.
QString dayText(int offset)
{
    return TextRules::dateText(QDate(2013, 1, 1).addDays(offset));
}

// Four entries, two of them on 2013-02-03; the journal opened on them.
void addFourEntries(const LedgerFixture& fixture)
{
    auto ledger = fixture.open();
    for (const char* date : {"2013-02-01", "2013-02-03", "2013-02-03", "2013-03-01"})
        LedgerFixture::addEntry(*ledger, QString::fromLatin1(date), QStringLiteral("支"), 1.0);
}

// Counts the rows stored under a key by reading the table itself, so the result does not depend on
// what the journal dataset shows. The table name is pasted into the statement because SQL cannot
// bind one as a parameter.
int storedCount(Ledger& ledger, const QString& table, qint64 key)
{
    return int(
        LedgerFixture::rows(ledger, QStringLiteral("select 1 from %1 where 编号=%2").arg(table).arg(key))
            .size());
}

// One write as the entry page makes it; returns the key it wrote or deleted.
qint64 writeThrough(TDataModule2& data, const QString& write)
{
    // The new entry shares its date with two of the four from addFourEntries, so it has to find
    // its place among equal dates instead of going to an end.
    if (write == QLatin1String("append"))
        return JournalWrites::add(data,
                                  JournalWrites::entry(QStringLiteral("2013-02-03"), QStringLiteral("4.5")));
    if (write == QLatin1String("delete"))
        return JournalWrites::removeRow(data, 1);
    // Any name other than append and delete ends up here. Row 1 is one of the two entries of
    // 2013-02-03; with the amount alone changed it keeps its date, while 2014-01-01 makes it the
    // newest entry and moves it to the top.
    return JournalWrites::modifyRow(data, 1, [&write](EntryValues& values) {
        values.amount = QStringLiteral("4.5");
        if (write == QLatin1String("edit to another date"))
            values.date = QDate(2014, 1, 1);
    });
}

// Compares neighbouring rows by their date text, which sorts like the dates because year, month
// and day stand in that order. Equal dates pass, and so does a journal with fewer than two rows.
void checkNewestDateFirst(Dataset& journal)
{
    const int c = journal.fieldIndex(kDate);
    for (int row = 1; row < journal.recordCount(); ++row)
        QVERIFY2(journal.displayText(row - 1, c) >= journal.displayText(row, c),
                 qPrintable(QString::number(row)));
}

} // namespace

void JournalReloadTest::emptyJournalReloadsToNoRows()
{
    LedgerFixture fixture;
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    data.journalReload();
    QVERIFY(data.ADOQuery1().isOpen());
    QCOMPARE(data.ADOQuery1().recordCount(), 0);
    // The columns come from the statement and not from the rows, so they must be there even when
    // no entry exists.
    QCOMPARE(data.ADOQuery1().fieldCount(), 8);
    QVERIFY(data.ADOQuery1().atEnd());
}

void JournalReloadTest::sameDateEntriesComeTogetherNewestDateFirst()
{
    LedgerFixture fixture;
    {
        auto ledger = fixture.open();
        // Written out of date order, the three entries of 02-03 apart from each other.
        for (const char* date :
             {"2013-02-03", "2013-01-15", "2013-02-03", "2013-03-01", "2013-02-03", "2013-01-15"})
            LedgerFixture::addEntry(*ledger, QString::fromLatin1(date), QStringLiteral("支"), 1.0);
    }
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    data.journalReload();
    Dataset& journal = data.ADOQuery1();
    QStringList dates;
    for (journal.first(); !journal.atEnd(); journal.next())
        dates << journal.fieldText(kDate);
    QCOMPARE(dates, (QStringList{"2013-03-01", "2013-02-03", "2013-02-03", "2013-02-03", "2013-01-15",
                                 "2013-01-15"}));
    // Moves off the first row so that the check after the reload can tell a return to row 0 from a
    // cursor that was simply left alone.
    journal.setCurrentRow(3);
    data.journalReload();
    QCOMPARE(journal.currentRow(), 0);
}

// Runs 200 random writes with a reload after each and compares the result with a full read every
// time, so a misplaced row is caught at the step that misplaced it.
void JournalReloadTest::ownWritesKeepTheSnapshotEqualToAFullReload()
{
    LedgerFixture fixture;
    // The fixed seed gives the same sequence of numbers on every run, so the step named in a
    // failure message can be reached again.
    QRandomGenerator random(20130203);
    {
        // A few hundred entries over twenty days: many share a date.
        auto ledger = fixture.open();
        // One transaction around the 300 inserts spares a commit for each of them.
        ledger->exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < 300; ++i)
            LedgerFixture::addEntry(
                *ledger, dayText(random.bounded(20)), i % 4 ? QStringLiteral("支") : QStringLiteral("收"),
                double(random.bounded(10000)) / 100, QStringLiteral("项目%1").arg(random.bounded(7)),
                QStringLiteral("成员%1").arg(random.bounded(3)));
        ledger->exec(QStringLiteral("COMMIT"));
    }
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    // Each write is its own commit; the test needs no durability, only the order.
    data.ledger().exec(QStringLiteral("PRAGMA synchronous=OFF"));
    // The expected rows are read on a connection of their own, so they show what was committed and
    // not the state of the connection under test.
    auto reader = fixture.open();
    Dataset& journal = data.ADOQuery1();
    // The first read has to come before the spy is attached, or a reset it causes would be counted
    // against the writes.
    data.journalReload();
    QCOMPARE(journal.recordCount(), 300);

    // The program's own writes must not make the reload read the journal again.
    QSignalSpy reset(&journal, &QAbstractItemModel::modelReset);
    auto newEntry = [&](const QString& date) {
        EntryValues values;
        values.date = TextRules::parseDate(date);
        values.direction = random.bounded(2) ? QStringLiteral("支") : QStringLiteral("收");
        values.item = QStringLiteral("新项目%1").arg(random.bounded(5));
        values.amount = QString::number(random.bounded(100000) / 100.0);
        values.member = QStringLiteral("成员%1").arg(random.bounded(3));
        values.flag = random.bounded(2) ? QStringLiteral("是") : QStringLiteral("否");
        return values;
    };
    for (int step = 0; step < 200; ++step) {
        // Out of ten values, 0 to 3 append, 4 to 6 edit by row, 7 edits by key, and 8 and 9
        // delete. An empty journal forces an append, since the other branches need a row to pick.
        const int kind = random.bounded(10);
        const int count = journal.recordCount();
        QString what;
        if (kind < 4 || count == 0) {
            // Mostly on dates already present, sometimes before or after all of them.
            what = QStringLiteral("append");
            // Offsets run from -3 to 23, the upper bound being excluded, while the first entries
            // used 0 to 19. New rows can therefore land ahead of, between and behind the existing
            // dates.
            JournalWrites::add(data, newEntry(dayText(random.bounded(-3, 24))));
        } else if (kind < 7) {
            what = QStringLiteral("edit row");
            JournalWrites::modifyRow(data, random.bounded(count), [&](EntryValues& values) {
                // Two edits out of three pick a new date and may move the row; the rest change the
                // amount alone and must leave it in place.
                if (random.bounded(3))
                    values.date = TextRules::parseDate(dayText(random.bounded(-3, 24)));
                values.amount = QStringLiteral("%1.5").arg(random.bounded(100));
            });
        } else if (kind < 8) {
            what = QStringLiteral("edit key");
            const int row = random.bounded(count);
            // The key is taken from the rows shown, so a row that had slipped out of step with the
            // table would lead to the wrong record being edited here.
            const qint64 key = journal.value(row, journal.fieldIndex(QStringLiteral("编号"))).toLongLong();
            JournalEntry::modify(data.journal(), key, newEntry(dayText(random.bounded(-3, 24))));
        } else {
            what = QStringLiteral("delete");
            JournalWrites::removeRow(data, random.bounded(count));
        }
        data.journalReload();
        // A reload puts the cursor on the first row, or at -1 when the last entry has been
        // deleted.
        QCOMPARE(journal.currentRow(), journal.recordCount() > 0 ? 0 : -1);
        const auto expected = freshJournal(*reader);
        const auto actual = snapshot(journal);
        QVERIFY2(actual == expected, qPrintable(QStringLiteral("after step %1 (%2)").arg(step).arg(what)));
    }
    // This must be checked before journalReloadFull below, which is free to reset the model.
    QCOMPARE(reset.size(), 0);

    // The rows kept up through all the steps must match a complete re-read by the same dataset,
    // not just one made by another.
    const auto kept = snapshot(journal);
    data.journalReloadFull();
    QCOMPARE(snapshot(journal), kept);
    checkNewestDateFirst(journal);
}

void JournalReloadTest::writeByAnotherConnectionIsReadOnReload()
{
    LedgerFixture fixture;
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    data.journalReload();
    Dataset& journal = data.ADOQuery1();
    JournalWrites::add(data, JournalWrites::entry(QStringLiteral("2013-02-01"), QStringLiteral("1")));
    data.journalReload();
    QCOMPARE(journal.recordCount(), 1);

    // Another program writes to the same file.
    {
        // The second connection lives in its own block and is gone before the reload, so the new
        // rows can be noticed only from the file.
        auto other = fixture.open();
        LedgerFixture::addEntry(*other, QStringLiteral("2013-03-01"), QStringLiteral("收"), 77.0,
                                QStringLiteral("外来"));
        LedgerFixture::addEntry(*other, QStringLiteral("2013-01-01"), QStringLiteral("支"), 3.0);
    }
    data.journalReload();
    QCOMPARE(journal.recordCount(), 3);
    // The foreign entry of 2013-03-01 is newer than the program's own of 2013-02-01, so it must
    // come first and be the current row.
    QCOMPARE(journal.currentRow(), 0);
    QCOMPARE(journal.fieldText(QStringLiteral("项目")), QStringLiteral("外来"));
    QCOMPARE(snapshot(journal), freshJournal(data.ledger()));

    // A delete by the other program is seen as well.
    {
        auto other = fixture.open();
        other->exec(QStringLiteral("DELETE FROM shouzhi WHERE 项目='外来'"));
    }
    data.journalReload();
    QCOMPARE(journal.recordCount(), 2);
    QCOMPARE(snapshot(journal), freshJournal(data.ledger()));
}

void JournalReloadTest::writeByAnotherStatementOnTheSameConnectionIsReadOnReload()
{
    LedgerFixture fixture;
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    data.journalReload();
    Dataset& journal = data.ADOQuery1();
    // There is no reload between this write and the direct update below, so a single reload has to
    // deal with a write the dataset made and one it did not.
    JournalWrites::add(data, JournalWrites::entry(QStringLiteral("2013-02-01"), QStringLiteral("1")));
    // Not the journal dataset's own write: the snapshot cannot know of it.
    data.ledger().exec(QStringLiteral("update shouzhi set 金额=2"));
    data.journalReload();
    // The entry was added with amount 1, so a reload that trusted its old rows would still show 1.
    QCOMPARE(journal.fieldText(QStringLiteral("金额")), QStringLiteral("2"));
    QCOMPARE(snapshot(journal), freshJournal(data.ledger()));
}

void JournalReloadTest::reloadAfterAQueryRestoresTheWholeJournal()
{
    LedgerFixture fixture;
    {
        auto ledger = fixture.open();
        // Twelve entries over four dates give three per date; the odd numbers, six of them, get 支,
        // which is the count the query below expects.
        for (int i = 0; i < 12; ++i)
            LedgerFixture::addEntry(*ledger, dayText(i % 4),
                                    i % 2 ? QStringLiteral("支") : QStringLiteral("收"), i);
    }
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    Dataset& journal = data.ADOQuery1();
    data.journalReload();
    const auto whole = snapshot(journal);
    QCOMPARE(whole.size(), 12);

    // The query runs in the journal's own dataset and replaces its rows and statement. The reload
    // must notice this even though the ledger has not changed since the last one.
    journal.runQuery(QStringLiteral("select * from shouzhi where 方向=:a order by 日期"),
                     {{QStringLiteral("a"), QStringLiteral("支")}});
    QCOMPARE(journal.recordCount(), 6);
    data.journalReload();
    QCOMPARE(snapshot(journal), whole);
    QCOMPARE(journal.sql(), TDataModule2::kJournalSql);

    // Editing rows of a query result, then reloading, gives the journal in order again.
    journal.runQuery(QStringLiteral("select * from shouzhi where 方向='收'"));
    // Row 2 is counted within the query result, not the journal. Its new date is later than the
    // rest, so after the reload the entry must stand first.
    JournalWrites::modifyRow(data, 2, [](EntryValues& values) { values.date = QDate(2014, 1, 1); });
    data.journalReload();
    QCOMPARE(journal.fieldText(kDate), QStringLiteral("2014-01-01"));
    QCOMPARE(snapshot(journal), freshJournal(data.ledger()));
}

void JournalReloadTest::ownWritesFollowTheStatedOrderWithoutTheDateIndex()
{
    // A ledger without the date index (as a read-only one stays): the engine
    // sorts the rows itself, and ties come out in whatever order it scans them.
    LedgerFixture fixture;
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    data.ledger().exec(QStringLiteral("DROP INDEX shouzhi_riqi; DROP INDEX shouzhi_fangxiang_riqi_jine"));
    QList<qint64> keys;
    for (const char* date : {"2013-02-03", "2013-02-01", "2013-02-03", "2013-02-03", "2013-02-01"})
        keys << LedgerFixture::addEntry(data.ledger(), QString::fromLatin1(date), QStringLiteral("支"), 1.0);
    data.journalReloadFull();
    Dataset& journal = data.ADOQuery1();
    const int keyColumn = journal.fieldIndex(QStringLiteral("编号"));
    auto shownKeys = [&] {
        QList<qint64> shown;
        for (int row = 0; row < journal.recordCount(); ++row)
            shown << journal.value(row, keyColumn).toLongLong();
        return shown;
    };
    // Newest date first, and within a date the entry added last comes first: keys 3, 2 and 0 are
    // of 02-03, then 4 and 1 of 02-01.
    QCOMPARE(shownKeys(), (QList<qint64>{keys[3], keys[2], keys[0], keys[4], keys[1]}));

    // Appended to a date that has rows, moved onto one, changed in place.
    const qint64 appended =
        JournalWrites::add(data, JournalWrites::entry(QStringLiteral("2013-02-03"), QStringLiteral("2")));
    QCOMPARE(journal.currentRow(), 0);
    // Moves the second entry added from 02-01 to 02-03. No reload follows, so the write itself
    // must put the row in its new place and take the cursor along.
    JournalEntry::modify(data.journal(), keys[1],
                         {QDate(2013, 2, 3), QStringLiteral("支"), QStringLiteral("餐饮"),
                          QStringLiteral("1"), QStringLiteral("爸爸"), QStringLiteral("是"), QString()});
    QCOMPARE(journal.fieldKey(), keys[1]);
    JournalEntry::modify(data.journal(), keys[2],
                         {QDate(2013, 2, 3), QStringLiteral("支"), QStringLiteral("餐饮"),
                          QStringLiteral("3"), QStringLiteral("爸爸"), QStringLiteral("是"), QString()});
    // Within 02-03 the rows stand by key and not by time of writing: the moved keys[1] goes
    // between keys[2] and keys[0], and keys[2], edited last, stays where it was.
    QCOMPARE(shownKeys(), (QList<qint64>{appended, keys[3], keys[2], keys[1], keys[0], keys[4]}));
    QCOMPARE(snapshot(journal), freshJournal(data.ledger()));
}

void JournalReloadTest::storedWriteSurvivesAFailedSnapshotUpdate_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<bool>("outOfMemory");
    for (const char* write : {"append", "edit in place", "edit to another date", "delete"}) {
        // Each of the four writes is paired with both kinds of failure, which makes eight runs.
        QTest::addRow("%s, busy file", write) << QString::fromLatin1(write) << false;
        QTest::addRow("%s, out of memory", write) << QString::fromLatin1(write) << true;
    }
}

void JournalReloadTest::storedWriteSurvivesAFailedSnapshotUpdate()
{
    QFETCH(QString, write);
    QFETCH(bool, outOfMemory);

    LedgerFixture fixture;
    addFourEntries(fixture);
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    Dataset& journal = data.ADOQuery1();
    // Watches the model's signals during the recovery and reports it as a test failure if they do
    // not fit the rows, for instance when a removal is announced but not finished.
    QAbstractItemModelTester tester(&journal, QAbstractItemModelTester::FailureReportingMode::QtTest);
    int failures = 0;
    // The hook stands in for a failure after the write is stored but before the held rows are
    // updated. It throws each time it is called, so recovery must not depend on a second call
    // succeeding.
    journal.setBeforeSnapshotUpdate([&] {
        ++failures;
        if (outOfMemory)
            throw std::bad_alloc();
        throw LedgerError(QStringLiteral("database is locked"));
    });
    auto reader = fixture.open();

    // No exception may come out of this call: the entry is stored, and reading the journal again
    // is enough to recover.
    const qint64 key = writeThrough(data, write);
    QCOMPARE(failures, 1);
    const bool deleted = write == QLatin1String("delete");
    // Looked up on the other connection, so the write must have been committed and not rolled back
    // with the failed update.
    QCOMPARE(storedCount(*reader, QStringLiteral("shouzhi"), key), deleted ? 0 : 1);
    QCOMPARE(LedgerFixture::rows(*reader, QStringLiteral("select * from shouzhi")).size(),
             write == QLatin1String("append") ? 5
             : deleted                        ? 3
                                              : 4);
    QCOMPARE(journal.state(), Dataset::State::Browse);
    QCOMPARE(snapshot(journal), freshJournal(*reader));
    // After a delete the cursor stays at row 1, now held by the entry that followed; after other
    // writes it must be on the written entry, wherever its date put it.
    if (deleted)
        QCOMPARE(journal.currentRow(), 1);
    else
        QCOMPARE(journal.fieldKey(), key);

    // The reload after a write still finds the snapshot current.
    data.journalReload();
    QCOMPARE(snapshot(journal), freshJournal(*reader));
}

void JournalReloadTest::storedWriteWithAFailedRereadIsNotAFailedWrite_data()
{
    QTest::addColumn<QString>("write");
    for (const char* write : {"append", "edit in place", "delete"})
        QTest::newRow(write) << QString::fromLatin1(write);
}

void JournalReloadTest::storedWriteWithAFailedRereadIsNotAFailedWrite()
{
    QFETCH(QString, write);

    LedgerFixture fixture;
    addFourEntries(fixture);
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    Dataset& journal = data.ADOQuery1();
    QAbstractItemModelTester tester(&journal, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Right after the commit the update fails, and so does every read of the journal.
    journal.setBeforeSnapshotUpdate([&] {
        // With the table renamed, the journal statement finds no shouzhi, so the re-read that
        // normally makes up for the failed update fails too.
        data.ledger().exec(QStringLiteral("ALTER TABLE shouzhi RENAME TO shouzhi_moved"));
        throw LedgerError(QStringLiteral("database is locked"));
    });

    QString reported;
    try {
        writeThrough(data, write);
        QFAIL("the failed re-read went unreported");
    } catch (const LedgerError& e) {
        QFAIL(qPrintable(QStringLiteral("reported as a failed write: ") + e.text()));
    } catch (const SnapshotError& e) {
        reported = e.text();
    }
    QVERIFY2(reported.startsWith(QStringLiteral("记录已写入账簿")), qPrintable(reported));
    QVERIFY2(reported.contains(QStringLiteral("shouzhi")), qPrintable(reported));
    // With no current rows to show, the dataset must be closed and empty instead of keeping those
    // from before the write.
    QVERIFY(!journal.isOpen());
    QCOMPARE(journal.rowCount(), 0);

    // Giving the table its name back makes it possible to check that the write was stored once:
    // four entries become five, three or stay four.
    data.ledger().exec(QStringLiteral("ALTER TABLE shouzhi_moved RENAME TO shouzhi"));
    const auto table = LedgerFixture::rows(data.ledger(), QStringLiteral("select 编号, 金额 from shouzhi"));
    QCOMPARE(table.size(), write == QLatin1String("append") ? 5 : write == QLatin1String("delete") ? 3 : 4);
    if (write != QLatin1String("delete"))
        QCOMPARE(
            LedgerFixture::rows(data.ledger(), QStringLiteral("select 1 from shouzhi where 金额=4.5")).size(),
            1);
    // The hook is still set and would throw again, so this also shows that a plain reload recovers
    // the closed dataset without going through it.
    data.journalReload();
    QCOMPARE(snapshot(journal), freshJournal(data.ledger()));
}
