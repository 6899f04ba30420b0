#include "JournalReloadTest.h"

#include "LedgerFixture.h"
#include "TDataModule2.h"
#include "TextRules.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kDate = QStringLiteral("日期");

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
    Dataset fresh(ledger);
    fresh.runQuery(TDataModule2::kJournalSql);
    return snapshot(fresh);
}

QString dayText(int offset)
{
    return TextRules::dateText(QDate(2013, 1, 1).addDays(offset));
}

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
    journal.setCurrentRow(3);
    data.journalReload();
    QCOMPARE(journal.currentRow(), 0);
}

void JournalReloadTest::ownWritesKeepTheSnapshotEqualToAFullReload()
{
    LedgerFixture fixture;
    QRandomGenerator random(20130203);
    {
        // A few hundred entries over twenty days: many share a date.
        auto ledger = fixture.open();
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
    auto reader = fixture.open();
    Dataset& journal = data.ADOQuery1();
    data.journalReload();
    QCOMPARE(journal.recordCount(), 300);

    // The program's own writes must not make the reload read the journal again.
    QSignalSpy reset(&journal, &QAbstractItemModel::modelReset);
    auto setEntry = [&](const QString& date) {
        journal.setFieldText(kDate, date);
        journal.setFieldText(QStringLiteral("方向"),
                             random.bounded(2) ? QStringLiteral("支") : QStringLiteral("收"));
        journal.setFieldText(QStringLiteral("项目"), QStringLiteral("新项目%1").arg(random.bounded(5)));
        journal.setFieldText(QStringLiteral("金额"), QString::number(random.bounded(100000) / 100.0));
        journal.setFieldText(QStringLiteral("成员"), QStringLiteral("成员%1").arg(random.bounded(3)));
        journal.setFieldText(QStringLiteral("是否必须"),
                             random.bounded(2) ? QStringLiteral("是") : QStringLiteral("否"));
        journal.setFieldText(QStringLiteral("备注"), QString());
    };
    for (int step = 0; step < 200; ++step) {
        const int kind = random.bounded(10);
        const int count = journal.recordCount();
        QString what;
        if (kind < 4 || count == 0) {
            // Mostly on dates already present, sometimes before or after all of them.
            what = QStringLiteral("append");
            journal.append();
            setEntry(dayText(random.bounded(-3, 24)));
            journal.post();
        } else if (kind < 7) {
            what = QStringLiteral("edit row");
            journal.setCurrentRow(random.bounded(count));
            journal.edit();
            if (random.bounded(3))
                journal.setFieldText(kDate, dayText(random.bounded(-3, 24)));
            journal.setFieldText(QStringLiteral("金额"), QStringLiteral("%1.5").arg(random.bounded(100)));
            journal.post();
        } else if (kind < 8) {
            what = QStringLiteral("edit key");
            const int row = random.bounded(count);
            const qint64 key = journal.value(row, journal.fieldIndex(QStringLiteral("编号"))).toLongLong();
            journal.editKey(key);
            setEntry(dayText(random.bounded(-3, 24)));
            journal.post();
        } else {
            what = QStringLiteral("delete");
            journal.setCurrentRow(random.bounded(count));
            journal.deleteCurrent();
        }
        data.journalReload();
        QCOMPARE(journal.currentRow(), journal.recordCount() > 0 ? 0 : -1);
        const auto expected = freshJournal(*reader);
        const auto actual = snapshot(journal);
        QVERIFY2(actual == expected, qPrintable(QStringLiteral("after step %1 (%2)").arg(step).arg(what)));
    }
    QCOMPARE(reset.size(), 0);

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
    journal.append();
    journal.setFieldText(kDate, QStringLiteral("2013-02-01"));
    journal.setFieldText(QStringLiteral("金额"), QStringLiteral("1"));
    journal.post();
    data.journalReload();
    QCOMPARE(journal.recordCount(), 1);

    // Another program writes to the same file.
    {
        auto other = fixture.open();
        LedgerFixture::addEntry(*other, QStringLiteral("2013-03-01"), QStringLiteral("收"), 77.0,
                                QStringLiteral("外来"));
        LedgerFixture::addEntry(*other, QStringLiteral("2013-01-01"), QStringLiteral("支"), 3.0);
    }
    data.journalReload();
    QCOMPARE(journal.recordCount(), 3);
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
    journal.append();
    journal.setFieldText(kDate, QStringLiteral("2013-02-01"));
    journal.setFieldText(QStringLiteral("金额"), QStringLiteral("1"));
    journal.post();
    // Not the journal dataset's own write: the snapshot cannot know of it.
    data.ledger().exec(QStringLiteral("update shouzhi set 金额=2"));
    data.journalReload();
    QCOMPARE(journal.fieldText(QStringLiteral("金额")), QStringLiteral("2"));
    QCOMPARE(snapshot(journal), freshJournal(data.ledger()));
}

void JournalReloadTest::reloadAfterAQueryRestoresTheWholeJournal()
{
    LedgerFixture fixture;
    {
        auto ledger = fixture.open();
        for (int i = 0; i < 12; ++i)
            LedgerFixture::addEntry(*ledger, dayText(i % 4),
                                    i % 2 ? QStringLiteral("支") : QStringLiteral("收"), i);
    }
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    Dataset& journal = data.ADOQuery1();
    data.journalReload();
    const auto whole = snapshot(journal);
    QCOMPARE(whole.size(), 12);

    journal.runQuery(QStringLiteral("select * from shouzhi where 方向=:a order by 日期"),
                     {{QStringLiteral("a"), QStringLiteral("支")}});
    QCOMPARE(journal.recordCount(), 6);
    data.journalReload();
    QCOMPARE(snapshot(journal), whole);
    QCOMPARE(journal.sql(), TDataModule2::kJournalSql);

    // Editing rows of a query result, then reloading, gives the journal in order again.
    journal.runQuery(QStringLiteral("select * from shouzhi where 方向='收'"));
    journal.setCurrentRow(2);
    journal.edit();
    journal.setFieldText(kDate, QStringLiteral("2014-01-01"));
    journal.post();
    data.journalReload();
    QCOMPARE(journal.fieldText(kDate), QStringLiteral("2014-01-01"));
    QCOMPARE(snapshot(journal), freshJournal(data.ledger()));
}
