#include "BalanceSummaryTest.h"

#include "BalanceSummary.h"
#include "LedgerFixture.h"
#include "TDataModule2.h"

#include <QTest>

namespace {

struct Entry
{
    QString date;
    QString direction;
    double amount;
};

using Entries = QList<Entry>;

// A ledger with the given opening amount on 2013-01-10 and the given entries.
std::unique_ptr<LedgerFixture> ledgerWith(double openingAmount, const Entries& entries)
{
    Schema::Seed seed = LedgerFixture::defaultSeed();
    seed.openingAmount = openingAmount;
    auto fixture = std::make_unique<LedgerFixture>(seed);
    auto ledger = fixture->open();
    ledger->exec(QStringLiteral("BEGIN"));
    for (const Entry& entry : entries)
        LedgerFixture::addEntry(*ledger, entry.date, entry.direction, entry.amount);
    ledger->exec(QStringLiteral("COMMIT"));
    return fixture;
}

const QDate kOpening(2013, 1, 10);

} // namespace

Q_DECLARE_METATYPE(Entry)

void BalanceSummaryTest::computeSumsSinceTheOpeningDate_data()
{
    QTest::addColumn<double>("opening");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QStringList>("labels"); // opening amount, income, expense, balance

    QTest::newRow("example") << 100.0
                             << Entries{{"2013-01-11", "收", 20.5},
                                        {"2013-02-01", "收", 30},
                                        {"2013-01-20", "支", 5}}
                             << QStringList{"100", "50.5", "5", "145.5元"};
    QTest::newRow("below zero") << 10.0 << Entries{{"2013-01-11", "收", 5}, {"2013-01-12", "支", 25.25}}
                                << QStringList{"10", "5", "25.25", "-10.25元"};
    QTest::newRow("on the opening date counts, the day before not") << 0.0
                                                                    << Entries{{"2013-01-10", "收", 7},
                                                                               {"2013-01-10", "支", 2},
                                                                               {"2013-01-09", "收", 1000},
                                                                               {"2013-01-09", "支", 1000}}
                                                                    << QStringList{"0", "7", "2", "5元"};
    QTest::newRow("other directions count in neither") << 0.0
                                                       << Entries{{"2013-01-11", "收", 1},
                                                                  {"2013-01-11", "支", 1},
                                                                  {"2013-01-11", "收 ", 50},
                                                                  {"2013-01-11", "支出", 50},
                                                                  {"2013-01-11", "全部", 50}}
                                                       << QStringList{"0", "1", "1", "0元"};
    QTest::newRow("binary noise rounded")
        << 0.1 << Entries{{"2013-01-11", "收", 0.2}, {"2013-01-11", "支", 0}}
        << QStringList{"0.1", "0.2", "0", "0.3元"};
    QTest::newRow("large amounts") << 1e15 << Entries{{"2013-01-11", "收", 1e15}, {"2013-01-11", "支", 5e-5}}
                                   << QStringList{"1E15", "1E15", "5E-5", "2E15元"};
}

void BalanceSummaryTest::computeSumsSinceTheOpeningDate()
{
    QFETCH(double, opening);
    QFETCH(Entries, entries);
    QFETCH(QStringList, labels);

    auto fixture = ledgerWith(opening, entries);
    TDataModule2 data(fixture->ledgerPath(), LedgerFixture::kKey);
    const BalanceLine line = BalanceSummary::compute(data, kOpening);
    QVERIFY(!line.incomplete);
    QCOMPARE(line.openingDate, std::optional<QString>(QStringLiteral("2013-01-10")));
    QCOMPARE(line.openingAmount, std::optional<QString>(labels.at(0)));
    QCOMPARE(line.income, std::optional<QString>(labels.at(1)));
    QCOMPARE(line.expense, std::optional<QString>(labels.at(2)));
    QCOMPARE(line.balance, std::optional<QString>(labels.at(3)));
}

void BalanceSummaryTest::computeStopsAtTheFirstMissingValue_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QString>("openingChange"); // a statement run on the ledger before
    QTest::addColumn<QStringList>("set");       // which labels get a new text

    const Entries both{{"2013-01-11", "收", 20}, {"2013-01-11", "支", 5}};
    QTest::newRow("nothing since the opening date")
        << Entries{{"2013-01-09", "收", 20}, {"2013-01-09", "支", 5}} << QString() << QStringList{"date"};
    QTest::newRow("income but no expense")
        << Entries{{"2013-01-11", "收", 20}, {"2013-01-09", "支", 5}} << QString() << QStringList{"date"};
    QTest::newRow("expense but no income")
        << Entries{{"2013-01-11", "支", 5}} << QString() << QStringList{"date", "expense"};
    QTest::newRow("no opening row") << both << QStringLiteral("DELETE FROM chushijine")
                                    << QStringList{"date", "expense", "income"};
    QTest::newRow("null opening amount") << both << QStringLiteral("UPDATE chushijine SET 初始金额=NULL")
                                         << QStringList{"date", "expense", "income"};
}

void BalanceSummaryTest::computeStopsAtTheFirstMissingValue()
{
    QFETCH(Entries, entries);
    QFETCH(QString, openingChange);
    QFETCH(QStringList, set);

    auto fixture = ledgerWith(100, entries);
    TDataModule2 data(fixture->ledgerPath(), LedgerFixture::kKey);
    if (!openingChange.isEmpty())
        data.ledger().exec(openingChange);
    const BalanceLine line = BalanceSummary::compute(data, kOpening);
    QVERIFY(line.incomplete);
    QCOMPARE(line.openingDate.has_value(), set.contains("date"));
    QCOMPARE(line.expense.has_value(), set.contains("expense"));
    QCOMPARE(line.income.has_value(), set.contains("income"));
    QVERIFY(!line.openingAmount.has_value());
    QVERIFY(!line.balance.has_value());
    if (line.expense)
        QCOMPARE(*line.expense, QStringLiteral("5"));
    if (line.income)
        QCOMPARE(*line.income, QStringLiteral("20"));
}

void BalanceSummaryTest::computeUsesTheGivenDateAndTheStoredAmount()
{
    // The date on the opening balance page, changed but not saved, decides the sums;
    // the amount still comes from the ledger, read afresh on every run.
    auto fixture = ledgerWith(100, {{"2013-01-11", "收", 20},
                                    {"2013-01-11", "支", 5},
                                    {"2013-03-01", "收", 1},
                                    {"2013-03-01", "支", 2}});
    TDataModule2 data(fixture->ledgerPath(), LedgerFixture::kKey);
    BalanceLine line = BalanceSummary::compute(data, QDate(2013, 3, 1));
    QCOMPARE(line.openingDate, std::optional<QString>(QStringLiteral("2013-03-01")));
    QCOMPARE(line.balance, std::optional<QString>(QStringLiteral("99元")));

    data.ledger().exec(QStringLiteral("UPDATE chushijine SET 初始金额=1000.5"));
    line = BalanceSummary::compute(data, QDate(2013, 3, 1));
    QCOMPARE(line.openingAmount, std::optional<QString>(QStringLiteral("1000.5")));
    QCOMPARE(line.balance, std::optional<QString>(QStringLiteral("999.5元")));
}

void BalanceSummaryTest::computeLeavesTheStatisticsDatasetWithTheIncomeSum()
{
    auto fixture = ledgerWith(100, {{"2013-01-11", "收", 20}, {"2013-01-11", "支", 5}});
    TDataModule2 data(fixture->ledgerPath(), LedgerFixture::kKey);
    BalanceSummary::compute(data, kOpening);
    Dataset& stats = data.ADOQuery_tongji();
    QCOMPARE(stats.fieldCount(), 1);
    QCOMPARE(stats.fieldName(0), QStringLiteral("收"));
    QCOMPARE(stats.fieldText(QStringLiteral("收")), QStringLiteral("20"));
    QCOMPARE(data.ADOQuery_chushijine().sql(), QStringLiteral("select 初始金额 from chushijine"));
}

void BalanceSummaryTest::readOpeningFieldsStopsAtTheFirstNull_data()
{
    QTest::addColumn<QString>("openingChange");
    QTest::addColumn<QStringList>("set");

    QTest::newRow("full row") << QString() << QStringList{"date", "amount", "remark"};
    QTest::newRow("empty remark") << QStringLiteral("UPDATE chushijine SET 备注信息=''")
                                  << QStringList{"date", "amount", "remark"};
    QTest::newRow("null remark") << QStringLiteral("UPDATE chushijine SET 备注信息=NULL")
                                 << QStringList{"date", "amount"};
    QTest::newRow("null amount") << QStringLiteral("UPDATE chushijine SET 初始金额=NULL")
                                 << QStringList{"date"};
    QTest::newRow("null date") << QStringLiteral("UPDATE chushijine SET 日期=NULL") << QStringList{};
    QTest::newRow("no row") << QStringLiteral("DELETE FROM chushijine") << QStringList{};
}

void BalanceSummaryTest::readOpeningFieldsStopsAtTheFirstNull()
{
    QFETCH(QString, openingChange);
    QFETCH(QStringList, set);

    Schema::Seed seed = LedgerFixture::defaultSeed();
    seed.openingAmount = 1234.5;
    LedgerFixture fixture(seed);
    if (!openingChange.isEmpty())
        fixture.open()->exec(openingChange);
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    // A walk over the dataset before must not matter: the first row is read.
    data.ADOQuery_chushijine().next();

    const OpeningFields fields = BalanceSummary::readOpeningFields(data);
    QCOMPARE(fields.date.has_value(), set.contains("date"));
    QCOMPARE(fields.amount.has_value(), set.contains("amount"));
    QCOMPARE(fields.remark.has_value(), set.contains("remark"));
    if (fields.date)
        QCOMPARE(*fields.date, QDate(2013, 1, 10));
    if (fields.amount)
        QCOMPARE(*fields.amount, QStringLiteral("1234.5"));
    if (fields.remark)
        QCOMPARE(*fields.remark, openingChange.isEmpty() ? seed.openingRemark : QString());
}
