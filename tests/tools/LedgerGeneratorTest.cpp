/*
 * Fills fresh encrypted ledgers through generateEntries() and reads the rows back with SQL to
 * judge them. The tests start from household(), a set of options that works, and bend one or two
 * fields to reach a special case or a refusal. kAllRows fixes the column order that the row checks
 * index by position. Failure tests call the generator again on the same ledger afterwards, because
 * a transaction left open would only show up then.
 */
#include "LedgerGeneratorTest.h"

#include "Ledger.h"
#include "LedgerError.h"
#include "LedgerGenerator.h"
#include "ProgramFolder.h"
#include "Schema.h"
#include "TextRules.h"
#include "ToolFixture.h"

#include <cmath>
#include <memory>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Lets the options travel through QVariant, which the QTest data columns and QFETCH rely on.
Q_DECLARE_METATYPE(GeneratorOptions)

using namespace ToolFixture;

namespace {

// Creates and opens a ledger under the same key, which has to match in both calls. Declare the
// directory before the ledger in a test, so that the ledger is closed before its folder is
// deleted.
std::unique_ptr<Ledger> newLedger(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("kvt.dll"));
    Schema::Seed seed;
    seed.loginPassword = QStringLiteral("pw");
    Schema::createLedger(path, QByteArrayLiteral("testkey1"), seed);
    return Ledger::open(path, QByteArrayLiteral("testkey1"));
}

// The working baseline: two full calendar years, with items for both directions and two members.
// Fields not set here keep the defaults of GeneratorOptions.
GeneratorOptions household(int entries)
{
    GeneratorOptions options;
    options.entries = entries;
    options.from = QDate(2020, 1, 1);
    options.to = QDate(2021, 12, 31);
    options.expenseItems = {QStringLiteral("买菜"), QStringLiteral("交通--公交"), QStringLiteral("房租物业")};
    options.incomeItems = {QStringLiteral("工资"), QStringLiteral("奖金")};
    options.members = {QStringLiteral("爸爸"), QStringLiteral("妈妈")};
    return options;
}

// The tests read these columns by index: 1 is the date, 2 the direction, 3 the item, 4 the amount,
// 5 the member, 7 the remark, and 8 and 9 the storage types. Add new columns at the end or
// renumber the checks.
const QString kAllRows =
    QStringLiteral("SELECT 编号, 日期, 方向, 项目, 金额, 成员, 是否必须, 备注, typeof(金额), typeof(备注) "
                   "FROM shouzhi ORDER BY 编号");

} // namespace

void LedgerGeneratorTest::writesRequestedEntries_data()
{
    QTest::addColumn<GeneratorOptions>("options");
    QTest::addColumn<bool>("usualBands"); // a full set of items: amounts mostly in the usual bands
    QTest::newRow("household over two years") << household(2000) << false;
    GeneratorOptions day = household(50);
    // A leap day as both first and last date: the range is inclusive, so every entry must fall on
    // it.
    day.from = day.to = QDate(2024, 2, 29);
    QTest::newRow("a single day") << day << false;
    GeneratorOptions expenseOnly = household(300);
    // With a share of 1 no income entry is ever wanted, so an empty income list must be accepted
    // here, although refusesUnusableOptions() expects an error when income is wanted.
    expenseOnly.expenseShare = 1;
    expenseOnly.incomeItems.clear();
    QTest::newRow("expense only, no income items") << expenseOnly << false;
    GeneratorOptions incomeOnly = household(300);
    incomeOnly.expenseShare = 0;
    incomeOnly.expenseItems.clear();
    QTest::newRow("income only, no expense items") << incomeOnly << false;
    GeneratorOptions silent = household(300);
    silent.emptyRemarkShare = 1;
    QTest::newRow("no remarks") << silent << false;
    QTest::newRow("benchmark options") << benchOptions(3000) << true;
    QTest::newRow("demo of a new folder")
        << ProgramFolder::demoOptions(distDir(), QDate(2026, 3, 10)) << true;
    QTest::newRow("nothing asked") << household(0) << false;
}

void LedgerGeneratorTest::writesRequestedEntries()
{
    QFETCH(GeneratorOptions, options);
    QFETCH(bool, usualBands);
    QTemporaryDir dir;
    auto ledger = newLedger(dir);

    generateEntries(*ledger, options);
    const auto all = rows(*ledger, kAllRows);
    QCOMPARE(all.size(), options.entries);

    QSet<QString> directions, months;
    int emptyRemarks = 0, expenses = 0, usualExpenses = 0, incomes = 0, usualIncomes = 0;
    QString previousDate;
    for (const QStringList& r : all) {
        const QString where = r.join(QLatin1Char('|'));
        const QDate date = TextRules::parseDate(r[1]);
        QVERIFY2(date.isValid() && date >= options.from && date <= options.to, qPrintable(where));
        // Dates are ISO text, so string order is date order. The first row passes because
        // previousDate starts out empty.
        QVERIFY2(r[1] >= previousDate, qPrintable(where)); // written in date order
        previousDate = r[1];
        months.insert(r[1].left(7));
        directions.insert(r[2]);
        const bool expense = r[2] == QStringLiteral("支");
        QVERIFY2(expense || r[2] == QStringLiteral("收"), qPrintable(where));
        QVERIFY2((expense ? options.expenseItems : options.incomeItems).contains(r[3]), qPrintable(where));
        const double amount = r[4].toDouble();
        QCOMPARE(r[8], QStringLiteral("real"));
        QVERIFY2(amount > 0, qPrintable(where));
        // The tolerance absorbs binary rounding: 12.34 * 100 lands within 1e-6 of 1234, while
        // 12.345 * 100 is about 0.5 away from a whole number and fails.
        QVERIFY2(std::abs(amount * 100 - std::round(amount * 100)) < 1e-6, qPrintable(where)); // 0-2 decimals
        QVERIFY2(options.members.contains(r[5]), qPrintable(where));
        QVERIFY2(r[6] == QStringLiteral("是") || r[6] == QStringLiteral("否"), qPrintable(where));
        // typeof() yields 'null' for a NULL, so an entry without a remark has to hold an empty
        // string.
        QCOMPARE(r[9], QStringLiteral("text"));
        emptyRemarks += r[7].isEmpty() ? 1 : 0;
        if (expense) {
            ++expenses;
            usualExpenses += amount >= 5 && amount <= 500 ? 1 : 0;
        } else {
            ++incomes;
            usualIncomes += amount >= 1000 && amount <= 20000 ? 1 : 0;
        }
    }
    // With no rows the set of directions is empty and no remark was counted, so the checks below
    // would fail for a correct result.
    if (options.entries == 0)
        return;

    QSet<QString> wanted;
    if (options.expenseShare > 0)
        wanted.insert(QStringLiteral("支"));
    if (options.expenseShare < 1)
        wanted.insert(QStringLiteral("收"));
    QCOMPARE(directions, wanted);
    // Below a share of 1 the run has to contain both kinds, entries with a remark and entries
    // without.
    if (options.emptyRemarkShare >= 1) {
        QCOMPARE(emptyRemarks, options.entries);
    } else {
        QVERIFY(emptyRemarks > 0);
        QVERIFY(emptyRemarks < options.entries);
    }
    // Most amounts lie in the usual bands: expense 5-500, income 1000-20000.
    if (usualBands) {
        // At least 70 percent, in whole numbers: 700 of 1000 gives 7000 >= 7000 and passes, 699
        // does not.
        QVERIFY2(usualExpenses * 10 >= expenses * 7,
                 qPrintable(QStringLiteral("%1 of %2").arg(usualExpenses).arg(expenses)));
        QVERIFY2(usualIncomes * 10 >= incomes * 7,
                 qPrintable(QStringLiteral("%1 of %2").arg(usualIncomes).arg(incomes)));
    }
    // Dates spread over the whole range, not bunched at one end.
    if (options.entries >= 1000) {
        // Calendar months touched, both ends included: January 2020 to December 2021 gives 12 + 12
        // - 1 + 1 = 24. Each of them needs an entry, which is only asked of runs with 1000 entries
        // or more.
        const int span =
            (options.to.year() - options.from.year()) * 12 + options.to.month() - options.from.month() + 1;
        QCOMPARE(months.size(), span);
    }
}

// Equal options must give equal rows in two separate ledgers, numbers included, and another seed
// must change them. This relies on the default seed not being 2.
void LedgerGeneratorTest::seedDecidesTheRows()
{
    QTemporaryDir a, b, c;
    auto first = newLedger(a);
    auto second = newLedger(b);
    auto third = newLedger(c);
    GeneratorOptions options = household(500);
    generateEntries(*first, options);
    generateEntries(*second, options);
    options.seed = 2;
    generateEntries(*third, options);

    const auto rowsFirst = rows(*first, kAllRows);
    QCOMPARE(rows(*second, kAllRows), rowsFirst);
    QVERIFY(rows(*third, kAllRows) != rowsFirst);
}

// The options are reset before each row, so every row carries exactly one fault.
void LedgerGeneratorTest::refusesUnusableOptions_data()
{
    QTest::addColumn<GeneratorOptions>("options");
    GeneratorOptions o = household(10);
    o.entries = -1;
    QTest::newRow("negative count") << o;
    o = household(10);
    // One day after the baseline's last date, 2021-12-31.
    o.from = QDate(2022, 1, 1);
    QTest::newRow("range ends before it starts") << o;
    o = household(10);
    o.to = QDate();
    QTest::newRow("no end date") << o;
    o = household(10);
    o.members.clear();
    QTest::newRow("no members") << o;
    o = household(10);
    o.expenseItems.clear();
    QTest::newRow("expense wanted, no expense items") << o;
    o = household(10);
    o.incomeItems.clear();
    QTest::newRow("income wanted, no income items") << o;
    o = household(10);
    o.expenseShare = 1.5;
    QTest::newRow("share above one") << o;
}

void LedgerGeneratorTest::refusesUnusableOptions()
{
    QFETCH(GeneratorOptions, options);
    QTemporaryDir dir;
    auto ledger = newLedger(dir);

    QVERIFY_THROWS_EXCEPTION(LedgerError, generateEntries(*ledger, options));
    QCOMPARE(rows(*ledger, QStringLiteral("SELECT count(*) FROM shouzhi"))[0][0], QStringLiteral("0"));
    // No transaction was left open: a good call goes through afterwards.
    generateEntries(*ledger, household(5));
    QCOMPARE(rows(*ledger, QStringLiteral("SELECT count(*) FROM shouzhi"))[0][0], QStringLiteral("5"));
}

// A failure halfway through must undo the rows already inserted by that call and keep the one that
// was there before.
void LedgerGeneratorTest::engineFailureWritesNothing()
{
    QTemporaryDir dir;
    auto ledger = newLedger(dir);
    generateEntries(*ledger, household(1));
    const auto before = rows(*ledger, kAllRows);
    // The ledger holds 1 row, so 39 inserts succeed and the 40th finds 40 rows and aborts. ABORT
    // undoes only the failing statement, so the generator has to roll back the other 39 itself. A
    // TEMP trigger belongs to this connection and is not stored in the ledger file.
    ledger->exec(QStringLiteral("CREATE TEMP TRIGGER full BEFORE INSERT ON shouzhi "
                                "WHEN (SELECT count(*) FROM shouzhi) >= 40 "
                                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));

    try {
        generateEntries(*ledger, household(100));
        QFAIL("the failing insert was not reported");
    } catch (const LedgerError& e) {
        QVERIFY2(e.text().contains(QLatin1String("disk full")), qPrintable(e.text()));
    }
    QCOMPARE(rows(*ledger, kAllRows), before);

    // With the trigger gone the same call must succeed on the same connection: 1 + 100 = 101 rows.
    ledger->exec(QStringLiteral("DROP TRIGGER full"));
    generateEntries(*ledger, household(100));
    QCOMPARE(rows(*ledger, QStringLiteral("SELECT count(*) FROM shouzhi"))[0][0], QStringLiteral("101"));
}
