/*
 * Checks a Dataset that reads its rows in blocks, as they are asked for, against full reads over a
 * second connection. The tests fill a ledger with addEntries(), show it in
 * TDataModule2::ADOQuery1() as the journal or as a query's selection, and then read, write or let
 * go of rows in some order. The row count and each row must then equal the expected list, so a
 * block that skips, repeats or misplaces a row shows up. One test checks the row count that
 * triggers keep for OrderedRows.
 */
#include "JournalBlocksTest.h"

#include "JournalEntry.h"
#include "JournalWrites.h"
#include "LedgerFixture.h"
#include "OrderedRows.h"
#include "TDataModule2.h"
#include "TextRules.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

const QString kDate = QStringLiteral("日期");
// The name of the key column; LedgerFixture::kKey is something else, the key that opens the
// ledger.
const QString kKey = QStringLiteral("编号");

// Asking for a value of a row that is not held makes the dataset read it, so comparing rows is
// also what drives the reading of blocks.
QVariantList rowOf(const Dataset& dataset, int row)
{
    QVariantList values;
    for (int c = 0; c < dataset.fieldCount(); ++c)
        values << dataset.value(row, c);
    return values;
}

// The journal as a full read of the same statement gives it.
QList<QVariantList> fullJournal(Ledger& ledger)
{
    // A dataset of its own for each call, so nothing read earlier can slip into the expected rows.
    Dataset full(ledger);
    full.runQuery(TDataModule2::kJournalSql);
    QList<QVariantList> rows;
    for (int row = 0; row < full.recordCount(); ++row)
        rows << rowOf(full, row);
    return rows;
}

// Day 0 is 2013-01-01, so day 39, the last that addEntries() uses, is 2013-02-09.
QString dayText(int offset)
{
    return TextRules::dateText(QDate(2013, 1, 1).addDays(offset));
}

// 1 500 entries on 40 days, so blocks start and end inside runs of one date.
void addEntries(const LedgerFixture& fixture, int count = 1500)
{
    // A fixed seed keeps the spread of entries the same from run to run. The tests take their
    // expected rows from the ledger and do not work them out from the seed.
    QRandomGenerator random(20130517);
    auto ledger = fixture.open();
    ledger->exec(QStringLiteral("BEGIN"));
    // Every third entry is 收, so 1500 entries hold 1000 of 支. The number in the remark makes each
    // row differ from the others, whatever the random values are.
    for (int i = 0; i < count; ++i)
        LedgerFixture::addEntry(
            *ledger, dayText(random.bounded(40)), i % 3 ? QStringLiteral("支") : QStringLiteral("收"),
            double(random.bounded(100000)) / 100, QStringLiteral("项目%1").arg(random.bounded(9)),
            QStringLiteral("成员%1").arg(random.bounded(4)), QStringLiteral("备注%1").arg(i));
    ledger->exec(QStringLiteral("COMMIT"));
}

// A query's selection over the 40 days of addEntries(), as the query page words it.
struct Selection
{
    // Kept apart from the whole statement, because runSelection() takes both.
    QString condition;
    // The values for the names after the colons in the condition.
    QVariantMap parameters;
    QString sql() const
    {
        // The key comes second in the order, so entries of one date have a fixed order among
        // themselves and a block may start in the middle of a date.
        return QStringLiteral("select * from shouzhi where ") + condition +
               QStringLiteral(" order by 日期, 编号");
    }
};

// Tests pick these by position: 0 is every day, 1 the 支 entries of days 5 to 30, 2 an item and a
// member. A new order here also needs the names in selectionReadInAnyOrderShowsTheFullRead_data()
// moved.
QList<Selection> selections()
{
    const QString range = QStringLiteral("日期>=:start and 日期<=:end");
    const QVariantMap allDays{{QStringLiteral("start"), dayText(0)}, {QStringLiteral("end"), dayText(39)}};
    QVariantMap someDays{{QStringLiteral("start"), dayText(5)}, {QStringLiteral("end"), dayText(30)}};
    QVariantMap expense = someDays;
    // 26 of the 40 days and two thirds of their entries come to about 650 of 1500, enough for the
    // tests that start from row 400.
    expense.insert(QStringLiteral("direction"), QStringLiteral("%支%"));
    QVariantMap itemMember = allDays;
    // Matches each item addEntries() makes, 项目0 to 项目8, so it is the member that narrows the
    // result, to about a quarter of the entries.
    itemMember.insert(QStringLiteral("item"), QStringLiteral("%目%"));
    itemMember.insert(QStringLiteral("member"), QStringLiteral("%成员2%"));
    return {{range, allDays},
            {QStringLiteral("方向 like :direction and ") + range, expense},
            {QStringLiteral("项目 like :item and 成员 like :member and ") + range, itemMember}};
}

QList<QVariantList> fullRead(Ledger& ledger, const Selection& selection)
{
    Dataset full(ledger);
    full.runQuery(selection.sql(), selection.parameters);
    QList<QVariantList> rows;
    for (int row = 0; row < full.recordCount(); ++row)
        rows << rowOf(full, row);
    return rows;
}

// Rows visited as the grid visits them: down, up, at random, from the end page by page up.
QList<int> readingOrder(const QString& kind, int n)
{
    // Whatever is not "down", "up" or "jumps" gets the last order, so a misspelt kind ends up
    // there too.
    QList<int> order;
    if (kind == QLatin1String("down") || kind == QLatin1String("up")) {
        for (int row = 0; row < n; ++row)
            order << (kind == QLatin1String("down") ? row : n - 1 - row);
    } else if (kind == QLatin1String("jumps")) {
        // Seeded, so a failure comes back on the next run. Some rows come up twice and others not
        // at all; the caller walks through all rows afterwards.
        QRandomGenerator random(11);
        for (int i = 0; i < 300; ++i)
            order << int(random.bounded(n));
    } else {
        // The top page may be cut short: 650 rows give pages from 630, 610 and so on down to 10,
        // and then -10, where qMax() leaves rows 0 to 9.
        for (int page = n - 20; page > -20; page -= 20)
            for (int row = qMax(0, page); row < page + 20; ++row)
                order << row;
    }
    return order;
}

} // namespace

void JournalBlocksTest::anyOrderOfReadingShowsTheFullJournal_data()
{
    QTest::addColumn<QList<int>>("order");
    // Has to be the default count of addEntries(), since the orders index its journal. As a
    // multiple of 20 it also makes the last page start exactly at row 0.
    const int n = 1500;
    QList<int> down, up, jumps, endThenUp;
    for (int row = 0; row < n; ++row) {
        down << row;
        up << n - 1 - row;
    }
    QRandomGenerator random(7);
    for (int i = 0; i < 400; ++i)
        jumps << int(random.bounded(n));
    // As a grid does after a jump to the end and a scroll back up a page at a time.
    for (int page = n - 20; page >= 0; page -= 20)
        for (int row = page; row < page + 20; ++row)
            endThenUp << row;
    QTest::newRow("walk down") << down;
    QTest::newRow("walk up from the last row") << up;
    QTest::newRow("random jumps") << jumps;
    QTest::newRow("end first, then page by page up") << endThenUp;
}

void JournalBlocksTest::anyOrderOfReadingShowsTheFullJournal()
{
    QFETCH(QList<int>, order);
    LedgerFixture fixture;
    addEntries(fixture);
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    data.journalReload();
    Dataset& journal = data.ADOQuery1();
    // Its own connection, so the expected rows do not pass through the dataset being tested.
    auto reader = fixture.open();
    const QList<QVariantList> expected = fullJournal(*reader);
    // Checked before this test has asked for a row: the count may not depend on how much was read.
    QCOMPARE(journal.recordCount(), expected.size());
    for (int row : order)
        QCOMPARE(rowOf(journal, row), expected[row]);
    // Every row read at the end agrees as well: no block overlaps or skips a row.
    for (int row = 0; row < journal.recordCount(); ++row)
        QCOMPARE(rowOf(journal, row), expected[row]);
}

void JournalBlocksTest::writesAmongUnreadRowsKeepTheJournalOrder_data()
{
    // A word that the test turns into a call; one it does not know is taken as a delete.
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("readFirst"); // the one row read before the write
    QTest::newRow("add with the newest date") << "add newest" << 0;
    QTest::newRow("add with an old date, among unread rows") << "add old" << 0;
    QTest::newRow("change a read row to a date among unread rows") << "edit row" << 3;
    QTest::newRow("change an unread row by its key") << "edit key" << 0;
    // Its unread neighbour above must not be read after the write: that block
    // would hold the changed row a second time, at its new place.
    QTest::newRow("change the first row of a jump to a day later") << "edit row a day later" << 900;
    QTest::newRow("delete a row read after a jump") << "delete" << 900;
    QTest::newRow("delete the last row") << "delete" << 1499;
}

void JournalBlocksTest::writesAmongUnreadRowsKeepTheJournalOrder()
{
    QFETCH(QString, write);
    QFETCH(int, readFirst);
    LedgerFixture fixture;
    addEntries(fixture);
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    data.journalReload();
    Dataset& journal = data.ADOQuery1();
    auto reader = fixture.open();
    // Makes the row current, which is what removeCurrent() deletes; reading it then brings in its
    // block, so the write meets both rows already read and rows not yet read.
    journal.setCurrentRow(readFirst);
    const QVariantList readRow = rowOf(journal, readFirst);
    const int keyColumn = journal.fieldIndex(kKey);

    // Stays 0 for a delete, which leaves no entry to look for; the checks after the write branch
    // on it.
    qint64 written = 0;
    if (write.startsWith(QLatin1String("add"))) {
        // Day 400 lies after the other dates and puts the entry at the end, while day 11 falls in
        // the middle of the 40 days.
        written = JournalWrites::add(
            data, JournalWrites::entry(write == QLatin1String("add newest") ? dayText(400) : dayText(11),
                                       QStringLiteral("7.25"), QStringLiteral("新")));
    } else if (write == QLatin1String("edit row a day later")) {
        written = JournalWrites::modifyRow(data, readFirst,
                                           [](EntryValues& values) { values.date = values.date.addDays(1); });
    } else if (write == QLatin1String("edit row")) {
        // About 37 entries fall on a day, so going from row 3 to day 5 carries the entry past well
        // over a hundred rows.
        written = JournalWrites::modifyRow(
            data, readFirst, [](EntryValues& values) { values.date = TextRules::parseDate(dayText(5)); });
    } else if (write == QLatin1String("edit key")) {
        // A row far down that no block has read yet.
        written = fullJournal(*reader)[1200][keyColumn].toLongLong();
        JournalEntry::modify(data.journal(), written,
                             JournalWrites::entry(dayText(39), QStringLiteral("3"), QStringLiteral("新")));
    } else {
        JournalEntry::removeCurrent(data.journal());
    }

    // Read after the write, so it gives the order that the changed journal has now.
    const QList<QVariantList> expected = fullJournal(*reader);
    QCOMPARE(journal.recordCount(), expected.size());
    if (written != 0) {
        // After an add or a change the dataset stands on the written entry, at whatever row the
        // order now gives it.
        QCOMPARE(journal.fieldKey(), written);
        QCOMPARE(rowOf(journal, journal.currentRow()), expected[journal.currentRow()]);
    } else {
        // After a delete the same row number shows the next entry. Deleting row 1499 leaves 1499
        // rows, so the current row becomes 1498.
        QCOMPARE(journal.currentRow(), qMin(readFirst, expected.size() - 1));
        // The key is part of the row, so no other entry can be taken for the deleted one.
        QVERIFY(!expected.contains(readRow));
    }
    for (int row = 0; row < journal.recordCount(); ++row)
        QCOMPARE(rowOf(journal, row), expected[row]);
}

void JournalBlocksTest::keptRowCountFollowsEveryWriter()
{
    LedgerFixture fixture(LedgerShapes::Shape::CoveringIndexes);
    addEntries(fixture, 50);
    auto ledger = fixture.open();
    // One object for the whole test, so each count() has to notice what was written since the
    // last.
    OrderedRows rows(*ledger, QStringLiteral("shouzhi"), kDate, kKey);
    // Without the kept count the rows are counted.
    QCOMPARE(rows.count(), 50);
    // Sets up the kept count for a journal that already has 50 rows, so it has to start from 50
    // and not from 0.
    Schema::migrate(*ledger);
    QCOMPARE(rows.count(), 50);
    // Another connection, plain statements: the triggers keep the count.
    {
        auto other = fixture.open();
        LedgerFixture::addEntry(*other, dayText(3), QStringLiteral("收"), 2.0);
        LedgerFixture::addEntry(*other, dayText(4), QStringLiteral("支"), 2.0);
        other->exec(QStringLiteral("DELETE FROM shouzhi WHERE 编号 IN (SELECT 编号 FROM shouzhi LIMIT 5)"));
    }
    // 50 and 2 added, less 5 deleted.
    QCOMPARE(rows.count(), 47);
    // Emptying the journal takes the count to zero, and a second migration changes nothing.
    ledger->exec(QStringLiteral("DELETE FROM shouzhi"));
    Schema::migrate(*ledger);
    QCOMPARE(rows.count(), 0);
    // Read directly as well, because count() would also give 0 by counting if the kept row were
    // missing.
    QCOMPARE(LedgerFixture::rows(*ledger, QStringLiteral("SELECT 行数 FROM hangshu")),
             (QList<QVariantList>{{qint64(0)}}));
    // A count no trigger could have left is not trusted: the rows are counted.
    LedgerFixture::addEntry(*ledger, dayText(5), QStringLiteral("支"), 1.0);
    // Negative, fractional and text. The journal holds one entry, so the answer is 1 each time.
    for (const char* damaged : {"-3", "2.5", "'很多'"}) {
        ledger->exec(QStringLiteral("UPDATE hangshu SET 行数 = %1").arg(QLatin1String(damaged)));
        QCOMPARE(rows.count(), 1);
    }
}

void JournalBlocksTest::datesThatAreNotTextAreReadWhole()
{
    LedgerFixture fixture;
    addEntries(fixture, 300);
    {
        // A file written by another tool that skipped the date checks.
        auto ledger = fixture.open();
        // Lets SQLite store dates that the table's own checks would refuse; the setting holds for
        // this connection alone.
        ledger->exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        // The date is passed as text, so the entry goes in with an empty one and is set to NULL in
        // the next step.
        LedgerFixture::addEntry(*ledger, QString(), QStringLiteral("支"), 1.0);
        ledger->exec(QStringLiteral("UPDATE shouzhi SET 日期 = NULL WHERE 日期 = ''"));
        ledger->exec(QStringLiteral("UPDATE shouzhi SET 日期 = 20130105 WHERE 编号 = 7"));
    }
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    data.journalReload();
    Dataset& journal = data.ADOQuery1();
    auto reader = fixture.open();
    const QList<QVariantList> expected = fullJournal(*reader);
    // 300 entries and the one without a date. In SQL no comparison with NULL is true, so a read
    // that went on from the last date it saw would miss that row.
    QCOMPARE(journal.recordCount(), 301);
    for (int row = journal.recordCount() - 1; row >= 0; --row)
        QCOMPARE(rowOf(journal, row), expected[row]);
}

void JournalBlocksTest::selectionReadInAnyOrderShowsTheFullRead_data()
{
    QTest::addColumn<int>("selection");
    QTest::addColumn<QString>("order");
    // In the order of selections(), since the test gets the position and not the name.
    const QStringList names{QStringLiteral("every day"), QStringLiteral("expense of some days"),
                            QStringLiteral("an item and a member")};
    // Three selections in four orders give twelve rows. The text of the last order is none that
    // readingOrder() knows by name, so it takes the final branch.
    for (int s = 0; s < names.size(); ++s)
        for (const char* order : {"down", "up", "jumps", "end, then page by page up"})
            QTest::addRow("%s, %s", qPrintable(names[s]), order) << s << QString::fromLatin1(order);
}

void JournalBlocksTest::selectionReadInAnyOrderShowsTheFullRead()
{
    QFETCH(int, selection);
    QFETCH(QString, order);
    LedgerFixture fixture;
    addEntries(fixture);
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    const Selection chosen = selections().at(selection);
    Dataset& shown = data.ADOQuery1();
    shown.runSelection(chosen.sql(), chosen.condition, chosen.parameters);
    auto reader = fixture.open();
    const QList<QVariantList> expected = fullRead(*reader, chosen);
    // Guards the test itself: a result of only a block or two would hardly show reads that cross
    // from one block to another. It fails if kBlock grows or the entries change too much.
    QVERIFY(expected.size() > 2 * OrderedRows::kBlock);
    QCOMPARE(shown.recordCount(), expected.size());
    // The dataset reports the statement it was given, although it reads the rows in parts.
    QCOMPARE(shown.sql(), chosen.sql());
    for (int row : readingOrder(order, int(expected.size())))
        QCOMPARE(rowOf(shown, row), expected[row]);
    // A second pass, which also covers the rows that the jumps left out.
    for (int row = 0; row < shown.recordCount(); ++row)
        QCOMPARE(rowOf(shown, row), expected[row]);
}

void JournalBlocksTest::writesIntoASelectionStandWhereAFullReadPutsThem_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("readFirst"); // the one row read before the write
    // A selection takes a new row at its end and keeps a changed one where it
    // was, whatever its date or whether it still matches.
    QTest::newRow("add, outside the selection's days") << "add" << 0;
    QTest::newRow("change an unread row by its key") << "edit key" << 0;
    QTest::newRow("change a row read after a jump to another date") << "edit row" << 400;
    QTest::newRow("delete a row read after a jump") << "delete" << 400;
}

void JournalBlocksTest::writesIntoASelectionStandWhereAFullReadPutsThem()
{
    QFETCH(QString, write);
    QFETCH(int, readFirst);
    LedgerFixture fixture;
    addEntries(fixture);
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    // Days 5 to 30 leave dates outside the selection on both sides, for the writes to move entries
    // to.
    const Selection chosen = selections().at(1);
    Dataset& shown = data.ADOQuery1();
    shown.runSelection(chosen.sql(), chosen.condition, chosen.parameters);
    auto reader = fixture.open();
    // Changed by hand from here on. A full read after the write would leave out entries dated
    // outside the selection, while the dataset goes on showing them.
    QList<QVariantList> expected = fullRead(*reader, chosen);
    const int keyColumn = shown.fieldIndex(kKey);
    shown.setCurrentRow(readFirst);
    // Reads one entry as it stands at the time of the call, so it has to be called after the
    // write.
    const auto stored = [&](qint64 key) {
        Dataset row(*reader);
        row.runQuery(QStringLiteral("select * from shouzhi where 编号 = :k"), {{QStringLiteral("k"), key}});
        return rowOf(row, 0);
    };

    if (write == QLatin1String("add")) {
        // Day 39 is outside the selection, yet the entry is shown, as the last row.
        const qint64 key = JournalWrites::add(
            data, JournalWrites::entry(dayText(39), QStringLiteral("7.25"), QStringLiteral("新")));
        expected << stored(key);
    } else if (write == QLatin1String("edit key")) {
        // Ten rows from the end, far from row 0, the one read before the write.
        const int place = int(expected.size()) - 10;
        const qint64 key = expected[place][keyColumn].toLongLong();
        JournalEntry::modify(data.journal(), key,
                             JournalWrites::entry(dayText(2), QStringLiteral("3"), QStringLiteral("新")));
        expected[place] = stored(key);
        // Changing an entry by its key also makes its row the current one.
        QCOMPARE(shown.currentRow(), place);
    } else if (write == QLatin1String("edit row")) {
        // Day 33 is past the last day of the selection; the row keeps its place all the same.
        const qint64 key = JournalWrites::modifyRow(
            data, readFirst, [](EntryValues& values) { values.date = TextRules::parseDate(dayText(33)); });
        expected[readFirst] = stored(key);
        QCOMPARE(shown.currentRow(), readFirst);
    } else {
        JournalEntry::removeCurrent(data.journal());
        // The rows below move up by one, so row 400 now shows the entry that followed.
        expected.removeAt(readFirst);
        QCOMPARE(shown.currentRow(), readFirst);
    }
    QCOMPARE(shown.recordCount(), expected.size());
    for (int row = 0; row < shown.recordCount(); ++row)
        QCOMPARE(rowOf(shown, row), expected[row]);
}

void JournalBlocksTest::fullReadAfterOnlyTheLastBlockWasHeld()
{
    // A result shown at its end holds one block, far from the top; the next
    // statement, read whole, must not start where that block started.
    LedgerFixture fixture;
    addEntries(fixture);
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    const Selection every = selections().at(0);
    Dataset& shown = data.ADOQuery1();
    shown.runSelection(every.sql(), every.condition, every.parameters);
    // Called for its effect, the reading of the block that holds the last row; the value itself is
    // not needed.
    shown.value(shown.recordCount() - 1, 0);
    const QString sql = QStringLiteral("select * from shouzhi where ") + every.condition +
                        QStringLiteral(" order by 日期, 编号 limit 300");
    shown.runQuery(sql, every.parameters);
    auto reader = fixture.open();
    // Condition and order are the same, so the first 300 rows of the unlimited read are the ones
    // the limit lets through.
    const QList<QVariantList> expected = fullRead(*reader, every).mid(0, 300);
    QCOMPARE(shown.recordCount(), 300);
    for (int row = 0; row < shown.recordCount(); ++row)
        QCOMPARE(rowOf(shown, row), expected[row]);
}

void JournalBlocksTest::aWalkThatLetsGoOfItsRowsReadsThemAgain_data()
{
    // False shows the journal through journalReload(), true a query's result through
    // runSelection().
    QTest::addColumn<bool>("selection");
    QTest::newRow("the journal") << false;
    QTest::newRow("a query's result") << true;
}

void JournalBlocksTest::aWalkThatLetsGoOfItsRowsReadsThemAgain()
{
    // As an export walks every row: the rows it passed are let go of, and
    // whatever reads them later (the grid, a second export) gets them again.
    QFETCH(bool, selection);
    LedgerFixture fixture;
    addEntries(fixture);
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    Dataset& shown = data.ADOQuery1();
    auto reader = fixture.open();
    const Selection every = selections().at(0);
    QList<QVariantList> expected;
    if (selection) {
        shown.runSelection(every.sql(), every.condition, every.parameters);
        expected = fullRead(*reader, every);
    } else {
        data.journalReload();
        expected = fullJournal(*reader);
    }
    QCOMPARE(shown.recordCount(), expected.size());
    for (int row = 0; row < shown.recordCount(); ++row) {
        // The row just before the current one is kept: at row 100 the call names 99, so rows up to
        // 98 may go. At row 0 it names -1, before which there is nothing.
        if (row % 100 == 0)
            shown.releaseRowsBefore(row - 1);
        QCOMPARE(rowOf(shown, row), expected[row]);
    }
    // Leaves no more than the last row to be held, so the walk back up has to read the others
    // again.
    shown.releaseRowsBefore(shown.recordCount() - 1);
    // A dataset that had changed over to holding the whole result would pass the comparison below
    // without reading a block again.
    QVERIFY(shown.readsInBlocks());
    for (int row = shown.recordCount() - 1; row >= 0; --row)
        QCOMPARE(rowOf(shown, row), expected[row]);
}
