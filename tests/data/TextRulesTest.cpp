/*
 * Checks the text, number and date functions of TextRules against tables of input and expected
 * output. For each pair of slots Qt Test first calls the _data slot, which declares the columns
 * and adds the rows, and then calls the test slot once per row, where QFETCH reads the columns by
 * name and type. The slots share no state, so rows can be added in any order. The amount test
 * chains isAmountText, parseDecimal and formatNumber, and the date test at the end feeds dateText
 * back into parseDate.
 */
#include "TextRulesTest.h"

#include "TextRules.h"

#include <QTest>

// The limit for trimming lies at the blank, code 32: blanks and control codes go from both ends,
// while code 33 and wider Unicode blanks stay. Blanks between other characters are left alone.
void TextRulesTest::trimmedRemovesControlCodesAtBothEnds_data()
{
    // The names and types given here must match the QFETCH lines of the test slot, and the values
    // of each row must follow in this column order.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("blanks") << QStringLiteral("  餐饮  ") << QStringLiteral("餐饮");
    QTest::newRow("tab, CR, LF") << QStringLiteral("\t\r\n收\r\n") << QStringLiteral("收");
    // Built from single QChar values because a NUL is hard to write in a literal. Codes 0 and 31
    // are the two ends of the control range, and code 1 checks the far side of the text.
    QTest::newRow("NUL and code 31") << (QString(QChar(0)) + QChar(31) + QStringLiteral("支") + QChar(1))
                                     << QStringLiteral("支");
    QTest::newRow("inner blanks kept") << QStringLiteral(" 一级 -- 二级 ") << QStringLiteral("一级 -- 二级");
    // U+3000 is a blank to Unicode and QString::trimmed would take it away, so this row and the
    // next one tell the two kinds of trimming apart.
    QTest::newRow("full-width blank kept")
        << QStringLiteral("\u3000支\u3000") << QStringLiteral("\u3000支\u3000");
    QTest::newRow("no-break space kept") << QStringLiteral("\u00a0支") << QStringLiteral("\u00a0支");
    QTest::newRow("code 33 kept") << QStringLiteral("!支!") << QStringLiteral("!支!");
    // A text with nothing left compares equal to QString(), since QString's comparison treats null
    // and empty alike.
    QTest::newRow("only controls") << QStringLiteral(" \t\r\n ") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TextRulesTest::trimmedRemovesControlCodesAtBothEnds()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TextRules::trimmed(text), expected);
}

// Covers two kinds of code that are removed: Unicode noncharacters and surrogates without their
// partner, with NUL as the one control code that goes too. Tabs and the codes 1 and 31 are kept,
// so this function does not replace trimming.
void TextRulesTest::withoutUnstorableRemovesWhatNoSheetHolds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The two halves of U+1F4B0: 0x1F4B0 less 0x10000 is 0xF4B0, whose upper ten bits 0x3D give
    // 0xD83D and whose lower ten bits 0xB0 give 0xDCB0. In this order they form one character;
    // alone or reversed they form none.
    const QString high(QChar(0xD83D));
    const QString low(QChar(0xDCB0));
    QTest::newRow("plain text kept") << QStringLiteral("午餐 O'Brien\t") << QStringLiteral("午餐 O'Brien\t");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("NUL") << (QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << QStringLiteral("ab");
    QTest::newRow("U+FFFE and U+FFFF") << QStringLiteral("\uFFFE备\uFFFF注\uFFFE") << QStringLiteral("备注");
    QTest::newRow("U+FDD0 to U+FDEF") << QStringLiteral("x\uFDD0\uFDEFy") << QStringLiteral("xy");
    // One code to either side of U+FDD0 to U+FDEF and the two just below U+FFFE, so a range check
    // that is off by one fails here.
    QTest::newRow("neighbours of the noncharacters kept")
        << QStringLiteral("\uFDCF\uFDF0\uFFFD\uFFFC") << QStringLiteral("\uFDCF\uFDF0\uFFFD\uFFFC");
    // These noncharacters lie above U+FFFF and take two QChars each in a QString, so a check of
    // single units would miss them. Both halves must go, leaving abc.
    QTest::newRow("U+1FFFE and U+10FFFF")
        << (QString::fromUcs4(U"a\U0001FFFEb\U0010FFFFc")) << QStringLiteral("abc");
    // The counterpart of the surrogate rows below: a high half directly followed by a low half is
    // a whole character and stays.
    QTest::newRow("pairs kept") << QStringLiteral("💰🏠 ok") << QStringLiteral("💰🏠 ok");
    QTest::newRow("lone high surrogate")
        << (QStringLiteral("a") + high + QStringLiteral("b")) << QStringLiteral("ab");
    QTest::newRow("lone low surrogate") << (low + QStringLiteral("ab")) << QStringLiteral("ab");
    QTest::newRow("high surrogate at the end") << (QStringLiteral("ab") + high) << QStringLiteral("ab");
    // Both halves are there but low comes first, so each counts as alone and nothing is left.
    QTest::newRow("reversed pair") << (low + high) << QString();
    QTest::newRow("control codes kept") << QStringLiteral("\u0001\u001F") << QStringLiteral("\u0001\u001F");
}

void TextRulesTest::withoutUnstorableRemovesWhatNoSheetHolds()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TextRules::withoutUnstorable(text), expected);
}

// The form keeps at most 15 significant digits, is plain from 0.0001 up to below 1E15, and outside
// that range uses an E with neither a plus sign nor leading zeros in the exponent.
void TextRulesTest::formatNumberWritesTheGeneralForm_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("whole") << 100.0 << QStringLiteral("100");
    QTest::newRow("decimal") << 12.5 << QStringLiteral("12.5");
    QTest::newRow("smallest plain") << 0.0001 << QStringLiteral("0.0001");
    // Just past the plain limit: 0.0001 is written out, while 0.00005 turns into 5E-5.
    QTest::newRow("below 0.0001") << 5e-5 << QStringLiteral("5E-5");
    QTest::newRow("negative below 0.0001") << -5e-5 << QStringLiteral("-5E-5");
    // 1E15 is the first whole number with sixteen digits, one more than the plain form takes.
    QTest::newRow("sixteen digits") << 1e15 << QStringLiteral("1E15");
    QTest::newRow("mantissa with decimals") << 1.5e-6 << QStringLiteral("1.5E-6");
    QTest::newRow("negative") << -3.25 << QStringLiteral("-3.25");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0");
    // The sign of a negative zero must not reach the text, or an empty balance could read as -0.
    QTest::newRow("negative zero") << -0.0 << QStringLiteral("0");
    QTest::newRow("balance") << 145.5 << QStringLiteral("145.5");
    // The sum is 0.30000000000000004 as a double. Rounded to 15 significant digits its tail
    // vanishes and 0.3 is left.
    QTest::newRow("binary noise rounded") << 0.1 + 0.2 << QStringLiteral("0.3");
    QTest::newRow("fifteen digits stay plain") << 123456789012345.0 << QStringLiteral("123456789012345");
    // Rounding and exponent together: the sixteenth digit 6 rounds the fifteenth from 5 up to 6,
    // giving 1.23456789012346, and the size of the number brings the E15.
    QTest::newRow("sixteen digits, fifteen kept")
        << 1234567890123456.0 << QStringLiteral("1.23456789012346E15");
    QTest::newRow("big exponent") << 2.5e123 << QStringLiteral("2.5E123");
    QTest::newRow("tiny exponent") << 1e-300 << QStringLiteral("1E-300");
}

void TextRulesTest::formatNumberWritesTheGeneralForm()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(TextRules::formatNumber(value), expected);
}

// The accepted forms are digits with at most one point, an optional exponent, and a leading minus
// when the caller allows it. In the refused rows the expected number is a filler that the test
// does not look at.
void TextRulesTest::parseDecimalTakesOnlyPlainDecimals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowNegative");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("expected");

    QTest::newRow("whole") << QStringLiteral("12") << false << true << 12.0;
    QTest::newRow("trailing point") << QStringLiteral("12.") << false << true << 12.0;
    QTest::newRow("leading point") << QStringLiteral(".5") << false << true << 0.5;
    QTest::newRow("trailing zero") << QStringLiteral("12.50") << false << true << 12.5;
    QTest::newRow("exponent") << QStringLiteral("1E15") << false << true << 1e15;
    QTest::newRow("negative exponent") << QStringLiteral("5E-5") << false << true << 5e-5;
    QTest::newRow("mantissa and exponent") << QStringLiteral("1.5E-6") << false << true << 1.5e-6;
    QTest::newRow("negative allowed") << QStringLiteral("-5") << true << true << -5.0;

    // From here on the whole text must be refused. No row expects a number read from the front
    // part of a text, so 12元 does not give 12.
    QTest::newRow("empty") << QString() << false << false << 0.0;
    QTest::newRow("point alone") << QStringLiteral(".") << false << false << 0.0;
    QTest::newRow("two points") << QStringLiteral("1.2.3") << false << false << 0.0;
    QTest::newRow("unit after") << QStringLiteral("12元") << false << false << 0.0;
    QTest::newRow("negative not allowed") << QStringLiteral("-5") << false << false << 0.0;
    // The minus is allowed here, so the refusal comes from the lack of digits and not from the
    // sign.
    QTest::newRow("minus alone") << QStringLiteral("-") << true << false << 0.0;
    QTest::newRow("leading blank") << QStringLiteral(" 12") << false << false << 0.0;
    QTest::newRow("trailing blank") << QStringLiteral("12 ") << false << false << 0.0;
    // Well formed, but beyond the largest double of about 1.8E308, so it must be refused instead
    // of becoming infinity.
    QTest::newRow("overflow") << QStringLiteral("1E999") << false << false << 0.0;
    QTest::newRow("exponent without digits") << QStringLiteral("1e") << false << false << 0.0;
    QTest::newRow("plus sign") << QStringLiteral("+5") << false << false << 0.0;
    // These characters are digits to Unicode, yet the parser takes ASCII digits alone.
    QTest::newRow("full-width digits") << QStringLiteral("１２") << false << false << 0.0;
    QTest::newRow("thousands separator") << QStringLiteral("1,200") << false << false << 0.0;
    // Words such as inf and nan are read as numbers by many conversion functions, so they are
    // listed to make sure that none slips through.
    QTest::newRow("infinity") << QStringLiteral("inf") << true << false << 0.0;
    QTest::newRow("not a number") << QStringLiteral("nan") << true << false << 0.0;
    QTest::newRow("hexadecimal") << QStringLiteral("0x10") << false << false << 0.0;
}

void TextRulesTest::parseDecimalTakesOnlyPlainDecimals()
{
    QFETCH(QString, text);
    QFETCH(bool, allowNegative);
    QFETCH(bool, accepted);
    QFETCH(double, expected);

    const std::optional<double> value = TextRules::parseDecimal(text, allowNegative);
    // This comparison comes first because QCOMPARE leaves the slot when it fails: the value below
    // is read only once it is known to exist.
    QCOMPARE(value.has_value(), accepted);
    if (accepted)
        QCOMPARE(*value, expected);
}

// Two questions are asked of each text: whether it is a complete amount, and whether it could
// still become one as typing goes on. The column named shown holds the text that the stored number
// gives back and stays empty where there is no amount.
void TextRulesTest::amountRuleTakesWhatSumsCanHold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("amount");
    QTest::addColumn<bool>("prefix");
    QTest::addColumn<QString>("shown");

    QTest::newRow("whole") << QStringLiteral("12") << true << true << QStringLiteral("12");
    QTest::newRow("two decimals") << QStringLiteral("1570.55") << true << true << QStringLiteral("1570.55");
    QTest::newRow("trailing point") << QStringLiteral("12.") << true << true << QStringLiteral("12");
    QTest::newRow("leading point") << QStringLiteral(".5") << true << true << QStringLiteral("0.5");
    QTest::newRow("zero") << QStringLiteral("0") << true << true << QStringLiteral("0");
    QTest::newRow("leading zeros") << QStringLiteral("00012.5") << true << true << QStringLiteral("12.5");
    // The largest whole amount: fifteen nines pass, and the next number, 1000000000000000, is
    // refused further down.
    QTest::newRow("15 digits") << QStringLiteral("999999999999999") << true << true
                               << QStringLiteral("999999999999999");
    QTest::newRow("15 significant digits")
        << QStringLiteral("1234567890123.45") << true << true << QStringLiteral("1234567890123.45");
    // Zeros ahead of the first other digit do not count, so this text has 15 significant digits in
    // spite of its length. As the value is above 0.0001, its general form is still plain.
    QTest::newRow("small with 15 digits")
        << QStringLiteral("0.000123456789012345") << true << true << QStringLiteral("0.000123456789012345");
    // Nineteen digits are typed, but the zeros after 1.5 add nothing to the value and do not use
    // up the limit.
    QTest::newRow("trailing zeros are not significant")
        << QStringLiteral("1.500000000000000000") << true << true << QStringLiteral("1.5");

    // This row and the next are the two cases where the answers differ: nothing typed yet and a
    // lone point are no amounts, but an amount can follow. An input field that refused them could
    // not be cleared or begun with a point.
    QTest::newRow("empty") << QString() << false << true << QString();
    QTest::newRow("point alone") << QStringLiteral(".") << false << true << QString();
    // It has one significant digit, so the limit of 15 digits does not explain the refusal; the
    // size does.
    QTest::newRow("1E15") << QStringLiteral("1000000000000000") << false << false << QString();
    QTest::newRow("16 significant digits")
        << QStringLiteral("1234567890123.456") << false << false << QString();
    QTest::newRow("16 digits after zeros")
        << QStringLiteral("0.0001234567890123456") << false << false << QString();
    QTest::newRow("fifty digits") << QString(50, QLatin1Char('7')) << false << false << QString();
    // This is 1.7E308, which one double can still hold, but adding two such amounts would overflow
    // to infinity.
    QTest::newRow("17 and 307 zeros")
        << QStringLiteral("17") + QString(307, QLatin1Char('0')) << false << false << QString();
    // parseDecimal takes exponents, whereas the amount rule refuses them whatever their size, as
    // the next row shows with a small one.
    QTest::newRow("exponent") << QStringLiteral("1e308") << false << false << QString();
    QTest::newRow("small exponent") << QStringLiteral("5E-5") << false << false << QString();
    QTest::newRow("two points") << QStringLiteral("1.2.3") << false << false << QString();
    QTest::newRow("negative") << QStringLiteral("-5") << false << false << QString();
    QTest::newRow("plus") << QStringLiteral("+5") << false << false << QString();
    QTest::newRow("blank") << QStringLiteral(" 5") << false << false << QString();
    QTest::newRow("unit") << QStringLiteral("12元") << false << false << QString();
    QTest::newRow("full-width digits") << QStringLiteral("１２") << false << false << QString();
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0661\u0662") << false << false << QString();
    QTest::newRow("thousands separator") << QStringLiteral("1,200") << false << false << QString();
}

void TextRulesTest::amountRuleTakesWhatSumsCanHold()
{
    QFETCH(QString, text);
    QFETCH(bool, amount);
    QFETCH(bool, prefix);
    QFETCH(QString, shown);
    // Both answers are checked on every row, so a change to one rule that leaves the other behind
    // is noticed.
    QCOMPARE(TextRules::isAmountText(text), amount);
    QCOMPARE(TextRules::isAmountPrefix(text), prefix);
    // What the rule takes is stored as a double whose general form shows the typed number.
    if (amount)
        QCOMPARE(TextRules::formatNumber(*TextRules::parseDecimal(text)), shown);
}

// Moves the point by the exponent and fills the gap with zeros, working on the text itself; texts
// without a number in E form come back unchanged.
void TextRulesTest::withoutExponentWritesPlainDigits_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expected");

    QTest::newRow("small") << QStringLiteral("5E-5") << QStringLiteral("0.00005");
    QTest::newRow("small with mantissa") << QStringLiteral("1.5E-6") << QStringLiteral("0.0000015");
    QTest::newRow("large") << QStringLiteral("1E15") << QStringLiteral("1000000000000000");
    // The mantissa 1.25 has two decimals, so of the 16 places two are covered by its own digits
    // and 14 zeros follow 125.
    QTest::newRow("large with mantissa") << QStringLiteral("1.25E16") << QStringLiteral("12500000000000000");
    // The exponent is smaller than the number of decimals, so the point lands among the digits,
    // two places on, and no zero is added.
    QTest::newRow("point inside the mantissa") << QStringLiteral("1.2345E2") << QStringLiteral("123.45");
    // The sign stays in front, ahead of the zeros that are put in.
    QTest::newRow("negative") << QStringLiteral("-5E-5") << QStringLiteral("-0.00005");
    QTest::newRow("plain stays") << QStringLiteral("1570.55") << QStringLiteral("1570.55");
    QTest::newRow("empty stays") << QString() << QString();
    QTest::newRow("not a number stays") << QStringLiteral("INF") << QStringLiteral("INF");
}

void TextRulesTest::withoutExponentWritesPlainDigits()
{
    QFETCH(QString, number);
    QFETCH(QString, expected);
    QCOMPARE(TextRules::withoutExponent(number), expected);
}

// The form is fixed at four, two and two ASCII digits with dashes, and the day must exist in the
// calendar. A refused text gives an invalid QDate, which equals the QDate() in the expected
// column.
void TextRulesTest::parseDateTakesOnlyRealDaysInDashForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("plain day") << QStringLiteral("2013-02-03") << QDate(2013, 2, 3);
    QTest::newRow("leap day") << QStringLiteral("2012-02-29") << QDate(2012, 2, 29);
    // The form is right here, so the calendar alone decides; the day must not roll over into 2
    // March.
    QTest::newRow("no such day") << QStringLiteral("2013-02-30") << QDate();
    QTest::newRow("not a leap year") << QStringLiteral("2013-02-29") << QDate();
    QTest::newRow("month 13") << QStringLiteral("2013-13-01") << QDate();
    QTest::newRow("no leading zeros") << QStringLiteral("2013-2-3") << QDate();
    QTest::newRow("slashes") << QStringLiteral("2013/02/03") << QDate();
    // A valid date at the start is not enough, because the text has to end after the day.
    QTest::newRow("time of day") << QStringLiteral("2013-02-03 00:00:00") << QDate();
    QTest::newRow("blank around") << QStringLiteral(" 2013-02-03") << QDate();
    QTest::newRow("full-width digits") << QStringLiteral("２０１３-02-03") << QDate();
    QTest::newRow("empty") << QString() << QDate();
}

void TextRulesTest::parseDateTakesOnlyRealDaysInDashForm()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    QCOMPARE(TextRules::parseDate(text), expected);
}

void TextRulesTest::dateTextRoundTripsThroughParseDate()
{
    // The dates include a leap day, the first and last day of a year, and years on both sides of
    // 2000.
    for (const QDate& date :
         {QDate(2013, 1, 1), QDate(2012, 2, 29), QDate(1999, 12, 31), QDate(2038, 1, 19)}) {
        const QString text = TextRules::dateText(date);
        // Four digits, two digits and two digits with two dashes make 10, so a month or day
        // without its leading zero is caught even before parsing.
        QCOMPARE(text.size(), 10);
        QCOMPARE(TextRules::parseDate(text), date);
    }
    // A written-out example, so that the form is pinned down without the help of parseDate.
    QCOMPARE(TextRules::dateText(QDate(2013, 2, 3)), QStringLiteral("2013-02-03"));
}
