/*
 * Checks that decimal amounts add up without binary rounding drift, both in the C++ class ExactSum
 * and in the SQL aggregates exact_sum and exact_sum_text. Expected figures come from literals,
 * from integer arithmetic in randomLedger, from a second ExactSum or from the general number form,
 * so none of them relies on adding doubles. initTestCase opens one ledger, which the two aggregate
 * tests share and only read. Tests that need a ledger to themselves open a separate fixture.
 */
#include "ExactSumTest.h"

#include "ExactSum.h"
#include "LedgerError.h"
#include "LedgerFixture.h"
#include "TextRules.h"

#include <cmath>
#include <limits>
#include <QRandomGenerator>
#include <QTest>

namespace {

using Amounts = QList<double>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A decimal written from a count of 10^-places units, as a user types it: no
// trailing zeros after the point, no point for a whole number.
QString decimalText(qint64 units, int places)
{
    const bool negative = units < 0;
    // Padding to places + 1 digits guarantees a digit before the point: 5 units at 2 places become
    // "005" and then "0.05".
    QString digits = QString::number(negative ? -units : units).rightJustified(places + 1, QLatin1Char('0'));
    if (places > 0) {
        digits.insert(digits.size() - places, QLatin1Char('.'));
        // Zeros are stripped only behind a point, so a whole 100 keeps its own. 1200 units at 2
        // places go from "12.00" to "12." and end as "12".
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        if (digits.endsWith(QLatin1Char('.')))
            digits.chop(1);
    }
    // Zero units are not negative, so "-0" cannot come out.
    return negative ? QLatin1Char('-') + digits : digits;
}

// Random amounts as typed texts, and their exact total computed on integers.
struct RandomLedger
{
    QStringList texts;
    QString total;
};

// The same seed gives the same amounts on each run, so a failure can be repeated. The total is
// kept in a qint64: the largest row in use, 20000 amounts of up to 10000000, reaches at most 2 *
// 10^17 millionths, well inside its range.
RandomLedger randomLedger(quint32 seed, int centsCount, qint64 centsLimit, int microsCount, bool bothSigns)
{
    QRandomGenerator random(seed);
    RandomLedger ledger;
    qint64 micros = 0; // the total in units of 10^-6
    auto addAmount = [&](qint64 units, int places) {
        // The sign is drawn only when bothSigns is set. Drawing it regardless would shift the
        // random sequence and change the amounts of the one-sided rows.
        if (bothSigns && random.bounded(2) == 0)
            units = -units;
        ledger.texts << decimalText(units, places);
        // Brings the units to millionths: 12.34 arrives as 1234 units at 2 places, the scale
        // becomes 10^4, and 12340000 is added.
        qint64 scale = 1;
        for (int i = places; i < 6; ++i)
            scale *= 10;
        micros += units * scale;
    };
    // Up to centsLimit with 0 to 2 decimals, and up to 100 with 3 to 6 decimals.
    for (int i = 0; i < centsCount; ++i) {
        const int places = random.bounded(3);
        // The limit grows with the places so that the value keeps the same ceiling: 100000 at 2
        // places is 10000000 units. The + 1 in the draw makes the ceiling itself possible, because
        // bounded() excludes its argument.
        qint64 limit = centsLimit;
        for (int p = 0; p < places; ++p)
            limit *= 10;
        addAmount(random.bounded(limit + 1), places);
    }
    for (int i = 0; i < microsCount; ++i) {
        const int places = 3 + random.bounded(4);
        qint64 limit = 100;
        for (int p = 0; p < places; ++p)
            limit *= 10;
        addAmount(random.bounded(limit + 1), places);
    }
    ledger.total = decimalText(micros, 6);
    return ledger;
}

// The one value of a one-row statement: null, a double, or the engine's failure text.
QVariant singleValue(Ledger& ledger, const QString& sql)
{
    Statement select(ledger, sql);
    // The text makes a missing row differ from a null value, and the callers' type checks then
    // reject it. A failing statement leaves through step() as a LedgerError, which
    // aggregateNamesTheKeyItCannotHold waits for.
    if (!select.step())
        return QStringLiteral("no row");
    return select.columnValue(0);
}

} // namespace

ExactSumTest::ExactSumTest() = default;
ExactSumTest::~ExactSumTest() = default;

void ExactSumTest::initTestCase()
{
    // The row "no rows give null" needs the shouzhi table of this shared ledger to stay empty. A
    // test that adds entries must therefore open its own fixture, as randomAmountsSumExactly does.
    m_fixture = std::make_unique<LedgerFixture>();
    QVERIFY(m_fixture->isValid());
    m_ledger = m_fixture->open();
}

void ExactSumTest::sumShowsTheExactDecimal_data()
{
    QTest::addColumn<Amounts>("amounts");
    QTest::addColumn<int>("times");     // each amount is added this many times
    QTest::addColumn<QString>("text");  // the general number form
    QTest::addColumn<QString>("exact"); // the exact sum when it shows rounded

    QTest::newRow("nothing") << Amounts{} << 1 << "0" << QString();
    QTest::newRow("0.1 + 0.2") << Amounts{0.1, 0.2} << 1 << "0.3" << QString();
    // 0.1 has no exact binary form, so adding the doubles ten thousand times would drift away from
    // 1000.
    QTest::newRow("0.1 ten thousand times") << Amounts{0.1} << 10000 << "1000" << QString();
    QTest::newRow("0.01 a million times") << Amounts{0.01} << 1000000 << "10000" << QString();
    QTest::newRow("binary noise is not counted") << Amounts{0.1 + 0.2} << 1 << "0.3" << QString();
    QTest::newRow("cancels to zero") << Amounts{0.1, 5, -0.1, -5} << 1 << "0" << QString();
    QTest::newRow("1.5E-6") << Amounts{1.5e-6} << 1 << "1.5E-6" << QString();
    QTest::newRow("5E-5 from two parts") << Amounts{0.00002, 0.00003} << 1 << "5E-5" << QString();
    // Marks where the exponent form ends for small values: 5E-5 still uses it, 0.0001 does not. At
    // the other end 1E15 uses it, while the fifteen-digit 100000000000000 further down is written
    // out.
    QTest::newRow("0.0001 is written out") << Amounts{0.00005, 0.00005} << 1 << "0.0001" << QString();
    QTest::newRow("1E15") << Amounts{1e15} << 1 << "1E15" << QString();
    QTest::newRow("two halves of 1E15") << Amounts{5e14, 5e14} << 1 << "1E15" << QString();
    QTest::newRow("scientific with decimals") << Amounts{1.25e15, 1e15} << 1 << "2.25E15" << QString();
    QTest::newRow("negative") << Amounts{0.1, -0.3} << 1 << "-0.2" << QString();
    QTest::newRow("negative with cents") << Amounts{-20.5, 5.25} << 1 << "-15.25" << QString();
    QTest::newRow("negative 1E15") << Amounts{-1e15} << 1 << "-1E15" << QString();
    QTest::newRow("negative small") << Amounts{-0.00001} << 1 << "-1E-5" << QString();
    // The later amount needs more decimal places than the sum has used so far, so what is already
    // held must keep its value when the finer place arrives.
    QTest::newRow("finer place after coarser")
        << Amounts{1000000, 25, 0.000001} << 1 << "1000025.000001" << QString();
    QTest::newRow("finer places one by one")
        << Amounts{123456789, 0.5, 0.25, 0.125} << 1 << "123456789.875" << QString();
    QTest::newRow("1.5E-6 after a whole amount") << Amounts{100, 1.5e-6} << 1 << "100.0000015" << QString();
    QTest::newRow("small with 15 digits")
        << Amounts{0.000123456789012345} << 1 << "0.000123456789012345" << QString();
    QTest::newRow("16 digits round down") << Amounts{123456789012345, 0.4} << 1 << "123456789012345"
                                          << "123456789012345.4";
    QTest::newRow("16 digits, half rounds up") << Amounts{123456789012345, 0.5} << 1 << "123456789012346"
                                               << "123456789012345.5";
    // The sum 99999999999999.95 has sixteen digits. Rounding the last one away carries through all
    // the nines and adds a digit in front.
    QTest::newRow("rounding carries into a new digit")
        << Amounts{99999999999999.9, 0.05} << 1 << "100000000000000"
        << "99999999999999.95";
    QTest::newRow("half rounds away from zero below zero")
        << Amounts{-99999999999999.9, -0.05} << 1 << "-100000000000000"
        << "-99999999999999.95";
    // 999999999999999.5 is below 1E15 and reaches it only by rounding, so the choice of number
    // form has to follow the rounding.
    QTest::newRow("rounding reaches 1E15") << Amounts{999999999999999, 0.5} << 1 << "1E15"
                                           << "999999999999999.5";
    QTest::newRow("beyond 15 digits") << Amounts{999999999999999, 999999999999999} << 1 << "2E15"
                                      << "1999999999999998";
    QTest::newRow("16 digits stored elsewhere count as stored")
        << Amounts{9876543210.987654} << 1 << "9876543210.98765"
        << "9876543210.987654";
    QTest::newRow("beyond 15 digits with decimals")
        << Amounts{123456789012.34, 9876543210.98765} << 1 << "133333332223.328"
        << "133333332223.32765";
}

void ExactSumTest::sumShowsTheExactDecimal()
{
    QFETCH(Amounts, amounts);
    QFETCH(int, times);
    QFETCH(QString, text);
    QFETCH(QString, exact);
    // An empty last column means that the shown text is already the exact sum.
    if (exact.isEmpty())
        exact = text;

    ExactSum sum;
    for (int i = 0; i < times; ++i) {
        for (const double amount : amounts)
            QVERIFY(sum.add(amount));
    }
    QCOMPARE(sum.text(), text);
    QCOMPARE(sum.toDouble(), exact.toDouble());
    QCOMPARE(sum.isZero(), exact == QLatin1String("0"));

    // Subtracting every amount from zero gives the same figure below zero.
    ExactSum negated;
    for (int i = 0; i < times; ++i) {
        for (const double amount : amounts)
            QVERIFY(negated.subtract(amount));
    }
    // The negated sum must show the same digits with the sign flipped, which also checks that
    // rounding is symmetric around zero. Zero keeps its plain "0", with no minus sign.
    const QString opposite = text.startsWith(QLatin1Char('-')) ? text.mid(1) : QLatin1Char('-') + text;
    QCOMPARE(negated.text(), exact == QLatin1String("0") ? text : opposite);
}

// Each stored double counts as its shortest round-trip decimal: what was typed
// for every amount the amount rule takes, the stored value for any other.
void ExactSumTest::eachDoubleCountsAsItsShortestDecimal_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("counted");

    QTest::newRow("typed cents") << 12.3 << "12.3";
    QTest::newRow("typed tenth") << 0.1 << "0.1";
    QTest::newRow("typed 15 digits") << 123456789012.345 << "123456789012.345";
    QTest::newRow("typed 15 digits below one") << 0.123456789012345 << "0.123456789012345";
    QTest::newRow("typed smallest step") << 1e-15 << "1E-15";
    // The double that 0.1 + 0.2 yields is not the one nearest to 0.3. Its shortest decimal that
    // reads back to the same double takes 17 digits.
    QTest::newRow("sum of two doubles") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("16 digits") << 9876543210.987654 << "9876543210.987654";
    QTest::newRow("16 digits below one") << 0.1234567890123456 << "0.1234567890123456";
    // This is the next double above 1, so fewer digits would read back as 1 itself.
    QTest::newRow("17 digits") << 1.0000000000000002 << "1.0000000000000002";
    QTest::newRow("16-digit whole") << 1234567890123456.0 << "1234567890123456";
    QTest::newRow("below zero") << -(0.1 + 0.2) << "-0.30000000000000004";
}

void ExactSumTest::eachDoubleCountsAsItsShortestDecimal()
{
    QFETCH(double, stored);
    QFETCH(QString, counted);

    ExactSum expected;
    QVERIFY(expected.addDecimal(counted));
    ExactSum sum;
    QVERIFY(sum.add(stored));
    // exactText() is compared, not text(), because text() rounds to 15 digits and would hide a
    // difference in the sixteenth or seventeenth.
    QCOMPARE(sum.exactText(), expected.exactText());
    // Three times over, in the engine's aggregate as in C++.
    ExactSum thrice;
    for (int i = 0; i < 3; ++i)
        QVERIFY(thrice.add(stored));
    ExactSum expectedThrice;
    for (int i = 0; i < 3; ++i)
        QVERIFY(expectedThrice.addDecimal(counted));
    QCOMPARE(thrice.exactText(), expectedThrice.exactText());

    LedgerFixture fixture;
    auto ledger = fixture.open();
    // The parameter ?1 is bound once and used in three places. UNION ALL keeps the three equal
    // rows, where a plain UNION would merge them into one.
    Statement sql(*ledger, QStringLiteral("SELECT exact_sum_text(v) FROM (SELECT ?1 AS v UNION ALL SELECT ?1 "
                                          "UNION ALL SELECT ?1)"));
    sql.bind(1, stored);
    QVERIFY(sql.step());
    // The engine's text is read back through addDecimal, so both sides are compared in the form
    // that exactText() gives them.
    ExactSum fromSql;
    QVERIFY(fromSql.addDecimal(sql.columnText(0)));
    QCOMPARE(fromSql.exactText(), expectedThrice.exactText());
}

void ExactSumTest::addDecimalReadsPlainDecimals_data()
{
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("text");

    QTest::newRow("trailing zero") << "12.50" << true << "12.5";
    QTest::newRow("zero below zero") << "-0.000" << true << "0";
    QTest::newRow("leading zeros") << "0001.2300" << true << "1.23";
    QTest::newRow("point first") << ".5" << true << "0.5";
    QTest::newRow("point last") << "12." << true << "12";
    QTest::newRow("exponent below zero") << "5E-5" << true << "5E-5";
    QTest::newRow("small exponent letter") << "1e15" << true << "1E15";
    QTest::newRow("exponent with plus") << "2.5e+3" << true << "2500";
    // Zeros at the end of a fraction add nothing to the value, so their number must not lead to a
    // refusal. The zeros in the row "1 and 50 zeros" do count, as they make the number 10^50.
    QTest::newRow("many trailing zeros") << "0.1000000000000000000000000000000000000000000" << true << "0.1";
    // The digits are held in full and only the display is cut to 15: 1.23456789012345|6789 rounds
    // up to 1.23456789012346.
    QTest::newRow("more than 15 digits") << "1234567890123456789" << true << "1.23456789012346E18";
    // The range ends between 38 nines, accepted here, and 39 nines, refused below. Shown with 15
    // digits, 38 nines round up to 1E38.
    QTest::newRow("38 digits") << QString(38, QLatin1Char('9')) << true << "1E38";

    // The refused texts all expect "0": a sum that turns down its first decimal must still be
    // empty.
    QTest::newRow("empty") << "" << false << "0";
    QTest::newRow("sign alone") << "-" << false << "0";
    QTest::newRow("point alone") << "." << false << "0";
    QTest::newRow("exponent without digits") << "1e" << false << "0";
    QTest::newRow("two points") << "1.2.3" << false << "0";
    QTest::newRow("two signs") << "--1" << false << "0";
    QTest::newRow("plus sign") << "+1" << false << "0";
    QTest::newRow("blank before") << " 1" << false << "0";
    QTest::newRow("blank after") << "1 " << false << "0";
    QTest::newRow("hexadecimal") << "0x10" << false << "0";
    QTest::newRow("full-width digits") << "１２" << false << "0";
    QTest::newRow("comma") << "1,5" << false << "0";
    QTest::newRow("words") << "十元" << false << "0";
    QTest::newRow("39 digits") << QString(39, QLatin1Char('9')) << false << "0";
    QTest::newRow("1 and 50 zeros") << QLatin1Char('1') + QString(50, QLatin1Char('0')) << false << "0";
    QTest::newRow("far below zero") << "1e-2000" << false << "0";
    QTest::newRow("endless exponent") << "1e99999999999999999999" << false << "0";
}

void ExactSumTest::addDecimalReadsPlainDecimals()
{
    QFETCH(QString, decimal);
    QFETCH(bool, accepted);
    QFETCH(QString, text);

    ExactSum sum;
    QCOMPARE(sum.addDecimal(decimal), accepted);
    // Checked after refusals as well, so a text that starts well, such as "1.2.3", may not leave
    // its leading digits in the sum.
    QCOMPARE(sum.text(), text);
}

void ExactSumTest::refusesWhatItCannotHold_data()
{
    QTest::addColumn<Amounts>("before");
    QTest::addColumn<double>("refused");
    QTest::addColumn<bool>("subtract");

    QTest::newRow("NaN") << Amounts{12.5} << kNaN << false;
    QTest::newRow("INF") << Amounts{12.5} << kInf << false;
    QTest::newRow("-INF") << Amounts{12.5} << -kInf << false;
    QTest::newRow("INF subtracted") << Amounts{12.5} << kInf << true;
    QTest::newRow("1E300 alone") << Amounts{} << 1e300 << false;
    QTest::newRow("1E300 after cents") << Amounts{0.01} << 1e300 << false;
    // 1E38 fits by itself but twice that does not, so the limit applies to the result and not just
    // to the amount being added.
    QTest::newRow("past the top of the range") << Amounts{1e38} << 1e38 << false;
    QTest::newRow("past the bottom of the range") << Amounts{-1e38} << 1e38 << true;
    // Each amount is small enough alone. Together they need 41 digits, because 10^30 counted in
    // steps of 10^-10 is 10^40.
    QTest::newRow("a finer place that no longer fits") << Amounts{1e30} << 1e-10 << false;
    QTest::newRow("the smallest double after a whole amount") << Amounts{1} << 5e-324 << false;
}

void ExactSumTest::refusesWhatItCannotHold()
{
    QFETCH(Amounts, before);
    QFETCH(double, refused);
    QFETCH(bool, subtract);

    ExactSum sum;
    for (const double amount : before)
        QVERIFY(sum.add(amount));
    // Taken before the refused call, to show afterwards that neither reading has moved.
    const QString text = sum.text();
    const double value = sum.toDouble();
    QVERIFY(!(subtract ? sum.subtract(refused) : sum.add(refused)));
    QCOMPARE(sum.text(), text);
    QCOMPARE(sum.toDouble(), value);
    // The sum goes on from where it was.
    QVERIFY(sum.add(1));
    // This sum never meets the refused amount. Adding 1 to both and comparing finds a refusal that
    // left the text alone but disturbed the state behind it.
    ExactSum expected;
    for (const double amount : before)
        QVERIFY(expected.add(amount));
    QVERIFY(expected.add(1));
    QCOMPARE(sum.text(), expected.text());
}

void ExactSumTest::textAgreesWithTheGeneralNumberForm()
{
    // Any decimal of up to 15 significant digits, written as digits and an
    // exponent, shows as the general number form shows the double nearest to it.
    QRandomGenerator random(20130110);
    // The first digit is 1 to 9, so count is the true number of digits. The exponent runs from -30
    // to 19, which keeps the largest value below 10^34 and inside the range of the sum.
    for (int i = 0; i < 20000; ++i) {
        const int count = 1 + random.bounded(15);
        QString digits = QString::number(1 + random.bounded(9));
        for (int d = 1; d < count; ++d)
            digits += QString::number(random.bounded(10));
        const int exponent = -30 + random.bounded(50);
        const QString decimal = (random.bounded(2) ? QStringLiteral("-") : QString()) + digits +
                                QLatin1Char('e') + QString::number(exponent);
        ExactSum sum;
        // The random decimal is printed on failure, since no data row names the case.
        QVERIFY2(sum.addDecimal(decimal), qPrintable(decimal));
        const double value = decimal.toDouble();
        // Up to 15 significant digits survive the way into a double and back, so formatting the
        // double and formatting the exact sum must agree.
        QCOMPARE(sum.text(), TextRules::formatNumber(value));
        QCOMPARE(sum.toDouble(), value);
    }
}

void ExactSumTest::randomAmountsSumExactly_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("centsCount");
    QTest::addColumn<qint64>("centsLimit");
    QTest::addColumn<int>("microsCount");
    QTest::addColumn<bool>("bothSigns");

    // Totals of up to 15 significant digits, so that they show unrounded; large
    // enough that a sum of doubles would show its drift in the last digits.
    QTest::newRow("cents") << 17u << 20000 << qint64(10000000) << 0 << false;
    // The total is at most 3000 * 100000 + 400 * 100 = 300040000: nine digits before the point and
    // up to six after it, fifteen altogether. Larger counts or limits could push it past what the
    // text shows unrounded.
    QTest::newRow("cents and millionths") << 29u << 3000 << qint64(100000) << 400 << false;
    QTest::newRow("both signs") << 43u << 3000 << qint64(100000) << 400 << true;
}

void ExactSumTest::randomAmountsSumExactly()
{
    QFETCH(quint32, seed);
    QFETCH(int, centsCount);
    QFETCH(qint64, centsLimit);
    QFETCH(int, microsCount);
    QFETCH(bool, bothSigns);

    const RandomLedger amounts = randomLedger(seed, centsCount, centsLimit, microsCount, bothSigns);
    ExactSum sum;
    // The typed text goes through a double, as a stored amount does. Each one has at most 15
    // significant digits, so add() can recover the decimal that was typed.
    for (const QString& text : amounts.texts)
        QVERIFY(sum.add(text.toDouble()));
    QCOMPARE(sum.text(), amounts.total);
    QCOMPARE(sum.toDouble(), amounts.total.toDouble());

    // The same amounts stored in a ledger and summed by the engine.
    LedgerFixture fixture;
    auto ledger = fixture.open();
    // One transaction spans all the inserts. Without it SQLite would commit each of up to 20000
    // rows separately, which is far slower.
    ledger->exec(QStringLiteral("BEGIN"));
    for (const QString& text : amounts.texts)
        LedgerFixture::addEntry(*ledger, QStringLiteral("2013-02-01"), QStringLiteral("支"), text.toDouble());
    ledger->exec(QStringLiteral("COMMIT"));
    // Confirms that each amount became a row, so a wrong total below points to the summing and not
    // to the inserts.
    QCOMPARE(singleValue(*ledger, QStringLiteral("select count(*) from shouzhi")).toInt(),
             amounts.texts.size());
    const QVariant total = singleValue(*ledger, QStringLiteral("select exact_sum(金额, 编号) from shouzhi"));
    QCOMPARE(total.typeId(), int(QMetaType::Double));
    QCOMPARE(TextRules::formatNumber(total.toDouble()), amounts.total);
    QCOMPARE(total.toDouble(), amounts.total.toDouble());
}

void ExactSumTest::aggregateSumsLikeSumButExactly_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariant>("expected"); // a double, or null

    const QVariant null;
    QTest::newRow("0.1 + 0.2")
        << "with t(amount, key) as (values (0.1, 1), (0.2, 2)) select exact_sum(amount, key) from t"
        << QVariant(0.3);
    QTest::newRow("without a key")
        << "with t(amount) as (values (0.1), (0.2)) select exact_sum(amount) from t" << QVariant(0.3);
    QTest::newRow("no rows give null") << "select exact_sum(金额, 编号) from shouzhi" << null;
    QTest::newRow("only nulls give null")
        << "with t(amount, key) as (values (null, 1), (null, 2)) select exact_sum(amount, key) from t"
        << null;
    QTest::newRow("nulls are skipped")
        << "with t(amount, key) as (values (null, 1), (2.5, 2)) select exact_sum(amount, key) from t"
        << QVariant(2.5);
    // 12.50 + 0.25 + 3 + 0.01 = 15.76. The blanks around ' 0.25 ' are accepted here although
    // addDecimal refuses them, so the aggregate is more lenient with text than the C++ method.
    QTest::newRow("texts and integers count as their decimal")
        << "with t(amount, key) as (values ('12.50', 1), (' 0.25 ', 2), (3, 3), ('1E-2', 4)) select "
           "exact_sum(amount, key) from t"
        << QVariant(15.76);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. Read as a double it would become
    // 9007199254740992 and the total would be 0 instead of 1.
    QTest::newRow("integers beyond a double's digits stay exact")
        << "with t(amount, key) as (values (9007199254740993, 1), (-9007199254740992, 2)) select "
           "exact_sum(amount, key) from t"
        << QVariant(1.0);
    // The rows of group a stand on both sides of b's row. The limit keeps only group a, whose 0.3
    // shows that b's 7 did not get in.
    QTest::newRow("each group its own sum")
        << "with t(member, amount) as (values ('a', 0.1), ('b', 7), ('a', 0.2)) "
           "select exact_sum(amount) from t group by member order by member limit 1"
        << QVariant(0.3);
}

void ExactSumTest::aggregateSumsLikeSumButExactly()
{
    QFETCH(QString, sql);
    QFETCH(QVariant, expected);

    const QVariant value = singleValue(*m_ledger, sql);
    QCOMPARE(value.isNull(), expected.isNull());
    if (!expected.isNull()) {
        QCOMPARE(value.typeId(), int(QMetaType::Double));
        QCOMPARE(value.toDouble(), expected.toDouble());
    }
}

void ExactSumTest::aggregateNamesTheKeyItCannotHold_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");

    // The valid amount under key 1 comes first, so the message has to name the key of the failing
    // row, not the first one.
    QTest::newRow("a text that is no number")
        << "with t(amount, key) as (values (1, 1), ('十元', 7)) select exact_sum(amount, key) from t"
        << "编号为 7 的金额无法精确合计";
    // The blob holds the single byte of the character 1. It must be refused for its type, even
    // though its content would read as a number.
    QTest::newRow("a blob")
        << "with t(amount, key) as (values (x'31', 8)) select exact_sum(amount, key) from t"
        << "编号为 8 的金额无法精确合计";
    // The literal 9e999 is beyond the range of a double, and SQLite reads it as infinity.
    QTest::newRow("infinite")
        << "with t(amount, key) as (values (1, 1), (9e999, 5)) select exact_sum(amount, key) from t"
        << "编号为 5 的金额无法精确合计";
    QTest::newRow("too large to hold")
        << "with t(amount, key) as (values (0.01, 1), (1e300, 9)) select exact_sum(amount, key) from t"
        << "编号为 9 的金额无法精确合计";
    // Key 4 is where the sum stops fitting. The 1 under key 5 would fit again, but it must neither
    // hide the failure nor be blamed for it.
    QTest::newRow("a finer place that no longer fits") << "with t(amount, key) as (values (1e30, 3), (1e-10, "
                                                          "4), (1, 5)) select exact_sum(amount, key) from t"
                                                       << "编号为 4 的金额无法精确合计";
    // With no key argument there is nothing to name, so a general message takes its place.
    QTest::newRow("without a key")
        << "with t(amount) as (values (1), ('abc')) select exact_sum(amount) from t"
        << "有金额无法精确合计";
}

void ExactSumTest::aggregateNamesTheKeyItCannotHold()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);

    try {
        singleValue(*m_ledger, sql);
        // Reached only when the statement returns a value. The expected path is the LedgerError
        // caught below.
        QFAIL("the statement did not fail");
    } catch (const LedgerError& error) {
        QCOMPARE(error.text(), message);
        // isCannotHoldText must recognise both wordings, with a key and without one, so a change
        // to either message has to be matched there.
        QVERIFY(ExactSum::isCannotHoldText(error.text()));
    }
}
