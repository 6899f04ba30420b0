/*
 * Runs BalanceSummary on ledgers built for each case and compares the label texts it returns, or
 * the LedgerError it throws, with expected ones. ledgerWith() fills a fixture's ledger through a
 * connection of its own; a TDataModule2 then opens the same path with the fixture's key, and
 * compute() or readOpeningFields() works on that. A missing value is an empty optional, so the
 * tests check which labels are set as well as their texts.
 */
#include "BalanceSummaryTest.h"

#include "BalanceSummary.h"
#include "BalanceTotals.h"
#include "LedgerError.h"
#include "LedgerFixture.h"
#include "TDataModule2.h"
#include "TextRules.h"

#include <QRandomGenerator>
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
    // One transaction around all inserts: without it SQLite would commit each row by itself, which
    // would make the twenty thousand entries of the random ledger very slow.
    ledger->exec(QStringLiteral("BEGIN"));
    for (const Entry& entry : entries)
        LedgerFixture::addEntry(*ledger, entry.date, entry.direction, entry.amount);
    ledger->exec(QStringLiteral("COMMIT"));
    return fixture;
}

const QDate kOpening(2013, 1, 10);

// Cents as a typed amount: "12", "12.5", "12.05".
QString centsText(qint64 cents)
{
    // The sign is taken off before the division, since -5 / 100 is 0 and would lose it: -5 gives
    // "-" and then 5, so "-0.05".
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    cents = qAbs(cents);
    QString text = sign + QString::number(cents / 100);
    if (cents % 100 != 0) {
        // Padding keeps single cents in their place: 1205 leaves 5, which becomes "05" and gives
        // "12.05". 1250 gives "12.50" and loses one zero. A second zero cannot follow, as whole
        // amounts skip this branch.
        text += QLatin1Char('.') + QString::number(cents % 100).rightJustified(2, QLatin1Char('0'));
        if (text.endsWith(QLatin1Char('0')))
            text.chop(1);
    }
    return text;
}

} // namespace

// Lets a list of entries be a test column, since a QList of a declared metatype is one too. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Entry)

void BalanceSummaryTest::computeSumsSinceTheOpeningDate_data()
{
    QTest::addColumn<double>("opening");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QStringList>("labels"); // opening amount, income, expense, balance

    // 20.5 + 30 = 50.5 comes in, so the balance is 100 + 50.5 - 5 = 145.5. The entries are not in
    // date order, and the balance alone carries the unit.
    QTest::newRow("example") << 100.0
                             << Entries{{"2013-01-11", "收", 20.5},
                                        {"2013-02-01", "收", 30},
                                        {"2013-01-20", "支", 5}}
                             << QStringList{"100", "50.5", "5", "145.5元"};
    QTest::newRow("below zero") << 10.0 << Entries{{"2013-01-11", "收", 5}, {"2013-01-12", "支", 25.25}}
                                << QStringList{"10", "5", "25.25", "-10.25元"};
    // If the day before were counted, the balance would still be 1007 - 1002 = 5; only the income
    // and expense texts tell the difference.
    QTest::newRow("on the opening date counts, the day before not") << 0.0
                                                                    << Entries{{"2013-01-10", "收", 7},
                                                                               {"2013-01-10", "支", 2},
                                                                               {"2013-01-09", "收", 1000},
                                                                               {"2013-01-09", "支", 1000}}
                                                                    << QStringList{"0", "7", "2", "5元"};
    // A direction counts only when its whole text matches: were "收 " or "支出" let in, a sum of 1
    // would become 51.
    QTest::newRow("other directions count in neither") << 0.0
                                                       << Entries{{"2013-01-11", "收", 1},
                                                                  {"2013-01-11", "支", 1},
                                                                  {"2013-01-11", "收 ", 50},
                                                                  {"2013-01-11", "支出", 50},
                                                                  {"2013-01-11", "全部", 50}}
                                                       << QStringList{"0", "1", "1", "0元"};
    // 0.1 + 0.2 in doubles is 0.30000000000000004, which must show as 0.3. The expense of 0 is
    // there because a direction without entries would leave the line incomplete.
    QTest::newRow("binary noise rounded")
        << 0.1 << Entries{{"2013-01-11", "收", 0.2}, {"2013-01-11", "支", 0}}
        << QStringList{"0.1", "0.2", "0", "0.3元"};
    // Doubles near 2E15 lie 0.25 apart, so the 5E-5 taken off cannot show in the balance, though
    // it keeps its own text as the expense.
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
    // The rows fix the order in which compute() fills the line: date, expense, income, then the
    // opening amount with the balance. The first missing value ends the run, and what was set
    // before it stays. So an income of 20 stays unset when there is no expense.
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
    // The rows differ in what they set, so a text is compared only where there is one.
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
    // Only the March entries count: 100 + 1 - 2 = 99. With the stored date, 2013-01-10, it would
    // be 100 + 21 - 7 = 114.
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
    // The returned line is dropped; what counts here is the state the call leaves in the module's
    // datasets. The expense is read first, so the statistics dataset ends with the income: one
    // field named 收 holding 20.
    BalanceSummary::compute(data, kOpening);
    Dataset& stats = data.ADOQuery_tongji();
    QCOMPARE(stats.fieldCount(), 1);
    QCOMPARE(stats.fieldName(0), QStringLiteral("收"));
    QCOMPARE(stats.fieldText(QStringLiteral("收")), QStringLiteral("20"));
    QCOMPARE(data.ADOQuery_chushijine().sql(), QStringLiteral("select 初始金额 from chushijine"));
}

void BalanceSummaryTest::readOpeningFieldsStopsAtTheFirstNull_data()
{
    // Date, amount and remark are read in that order, and a null ends the reading: a null date
    // leaves amount and remark unset though the row holds both. An empty remark is a value, not a
    // null, and is set.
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
    // The one changed row that still sets a remark is the one that empties it, hence the empty
    // text.
    if (fields.remark)
        QCOMPARE(*fields.remark, openingChange.isEmpty() ? seed.openingRemark : QString());
}

void BalanceSummaryTest::computeSumsARandomLedgerExactly()
{
    // Twenty thousand amounts with up to two decimals: a sum of doubles would
    // show its drift in the last digits of the general number form.
    QRandomGenerator random(20130110);
    // The expected totals are whole cents, so they carry no rounding of their own. Twenty thousand
    // amounts below 10^9 cents stay below 2 * 10^13, far inside qint64 and within the 15 digits a
    // double can hold. The fixed seed above gives the same ledger on each run, so a failure can be
    // repeated.
    qint64 opening = 123456789;
    qint64 income = 0;
    qint64 expense = 0;
    Entries entries;
    for (int i = 0; i < 20000; ++i) {
        const int places = random.bounded(3);
        qint64 cents = random.bounded(qint64(1000000000)); // up to 10 000 000
        for (int p = places; p < 2; ++p)
            cents = cents / 10 * 10;
        const bool isIncome = random.bounded(2) == 0;
        const bool counted = random.bounded(10) != 0; // one in ten is dated before the opening date
        // Entries of 2013-01-09, a day too early, are stored like the others but left out of the
        // expected totals below.
        entries.append({counted ? QStringLiteral("2013-03-01") : QStringLiteral("2013-01-09"),
                        isIncome ? QStringLiteral("收") : QStringLiteral("支"), centsText(cents).toDouble()});
        if (counted)
            (isIncome ? income : expense) += cents;
    }
    auto fixture = ledgerWith(centsText(opening).toDouble(), entries);
    TDataModule2 data(fixture->ledgerPath(), LedgerFixture::kKey);
    const BalanceLine line = BalanceSummary::compute(data, kOpening);
    QVERIFY(!line.incomplete);
    QCOMPARE(line.openingAmount, std::optional<QString>(centsText(opening)));
    QCOMPARE(line.income, std::optional<QString>(centsText(income)));
    QCOMPARE(line.expense, std::optional<QString>(centsText(expense)));
    QCOMPARE(line.balance,
             std::optional<QString>(centsText(opening + income - expense) + QStringLiteral("元")));
}

void BalanceSummaryTest::computeSumsThroughTheCoveringIndex()
{
    // The statement that sums a direction when the kept totals are stale.
    auto fixture = ledgerWith(100, {{"2013-01-11", "收", 20}, {"2013-01-11", "支", 5}});
    TDataModule2 data(fixture->ledgerPath(), LedgerFixture::kKey);
    // EXPLAIN QUERY PLAN returns the steps SQLite would take without running the sum; column 3 of
    // each row describes the step. The statement text comes from BalanceTotals itself, so the test
    // follows it when it changes.
    Statement plan(data.ledger(), QStringLiteral("EXPLAIN QUERY PLAN ") + BalanceTotals::sumStatement());
    plan.bind(QStringLiteral("d"), QStringLiteral("支"));
    plan.bind(QStringLiteral("a"), TextRules::dateText(kOpening));
    QStringList details;
    while (plan.step())
        details << plan.columnText(3);
    // One row means one search and no further step. A covering index holds every column the
    // statement needs, so the sum does not go back to the table; losing that would slow it on a
    // large journal without changing a result.
    QCOMPARE(details.size(), 1);
    QVERIFY2(details.at(0).contains(QStringLiteral("USING COVERING INDEX shouzhi_fangxiang_riqi_jine")),
             qPrintable(details.at(0)));
}

void BalanceSummaryTest::computeFailsOnAStoredAmountItCannotHold_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QVariant>("amount"); // written by another program, past the check when need be
    QTest::addColumn<bool>("fails");

    QTest::newRow("1E300 among the expenses") << "2013-01-11"
                                              << "支" << QVariant(1e300) << true;
    QTest::newRow("1E300 among the income") << "2013-02-01"
                                            << "收" << QVariant(1e300) << true;
    QTest::newRow("beyond the sum's range") << "2013-01-11"
                                            << "收" << QVariant(1e39) << true;
    QTest::newRow("a text that is no number") << "2013-01-11"
                                              << "支" << QVariant(QStringLiteral("十元")) << true;
    // Amounts before the opening date are not part of the sum, so the same 1E300 does no harm here
    // and the line is complete.
    QTest::newRow("1E300 before the opening date is not summed") << "2013-01-09"
                                                                 << "支" << QVariant(1e300) << false;
}

void BalanceSummaryTest::computeFailsOnAStoredAmountItCannotHold()
{
    QFETCH(QString, date);
    QFETCH(QString, direction);
    QFETCH(QVariant, amount);
    QFETCH(bool, fails);

    auto fixture = ledgerWith(100, {{"2013-01-11", "收", 20.5}, {"2013-01-12", "支", 5}});
    qint64 key = 0;
    {
        auto ledger = fixture->open();
        ledger->exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        key = LedgerFixture::addEntry(*ledger, date, direction, amount);
        // A good entry of the same date and direction after the bad one: the error has to name the
        // bad row's number, not that of the last row added.
        LedgerFixture::addEntry(*ledger, date, direction, 1);
    }
    TDataModule2 data(fixture->ledgerPath(), LedgerFixture::kKey);
    try {
        const BalanceLine line = BalanceSummary::compute(data, kOpening);
        QVERIFY2(!fails, "compute() did not fail");
        QVERIFY(!line.incomplete);
    } catch (const LedgerError& error) {
        QVERIFY2(fails, qPrintable(error.text()));
        QCOMPARE(error.text(), QStringLiteral("编号为 %1 的金额无法精确合计").arg(key));
    }
}

void BalanceSummaryTest::computeFailsOnAnOpeningAmountItCannotHold()
{
    // There is an entry in each direction, so neither sum ends the run early and compute() gets as
    // far as the opening amount. The error text differs from that for an entry, as there is no row
    // number to give.
    auto fixture = ledgerWith(1e300, {{"2013-01-11", "收", 20.5}, {"2013-01-12", "支", 5}});
    TDataModule2 data(fixture->ledgerPath(), LedgerFixture::kKey);
    try {
        BalanceSummary::compute(data, kOpening);
        QFAIL("compute() did not fail");
    } catch (const LedgerError& error) {
        QCOMPARE(error.text(), QStringLiteral("初始金额无法精确合计"));
    }
}
