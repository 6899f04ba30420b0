/*
 * Checks how Dataset reads a query into a snapshot, walks it and serves it as a Qt item model, and
 * how the snapshot follows writes to the journal. JournalFixture holds the ledger, a dataset on
 * the whole journal and a JournalWriter. Its helpers write to the file first and only then hand
 * the key to the dataset, so a write that throws never reaches the snapshot. Tests compare
 * table(), read straight from the file, with what the dataset shows.
 */
#include "DatasetTest.h"

#include "Dataset.h"
#include "JournalWriter.h"
#include "LedgerError.h"
#include "LedgerFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// Ordered by key, so the rows of the snapshot stand in the order of JournalFixture::keys, and an
// entry added later comes last whatever its date.
const QString kAll = QStringLiteral("SELECT * FROM shouzhi ORDER BY 编号");

// A ledger with a few entries, a dataset on the whole journal that takes in
// the writer's writes to shouzhi by its key.
struct JournalFixture
{
    // Members are destroyed in reverse order: writer and dataset, which both work on the ledger,
    // go before it, and the fixture with the files goes last.
    LedgerFixture files;
    std::unique_ptr<Ledger> ledger;
    std::unique_ptr<Dataset> dataset;
    std::unique_ptr<JournalWriter> writer;
    QList<qint64> keys;

    JournalFixture()
    {
        ledger = files.open();
        ledger->exec(QStringLiteral("BEGIN"));
        // keys.at(i) is the key of row i in kAll; the tests rely on this to name rows.
        keys << LedgerFixture::addEntry(*ledger, QStringLiteral("2013-02-01"), QStringLiteral("支"), 12.5,
                                        QStringLiteral("餐饮"), QStringLiteral("妈妈"),
                                        QStringLiteral("午饭"));
        keys << LedgerFixture::addEntry(*ledger, QStringLiteral("2013-02-03"), QStringLiteral("收"), 3000.0,
                                        QStringLiteral("工资"), QStringLiteral("爸爸"));
        keys << LedgerFixture::addEntry(*ledger, QStringLiteral("2013-02-03"), QStringLiteral("支"), 5.0,
                                        QStringLiteral("交通--公交"), QStringLiteral("爸爸"));
        // 0.1 + 0.2 is stored as 0.30000000000000004, which modelShowsTheSnapshot() expects to see
        // as "0.3". The item 007 shows whether a text of digits is kept as text.
        keys << LedgerFixture::addEntry(*ledger, QStringLiteral("2013-03-01"), QStringLiteral("支"),
                                        0.1 + 0.2, QStringLiteral("007"), QStringLiteral("孩子"));
        ledger->exec(QStringLiteral("COMMIT"));
        dataset = std::make_unique<Dataset>(*ledger);
        // Names the table and key column by which the dataset later finds written and removed
        // entries.
        dataset->setBaseTable(QStringLiteral("shouzhi"), QStringLiteral("编号"));
        dataset->runQuery(kAll);
        writer = std::make_unique<JournalWriter>(*ledger, nullptr);
    }

    // Reads the file anew each time and leaves the dataset out, so the two can be compared.
    QList<QVariantList> table() { return LedgerFixture::rows(*ledger, kAll); }

    // The item 水电 is in none of the four starting entries, so a row written with these values is
    // easy to tell apart.
    static EntryValues entry(const QDate& date, const QString& amount)
    {
        return {date,     QStringLiteral("支"),   QStringLiteral("水电"),
                amount,   QStringLiteral("妈妈"), QStringLiteral("是"),
                QString()};
    }
    // A write as the entry page makes it, then taken into the dataset.
    qint64 add(const QDate& date, const QString& amount)
    {
        const qint64 key = writer->add(entry(date, amount), JournalWriter::Rules::Typed);
        // -1 says that the entry had no row before.
        dataset->placeWritten(key, -1);
        return key;
    }
    void modify(qint64 key, const EntryValues& values)
    {
        // placeWritten() is told where the entry stood before the write as well as its key.
        const int rowBefore = dataset->rowOfKey(key);
        writer->modify(key, values, JournalWriter::Rules::Typed);
        dataset->placeWritten(key, rowBefore);
    }
    void removeCurrent()
    {
        // Key and row are both taken before the removal, since dropWritten() needs them once the
        // entry is gone from the file.
        const qint64 key = dataset->fieldKey();
        const int row = dataset->currentRow();
        writer->remove(key);
        dataset->dropWritten(key, row);
    }
};

// The shown texts of one column from top to bottom; null and empty text look alike here. A
// misspelt name gives index -1, at which displayText() throws.
QStringList column(Dataset& dataset, const QString& name)
{
    QStringList texts;
    const int c = dataset.fieldIndex(name);
    for (int row = 0; row < dataset.recordCount(); ++row)
        texts << dataset.displayText(row, c);
    return texts;
}

} // namespace

void DatasetTest::runQueryBindsNamedParametersAsText_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QStringList>("items");

    // Parameter names stand in the map without the colon. Of the three expenses the one of
    // 2013-02-01 is too early, which leaves 交通--公交 and 007 in key order.
    QTest::newRow("date text and direction")
        << QStringLiteral("select * from shouzhi where 日期>=:a and 方向=:b order by 编号")
        << QVariantMap{{QStringLiteral("a"), QStringLiteral("2013-02-03")},
                       {QStringLiteral("b"), QStringLiteral("支")}}
        << QStringList{QStringLiteral("交通--公交"), QStringLiteral("007")};
    // The column holds texts, so a QDate has to be bound as "2013-02-03" to find the two entries
    // of that day.
    QTest::newRow("date value binds as its text")
        << QStringLiteral("select * from shouzhi where 日期=:a order by 编号")
        << QVariantMap{{QStringLiteral("a"), QDate(2013, 2, 3)}}
        << QStringList{QStringLiteral("工资"), QStringLiteral("交通--公交")};
    // Turned into a number, 007 would become 7 and match no entry.
    QTest::newRow("digits stay text")
        << QStringLiteral("select * from shouzhi where 项目=:x")
        << QVariantMap{{QStringLiteral("x"), QStringLiteral("007")}} << QStringList{QStringLiteral("007")};
    // The single value has to reach both places; only the entry of 2013-02-01 meets both
    // conditions.
    QTest::newRow("one parameter used twice")
        << QStringLiteral("select * from shouzhi where 日期>=:d and 日期<=:d order by 编号")
        << QVariantMap{{QStringLiteral("d"), QStringLiteral("2013-02-01")}}
        << QStringList{QStringLiteral("餐饮")};
    // The wildcards are part of the bound value, so the caller decides how LIKE matches.
    QTest::newRow("containment") << QStringLiteral("select * from shouzhi where 项目 like :x")
                                 << QVariantMap{{QStringLiteral("x"), QStringLiteral("%交通%")}}
                                 << QStringList{QStringLiteral("交通--公交")};
    QTest::newRow("no row") << QStringLiteral("select * from shouzhi where 日期>:a")
                            << QVariantMap{{QStringLiteral("a"), QStringLiteral("2013-03-01")}}
                            << QStringList{};
}

void DatasetTest::runQueryBindsNamedParametersAsText()
{
    QFETCH(QString, sql);
    QFETCH(QVariantMap, parameters);
    QFETCH(QStringList, items);

    JournalFixture f;
    f.dataset->runQuery(sql, parameters);
    QVERIFY(f.dataset->isOpen());
    QCOMPARE(column(*f.dataset, QStringLiteral("项目")), items);
    // A query with rows starts on row 0; one without has no current row and is at its end at once.
    QCOMPARE(f.dataset->currentRow(), items.isEmpty() ? -1 : 0);
    QCOMPARE(f.dataset->atEnd(), items.isEmpty());
}

void DatasetTest::missingParameterFailsAndLeavesTheDatasetClosed()
{
    JournalFixture f;
    // Opens a working query first, so the closed state below must come from the failed one.
    f.dataset->runQuery(QStringLiteral("select * from shouzhi"));
    QVERIFY(f.dataset->recordCount() > 0);
    // A misspelt name must not quietly match nothing.
    QVERIFY_THROWS_EXCEPTION(LedgerError,
                             f.dataset->runQuery(QStringLiteral("select * from shouzhi where 方向=:b"),
                                                 {{QStringLiteral("a"), QStringLiteral("支")}}));
    // The earlier rows must not stay visible after the failure, or they would pass for the answer
    // to the new query.
    QVERIFY(!f.dataset->isOpen());
    QCOMPARE(f.dataset->rowCount(), 0);
    QCOMPARE(f.dataset->currentRow(), -1);
}

void DatasetTest::nullStaysApartFromEmptyAndZero()
{
    LedgerFixture files;
    auto ledger = files.open();
    Dataset dataset(*ledger);
    // UNION ALL keeps all five rows. A plain UNION would merge 0 and 0.0, which SQLite holds
    // equal.
    dataset.runQuery(
        QStringLiteral("select NULL as v union all select '' union all select 0 union all select 0.0 "
                       "union all select '2013-02-03'"));
    QCOMPARE(dataset.recordCount(), 5);
    const QString v = QStringLiteral("v");

    // row 0: null
    QVERIFY(dataset.isNull(0, 0));
    // Null is an invalid QVariant. The text readers turn it into an empty string, while
    // fieldString(), fieldDouble() and fieldDate() throw, so a caller cannot take a missing value
    // for a real one.
    QVERIFY(!dataset.value(0, 0).isValid());
    QCOMPARE(dataset.displayText(0, 0), QString());
    QCOMPARE(dataset.fieldText(v), QString());
    QVERIFY_THROWS_EXCEPTION(LedgerError, dataset.fieldString(v));
    QVERIFY_THROWS_EXCEPTION(LedgerError, dataset.fieldDouble(v));
    QVERIFY_THROWS_EXCEPTION(LedgerError, dataset.fieldDate(v));

    // row 1: empty text
    dataset.next();
    QVERIFY(!dataset.isNull(1, 0));
    // An empty text is a valid QVariant holding an empty string. fieldString() accepts it, unlike
    // null, but it is neither a number nor a date.
    QCOMPARE(dataset.value(1, 0), QVariant(QString()));
    QCOMPARE(dataset.fieldText(v), QString());
    QCOMPARE(dataset.fieldString(v), QString());
    QVERIFY_THROWS_EXCEPTION(LedgerError, dataset.fieldDouble(v));
    QVERIFY_THROWS_EXCEPTION(LedgerError, dataset.fieldDate(v));

    // rows 2 and 3: zero, whole and real
    for (int row : {2, 3}) {
        // Whole and real zero read alike: not null, 0.0 as a number and "0" as text, without
        // decimals.
        dataset.setCurrentRow(row);
        QVERIFY(!dataset.isNull(row, 0));
        QVERIFY(dataset.value(row, 0).isValid());
        QCOMPARE(dataset.value(row, 0).toDouble(), 0.0);
        QCOMPARE(dataset.fieldText(v), QStringLiteral("0"));
        QCOMPARE(dataset.fieldDouble(v), 0.0);
    }

    // row 4: a date text reads as a date
    dataset.next();
    // next() went from row 3, set by the loop above, to row 4.
    QCOMPARE(dataset.fieldDate(v), QDate(2013, 2, 3));
}

void DatasetTest::walkVisitsEveryRowOnce()
{
    JournalFixture f;
    QStringList walked;
    // The usual walk: first() goes to row 0, next() moves on and atEnd() turns true after the last
    // row. Starting with first() makes it independent of where the dataset stood.
    for (f.dataset->first(); !f.dataset->atEnd(); f.dataset->next())
        walked << f.dataset->fieldText(QStringLiteral("项目"));
    QCOMPARE(walked, column(*f.dataset, QStringLiteral("项目")));
    QCOMPARE(walked.size(), 4);

    // Once at the end it stays there; first() starts again.
    f.dataset->next();
    QVERIFY(f.dataset->atEnd());
    f.dataset->first();
    QCOMPARE(f.dataset->currentRow(), 0);
    QCOMPARE(f.dataset->fieldText(QStringLiteral("项目")), QStringLiteral("餐饮"));

    f.dataset->runQuery(QStringLiteral("select * from shouzhi where 0"));
    // With no rows first() has nowhere to go and the dataset stays at its end, so the same loop
    // runs zero times. The columns are known all the same.
    f.dataset->first();
    QVERIFY(f.dataset->atEnd());
    QCOMPARE(f.dataset->fieldCount(), 8);
}

void DatasetTest::writtenAmountIsStoredAsTyped_data()
{
    QTest::addColumn<QString>("amount");
    // The number expected in the file; a point without digits on one side is allowed.
    QTest::addColumn<double>("stored");

    QTest::newRow("whole") << QStringLiteral("12") << 12.0;
    QTest::newRow("trailing point") << QStringLiteral("12.") << 12.0;
    QTest::newRow("leading point") << QStringLiteral(".5") << 0.5;
    QTest::newRow("two decimals") << QStringLiteral("12.50") << 12.5;
    // Typed texts are trimmed, as the entry page trims them.
    QTest::newRow("blank before") << QStringLiteral(" 12") << 12.0;
}

void DatasetTest::writtenAmountIsStoredAsTyped()
{
    QFETCH(QString, amount);
    QFETCH(double, stored);

    JournalFixture f;
    const qint64 key = f.add(QDate(2013, 2, 5), amount);
    // The entry just added becomes the current one.
    QCOMPARE(f.dataset->fieldKey(), key);
    // typeof() shows how SQLite stored the values: the amount as a real even when typed as "12",
    // the date as text and not as a number.
    const auto rows = LedgerFixture::rows(
        *f.ledger,
        QStringLiteral("SELECT typeof(金额), 金额, typeof(日期), 日期 FROM shouzhi WHERE 编号=%1").arg(key));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).at(0), QVariant(QStringLiteral("real")));
    QCOMPARE(rows.at(0).at(1).toDouble(), stored);
    QCOMPARE(rows.at(0).at(2), QVariant(QStringLiteral("text")));
    QCOMPARE(rows.at(0).at(3), QVariant(QStringLiteral("2013-02-05")));
}

void DatasetTest::badAmountWritesNothing_data()
{
    QTest::addColumn<QString>("amount");
    QTest::newRow("point alone") << QStringLiteral(".");
    QTest::newRow("two points") << QStringLiteral("1.2.3");
    QTest::newRow("unit after") << QStringLiteral("12元");
    QTest::newRow("empty") << QString();
    // Many number parsers would take this text, but a typed amount may not have an exponent.
    QTest::newRow("exponent") << QStringLiteral("1E15");
}

void DatasetTest::badAmountWritesNothing()
{
    QFETCH(QString, amount);

    JournalFixture f;
    const auto before = f.table();

    // Adding: the row is never written, the snapshot stays as it was.
    QVERIFY_THROWS_EXCEPTION(LedgerError, f.add(QDate(2013, 2, 5), amount));
    QCOMPARE(f.table(), before);
    QCOMPARE(f.dataset->recordCount(), 4);

    // Modifying: the row keeps every value it had.
    f.dataset->setCurrentRow(1);
    // Aims at the current row with the date it already has, so the amount is the only thing wrong
    // with the values given.
    QVERIFY_THROWS_EXCEPTION(LedgerError,
                             f.modify(f.keys.at(1), JournalFixture::entry(QDate(2013, 2, 3), amount)));
    QCOMPARE(f.table(), before);
    QCOMPARE(f.dataset->fieldText(QStringLiteral("金额")), QStringLiteral("3000"));
}

void DatasetTest::addPlacesTheWrittenRow()
{
    JournalFixture f;
    // A placed row is announced as one insertion; a model reset would emit no rowsInserted and
    // leave the count at 0.
    QSignalSpy inserted(f.dataset.get(), &QAbstractItemModel::rowsInserted);
    // The date falls between those of the other entries, yet the new key is the highest, so the
    // row comes last.
    const qint64 key = f.add(QDate(2013, 2, 2), QStringLiteral("88.8"));

    QCOMPARE(f.dataset->state(), Dataset::State::Browse);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(f.dataset->recordCount(), 5);
    QCOMPARE(f.dataset->fieldText(QStringLiteral("项目")), QStringLiteral("水电"));
    QCOMPARE(f.dataset->fieldDouble(QStringLiteral("金额")), 88.8);
    QCOMPARE(f.dataset->fieldText(QStringLiteral("备注")), QString());
    QCOMPARE(f.dataset->fieldKey(), key);
    QVERIFY(!f.keys.contains(key));

    const auto table = f.table();
    QCOMPARE(table.size(), 5);
    // The remark is stored as an empty text, not as null.
    QCOMPARE(table.last(),
             (QVariantList{key, QStringLiteral("2013-02-02"), QStringLiteral("支"), QStringLiteral("水电"),
                           88.8, QStringLiteral("妈妈"), QStringLiteral("是"), QString()}));

    // The snapshot row is what a fresh reading gives.
    Dataset fresh(*f.ledger);
    // Row 4 of the new reading is the added entry. Comparing value() and not the shown text also
    // catches a difference in type, such as null against empty text.
    fresh.runQuery(kAll);
    for (int c = 0; c < fresh.fieldCount(); ++c)
        QCOMPARE(f.dataset->value(f.dataset->currentRow(), c), fresh.value(4, c));
}

void DatasetTest::modifyWritesExactlyThatRow()
{
    JournalFixture f;
    // Only the changed index is replaced in this copy further down, so each comparison also proves
    // that the other rows were left alone.
    auto expected = f.table();

    // The key of a row the snapshot does not hold: the dataset shows incomes only.
    f.dataset->runQuery(QStringLiteral("select * from shouzhi where 方向='收'"));
    EntryValues changed = JournalFixture::entry(QDate(2013, 1, 31), QStringLiteral("6.5"));
    // keys.at(2) is an expense and stays one, so it is outside the income query before and after
    // the write. The file must change all the same.
    f.modify(f.keys.at(2), changed);
    expected[2] =
        QVariantList{f.keys.at(2), QStringLiteral("2013-01-31"), QStringLiteral("支"), QStringLiteral("水电"),
                     6.5,          QStringLiteral("妈妈"),       QStringLiteral("是"), QString()};
    QCOMPARE(f.table(), expected);

    // Modifying the current row keeps every other row as it was, and the row where it stood.
    f.dataset->runQuery(kAll);
    f.dataset->setCurrentRow(3);
    // Typing 0.3 replaces the stored 0.30000000000000004, so the amount really changes although
    // both are shown as "0.3".
    changed = JournalFixture::entry(QDate(2013, 3, 1), QStringLiteral("0.3"));
    changed.remark = QStringLiteral("改过");
    f.modify(f.keys.at(3), changed);
    expected[3] = QVariantList{
        f.keys.at(3), QStringLiteral("2013-03-01"), QStringLiteral("支"), QStringLiteral("水电"),
        0.3,          QStringLiteral("妈妈"),       QStringLiteral("是"), QStringLiteral("改过")};
    QCOMPARE(f.table(), expected);
    // The key decides the order and does not change, so the row stays at index 3 and stays
    // current.
    QCOMPARE(f.dataset->currentRow(), 3);
    QCOMPARE(f.dataset->fieldText(QStringLiteral("备注")), QStringLiteral("改过"));
    QCOMPARE(f.dataset->recordCount(), 4);
}

void DatasetTest::modifyOfADeletedRowFailsAndWritesNothing()
{
    JournalFixture f;
    const qint64 gone = f.keys.at(1);
    // Deleted with plain SQL, so the dataset still holds the row. The writer itself has to notice
    // that the entry is gone and fail with this very message instead of updating nothing.
    f.ledger->exec(QStringLiteral("DELETE FROM shouzhi WHERE 编号=%1").arg(gone));
    const auto before = f.table();
    QCOMPARE(LedgerFixture::faultOf([&] {
                 f.writer->modify(gone, JournalFixture::entry(QDate(2013, 2, 3), QStringLiteral("1")),
                                  JournalWriter::Rules::Typed);
             }),
             QStringLiteral("要修改的记录已不存在"));
    QCOMPARE(f.table(), before);
}

// The table refuses a date that is no day of the calendar: nothing is written,
// and the snapshot never hears of it.
void DatasetTest::refusedWriteLeavesTheTableAsItWas()
{
    JournalFixture f;
    const auto before = f.table();
    QSignalSpy inserted(f.dataset.get(), &QAbstractItemModel::rowsInserted);
    QVERIFY_THROWS_EXCEPTION(LedgerError, f.add(QDate(), QStringLiteral("1")));
    QCOMPARE(f.table(), before);
    QCOMPARE(f.dataset->recordCount(), 4);
    // No insertion was announced, so views on the model did not change for a moment either.
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(f.dataset->state(), Dataset::State::Browse);
}

void DatasetTest::removeCurrentRemovesTheRowFromFileAndSnapshot()
{
    JournalFixture f;
    auto expected = f.table();

    f.dataset->setCurrentRow(1);
    f.removeCurrent();
    expected.removeAt(1);
    QCOMPARE(f.table(), expected);
    QCOMPARE(f.dataset->recordCount(), 3);
    // Row 1 is gone and the row after it has moved up, so the index stays 1 while the entry is now
    // keys.at(2).
    QCOMPARE(f.dataset->currentRow(), 1);
    QCOMPARE(f.dataset->fieldKey(), f.keys.at(2));

    // Deleting the last row makes the row before it current.
    f.dataset->setCurrentRow(2);
    f.removeCurrent();
    expected.removeAt(2);
    QCOMPARE(f.table(), expected);
    QCOMPARE(f.dataset->currentRow(), 1);
    QCOMPARE(f.dataset->fieldKey(), f.keys.at(2));
}

void DatasetTest::removeCurrentOnAnEmptyDatasetFails()
{
    JournalFixture f;
    const auto before = f.table();
    // No entry is that late, so there is no current row whose key could be removed.
    f.dataset->runQuery(QStringLiteral("select * from shouzhi where 日期>'2099-01-01'"));
    QVERIFY_THROWS_EXCEPTION(LedgerError, f.removeCurrent());
    QCOMPARE(f.table(), before);
    QCOMPARE(f.dataset->recordCount(), 0);
}

void DatasetTest::runCommandLeavesTheDatasetClosed()
{
    JournalFixture f;
    // Three of the four entries are expenses and go; the income stays.
    f.dataset->runCommand(QStringLiteral("delete from shouzhi where 方向=:d"),
                          {{QStringLiteral("d"), QStringLiteral("支")}});
    // A command gives no rows, so the snapshot of the earlier query is dropped too, columns
    // included, and reading the key throws.
    QVERIFY(!f.dataset->isOpen());
    QCOMPARE(f.dataset->rowCount(), 0);
    QCOMPARE(f.dataset->columnCount(), 0);
    QCOMPARE(f.dataset->currentRow(), -1);
    QVERIFY_THROWS_EXCEPTION(LedgerError, f.dataset->fieldKey());
    const auto rest = f.table();
    QCOMPARE(rest.size(), 1);
    QCOMPARE(rest.at(0).at(2), QVariant(QStringLiteral("收")));
}

void DatasetTest::modelShowsTheSnapshot()
{
    JournalFixture f;
    // Attached before the next query and the writes, so the tester sees each change of the model
    // and reports broken signals or indexes as failures of this test.
    QAbstractItemModelTester tester(f.dataset.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.ledger->exec(QStringLiteral("UPDATE shouzhi SET 金额=5E-5 WHERE 编号=%1").arg(f.keys.at(0)));
    f.ledger->exec(
        QStringLiteral("UPDATE shouzhi SET 金额=1234567890123456 WHERE 编号=%1").arg(f.keys.at(1)));
    // The updates above go past the dataset, so only a new query brings them into the snapshot.
    f.dataset->runQuery(kAll);

    QCOMPARE(f.dataset->rowCount(), 4);
    QCOMPARE(f.dataset->columnCount(), 8);
    const QStringList names{QStringLiteral("编号"),     QStringLiteral("日期"), QStringLiteral("方向"),
                            QStringLiteral("项目"),     QStringLiteral("金额"), QStringLiteral("成员"),
                            QStringLiteral("是否必须"), QStringLiteral("备注")};
    for (int c = 0; c < names.size(); ++c)
        QCOMPARE(f.dataset->headerData(c, Qt::Horizontal).toString(), names.at(c));

    auto shown = [&](int row, int c) { return f.dataset->data(f.dataset->index(row, c)).toString(); };
    QCOMPARE(shown(0, 4), QStringLiteral("5E-5"));
    // Numbers are shown with at most 15 significant digits: the 16 digits 1234567890123456 round
    // to 1.23456789012346E15. For the same reason 0.30000000000000004 below is shown as 0.3.
    QCOMPARE(shown(1, 4), QStringLiteral("1.23456789012346E15"));
    QCOMPARE(shown(2, 4), QStringLiteral("5"));
    QCOMPARE(shown(3, 4), QStringLiteral("0.3"));
    QCOMPARE(shown(0, 0), QString::number(f.keys.at(0)));
    QCOMPARE(shown(0, 1), QStringLiteral("2013-02-01"));
    QCOMPARE(shown(1, 7), QString());

    // Writes taken into the dataset keep the model consistent for the tester.
    f.add(QDate(2013, 2, 5), QStringLiteral("1"));
    QCOMPARE(f.dataset->rowCount(), 5);
    // Removes the entry added just before, as placing it has made it current.
    f.removeCurrent();
    QCOMPARE(f.dataset->rowCount(), 4);
}

void DatasetTest::accessOutsideTheSnapshotFails_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // fieldIndex() of a misspelt name is -1.
    QTest::newRow("unknown field") << 0 << -1;
    // The fixture's snapshot has rows 0 to 3 and columns 0 to 7, so 4 and 8 are the first values
    // past the end.
    QTest::newRow("column past the last") << 0 << 8;
    QTest::newRow("row before the first") << -1 << 0;
    QTest::newRow("row past the last") << 4 << 0;
    QTest::newRow("both") << 4 << -1;
}

void DatasetTest::accessOutsideTheSnapshotFails()
{
    QFETCH(int, row);
    QFETCH(int, column);

    JournalFixture f;
    // The blank inside the name makes it unknown, although 金额 is a column.
    QCOMPARE(f.dataset->fieldIndex(QStringLiteral("金 额")), -1);
    QVERIFY_THROWS_EXCEPTION(LedgerError, f.dataset->value(row, column));
    QVERIFY_THROWS_EXCEPTION(LedgerError, f.dataset->isNull(row, column));
    QVERIFY_THROWS_EXCEPTION(LedgerError, f.dataset->displayText(row, column));
    // fieldName() depends on the column alone, so the cases where only the row is wrong are left
    // out here.
    if (column < 0 || column >= 8)
        QVERIFY_THROWS_EXCEPTION(LedgerError, f.dataset->fieldName(column));
    // The model answers nothing there rather than failing.
    QVERIFY(!f.dataset->data(f.dataset->index(row, column)).isValid());

    // A closed dataset has no rows and no columns at all.
    f.dataset->close();
    // Row 0 and column 0 were valid before close(), so these failures come from the closed state
    // alone.
    QVERIFY_THROWS_EXCEPTION(LedgerError, f.dataset->value(0, 0));
    QVERIFY_THROWS_EXCEPTION(LedgerError, f.dataset->fieldName(0));
}
