/*
 * Tests the record of imported bill rows, kept in the table daoru by source and transaction
 * number, and the count of journal entries with a given date, direction and amount. The record
 * tests each make a ledger of their own, write to it through ImportedRows and read it back by its
 * lookup or by plain SQL. The finder tests share the journal that initTestCase() fills and do not
 * change it. Where a record goes with an entry, both are written inside one JournalWriter batch.
 */
#include "ImportedRowsTest.h"

#include "EntryStore.h"
#include "ImportedRows.h"
#include "JournalWriter.h"
#include "LedgerBackup.h"
#include "LedgerError.h"
#include "LedgerFixture.h"
#include "TDataModule2.h"
#include "TextRules.h"

#include <functional>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kAlipay = QStringLiteral("alipay");
const QString kWechat = QStringLiteral("wechat");

// Asks the schema itself, because ImportedRows::recorded() gives an empty set for a ledger without
// the table as well and would not show the difference.
bool hasDaoru(Ledger& ledger)
{
    return !LedgerFixture::rows(ledger, QStringLiteral("select 1 from sqlite_master where name = 'daoru'"))
                .isEmpty();
}

// The table name is pasted into the statement, so it has to be a plain name. count(*) gives a row
// even for an empty table.
qint64 countOf(Ledger& ledger, const QString& table)
{
    return LedgerFixture::rows(ledger, QStringLiteral("select count(*) from %1").arg(table))
        .value(0)
        .value(0)
        .toLongLong();
}

// initTestCase() overwrites the date and direction; the other tests vary the amount alone.
EntryValues entry(const QString& amount)
{
    return {QDate(2013, 2, 1),      QStringLiteral("支"), QStringLiteral("网上购物"), amount,
            QStringLiteral("妈妈"), QStringLiteral("否"), QStringLiteral("账单导入")};
}

} // namespace

void ImportedRowsTest::initTestCase()
{
    // Kept for the whole test case, because the finder tests read it. A later write to it would
    // change their counts.
    m_journal = std::make_unique<LedgerFixture>();
    QVERIFY(m_journal->isValid());
    m_journalLedger = m_journal->open();
    // Stored as the entry page stores them: the double of the typed text.
    const QList<QStringList> rows{{"2013-02-01", "支", "12"},
                                  {"2013-02-01", "支", "12.0"},
                                  {"2013-02-01", "收", "0.1"},
                                  {"2013-02-02", "支", "12.50"}};
    // Two rows of 支 on 1 February hold the number 12, typed as 12 and as 12.0; the day also has a
    // 收 of 0.1, and the next day a 支 of 12.50. The counts expected from the finder come from these
    // four.
    JournalWriter(*m_journalLedger, nullptr)
        .addMany(JournalWriter::Rules::Strict, [&](JournalWriter::Batch& batch) {
            for (const QStringList& row : rows) {
                EntryValues values = entry(row[2]);
                values.date = TextRules::parseDate(row[0]);
                values.direction = row[1];
                batch.add(values);
            }
            return true;
        });
}

void ImportedRowsTest::tableIsMadeOnlyWhenAsked()
{
    LedgerFixture fixture(LedgerShapes::Shape::FirstIndexes);
    auto ledger = fixture.open();
    QVERIFY(!hasDaoru(*ledger));
    // Reading and clearing an older ledger leave it as it is.
    QCOMPARE(ImportedRows::recorded(*ledger, kAlipay, {QStringLiteral("A1")}), QSet<QString>());
    ImportedRows::clear(*ledger);
    QVERIFY(!hasDaoru(*ledger));

    // Asked twice in a row, and once more after a record is written: a table that is already there
    // is left alone, with its rows.
    ImportedRows::ensureTable(*ledger);
    ImportedRows::ensureTable(*ledger);
    QVERIFY(hasDaoru(*ledger));
    // No entry has the key 7 here: recording does not ask whether the entry exists.
    ImportedRows::record(*ledger, kAlipay, QStringLiteral("A1"), 7);
    ImportedRows::ensureTable(*ledger);
    // Closed before the file is opened again, so the check below reads what was stored in it.
    ledger.reset();

    // The program still opens a ledger that holds the table, and the record stays.
    auto reopened = Ledger::open(fixture.ledgerPath(), LedgerFixture::kKey);
    QCOMPARE(ImportedRows::recorded(*reopened, kAlipay, {QStringLiteral("A1")}), QSet<QString>{"A1"});
}

void ImportedRowsTest::recordedReportsTheSourcesOwnIds()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    ImportedRows::ensureTable(*ledger);
    ImportedRows::record(*ledger, kAlipay, QStringLiteral("2013020122001"), 3);
    ImportedRows::record(*ledger, kAlipay, QStringLiteral("2013020122002"), 4);
    ImportedRows::record(*ledger, kWechat, QStringLiteral("4200000001"), 5);

    // A number from each source, one never recorded, a repeat and a null string: the answer holds
    // just the asked source's own numbers.
    const QStringList asked{QStringLiteral("2013020122001"), QStringLiteral("4200000001"),
                            QStringLiteral("2013020122009"), QStringLiteral("2013020122001"), QString()};
    QCOMPARE(ImportedRows::recorded(*ledger, kAlipay, asked), QSet<QString>{"2013020122001"});
    QCOMPARE(ImportedRows::recorded(*ledger, kWechat, asked), QSet<QString>{"4200000001"});
    QCOMPARE(ImportedRows::recorded(*ledger, QStringLiteral("csv"), asked), QSet<QString>());
    // Asking for nothing is allowed and finds nothing.
    QCOMPARE(ImportedRows::recorded(*ledger, kAlipay, {}), QSet<QString>());

    // Each record keeps its entry's key and the local time of the import.
    const QList<QVariantList> stored = LedgerFixture::rows(
        *ledger, QStringLiteral("select 编号, 导入时间 from daoru where 来源 = 'wechat'"));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0][0].toLongLong(), 5);
    // fromString() gives an invalid time when the text has another form, and the check then prints
    // that text. The time is read as local time, so it can be compared with the clock.
    const QDateTime at =
        QDateTime::fromString(stored[0][1].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY2(at.isValid(), qPrintable(stored[0][1].toString()));
    QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTime())) < 60);
}

void ImportedRowsTest::recordedLooksUpManyIds()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    ImportedRows::ensureTable(*ledger);
    // One transaction for the 3000 inserts; without it SQLite would commit each of them by itself.
    ledger->exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < 3000; ++i)
        ImportedRows::record(*ledger, kAlipay, QStringLiteral("T%1").arg(i), i + 1);
    ledger->exec(QStringLiteral("COMMIT"));

    // The even numbers from T0 to T5998 are asked for, 3000 in all. T0 to T2998 are on record and
    // the other 1500 are not, so a lookup that lost part of the list, or gave back whatever it was
    // asked, would fail.
    QStringList asked;
    QSet<QString> expected;
    for (int i = 0; i < 6000; i += 2) {
        asked << QStringLiteral("T%1").arg(i);
        if (i < 3000)
            expected << asked.last();
    }
    QCOMPARE(ImportedRows::recorded(*ledger, kAlipay, asked), expected);
}

void ImportedRowsTest::aRowCannotBeRecordedTwice()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    ImportedRows::ensureTable(*ledger);
    ImportedRows::record(*ledger, kAlipay, QStringLiteral("A1"), 1);
    // The second call brings another key and is refused all the same: source and number together
    // make a record unique.
    QCOMPARE(LedgerFixture::faultOf([&] { ImportedRows::record(*ledger, kAlipay, QStringLiteral("A1"), 2); }),
             QStringLiteral("交易号“A1”已经导入过"));
    // The same number from another source is another row.
    ImportedRows::record(*ledger, kWechat, QStringLiteral("A1"), 3);
    // Keys 1 and 3 are there and 2 is not, so the refused call wrote nothing and left the first
    // record as it was.
    QCOMPARE(LedgerFixture::rows(*ledger, QStringLiteral("select 来源, 编号 from daoru order by 编号")),
             (QList<QVariantList>{{kAlipay, qint64(1)}, {kWechat, qint64(3)}}));
}

void ImportedRowsTest::recordFollowsItsBatch()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    ImportedRows::ensureTable(*ledger);
    JournalWriter writer(*ledger, nullptr);
    writer.addMany(JournalWriter::Rules::Strict, [](JournalWriter::Batch& batch) {
        const qint64 key = batch.add(entry(QStringLiteral("25.8")));
        ImportedRows::record(batch.ledger(), kAlipay, QStringLiteral("A1"), key);
        // False drops the batch after both writes were made, so neither the entry nor its record
        // may be left.
        return false;
    });
    QCOMPARE(countOf(*ledger, QStringLiteral("shouzhi")), 0);
    QCOMPARE(countOf(*ledger, QStringLiteral("daoru")), 0);

    // The same row imported again, this time to the end.
    qint64 key = 0;
    // This would be refused as a repeat if the dropped batch had left its record behind.
    writer.addMany(JournalWriter::Rules::Strict, [&key](JournalWriter::Batch& batch) {
        key = batch.add(entry(QStringLiteral("25.8")));
        ImportedRows::record(batch.ledger(), kAlipay, QStringLiteral("A1"), key);
        return true;
    });
    // Another connection sees only what was committed, and the join reaches the entry through the
    // key in the record.
    auto reader = fixture.open();
    QCOMPARE(LedgerFixture::rows(*reader, QStringLiteral("select d.编号, s.金额 from daoru d join shouzhi s "
                                                         "on s.编号 = d.编号 where d.交易号 = 'A1'")),
             (QList<QVariantList>{{key, 25.8}}));
}

void ImportedRowsTest::clearForgetsEveryRecord()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    ImportedRows::ensureTable(*ledger);
    ImportedRows::record(*ledger, kAlipay, QStringLiteral("A1"), 1);
    ImportedRows::record(*ledger, kWechat, QStringLiteral("W1"), 2);
    ImportedRows::clear(*ledger);
    QCOMPARE(countOf(*ledger, QStringLiteral("daoru")), 0);
    // Clearing frees the number, so this is not refused as a repeat.
    ImportedRows::record(*ledger, kAlipay, QStringLiteral("A1"), 3);
    QCOMPARE(ImportedRows::recorded(*ledger, kAlipay, {QStringLiteral("A1")}), QSet<QString>{"A1"});
}

void ImportedRowsTest::emptyJournalForgetsImportedRows_data()
{
    QTest::addColumn<bool>("withTable");
    QTest::newRow("ledger with imports") << true;
    QTest::newRow("ledger from before imports") << false;
}

void ImportedRowsTest::emptyJournalForgetsImportedRows()
{
    QFETCH(bool, withTable);

    // A ledger from before imports gets the table from the data module's migration.
    LedgerFixture fixture = withTable ? LedgerFixture() : LedgerFixture(LedgerShapes::Shape::FirstIndexes);
    {
        // The scope closes this connection before the data module opens the file.
        auto ledger = fixture.open();
        JournalWriter(*ledger, nullptr)
            .addMany(JournalWriter::Rules::Strict, [&](JournalWriter::Batch& batch) {
                const qint64 key = batch.add(entry(QStringLiteral("12")));
                if (withTable) {
                    ImportedRows::ensureTable(batch.ledger());
                    ImportedRows::record(batch.ledger(), kAlipay, QStringLiteral("A1"), key);
                }
                return true;
            });
    }
    // Fixed, because the backup is named after it: 1 March 2013, 8:30:00 gives
    // kvt-20130301-083000.bak.
    const QDateTime at(QDate(2013, 3, 1), QTime(8, 30, 0));
    QString backup;
    {
        TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
        backup = LedgerBackup::emptyJournal(data, at);
    }
    QCOMPARE(QFileInfo(backup).fileName(), QStringLiteral("kvt-20130301-083000.bak"));
    auto ledger = fixture.open();
    QCOMPARE(countOf(*ledger, QStringLiteral("shouzhi")), 0);
    // Holds for the older ledger too, which got the table when the data module opened it.
    QVERIFY(hasDaoru(*ledger));
    QCOMPARE(ImportedRows::recorded(*ledger, kAlipay, {QStringLiteral("A1")}), QSet<QString>());
    // The backup keeps what was imported, with its record.
    auto copy = Ledger::open(backup, LedgerFixture::kKey);
    // The entry is in the copy, so the copy was made before the journal was emptied.
    QCOMPARE(countOf(*copy, QStringLiteral("shouzhi")), 1);
    // The older ledger had no record to keep, so its copy gives none.
    QCOMPARE(ImportedRows::recorded(*copy, kAlipay, {QStringLiteral("A1")}).size(), withTable ? 1 : 0);
}

void ImportedRowsTest::sameEntryFinderComparesTheStoredNumber_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("count");

    const QDate day(2013, 2, 1);
    const QString out = QStringLiteral("支"), in = QStringLiteral("收");
    // 12, 12.00 and 12. are one number, which two of the stored rows hold; a comparison of texts
    // would tell them apart.
    QTest::newRow("two alike") << day << out << "12" << 2;
    QTest::newRow("trailing zeros") << day << out << "12.00" << 2;
    QTest::newRow("trailing point") << day << out << "12." << 2;
    QTest::newRow("other direction") << day << in << "12" << 0;
    QTest::newRow("other date") << day.addDays(1) << out << "12" << 0;
    QTest::newRow("other amount") << day << out << "12.01" << 0;
    QTest::newRow("a tenth") << day << in << "0.1" << 1;
    // .10 and 0.1 are read as the same double, though a double cannot hold a tenth exactly. They
    // match because both sides come from reading a text and not from a calculation.
    QTest::newRow("a tenth as .10") << day << in << ".10" << 1;
    // Typed as 12.50 in the journal and asked for as 12.5.
    QTest::newRow("cents") << day.addDays(1) << out << "12.5" << 1;
}

void ImportedRowsTest::sameEntryFinderComparesTheStoredNumber()
{
    QFETCH(QDate, date);
    QFETCH(QString, direction);
    QFETCH(QString, amount);
    QFETCH(int, count);

    SameEntryFinder finder(*m_journalLedger);
    QCOMPARE(finder.count(date, direction, amount), count);
    // The statement is reused: asking again gives the same answer.
    QCOMPARE(finder.count(date, direction, amount), count);
    // An amount that is no number is refused with a fault instead of counting as no match, even
    // after the statement has already served.
    QCOMPARE(LedgerFixture::faultOf([&] { finder.count(date, direction, QStringLiteral("12元")); }),
             QStringLiteral("“12元”不是有效的金额"));
}
