// Amount reading: the amount rule (TextRules::isAmountText and the amount
// fields' validator), parseDecimal, the bill reader's parseAmount, and the
// exact sum's decimal reading, both direct and through exact_sum_text() in SQL.
// The input is the typed text as UTF-8; its first 8 bytes are also an integer
// for the SQL sum.

#include "AmountValidator.h"
#include "BillReader.h"
#include "ExactSum.h"
#include "FuzzCheck.h"
#include "TextRules.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <QRegularExpression>
#include <sqlcipher/sqlite3.h>

namespace {

// An amount the rule takes, as the general number form would show its value
// written without exponent: no leading zeros, no trailing zeros, no lone point.
QString plainDecimal(const QString& amount)
{
    const qsizetype point = amount.indexOf(u'.');
    QString whole = point < 0 ? amount : amount.left(point);
    QString fraction = point < 0 ? QString() : amount.mid(point + 1);
    while (whole.startsWith(u'0'))
        whole.remove(0, 1);
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    return fraction.isEmpty() ? whole : whole + u'.' + fraction;
}

void checkAmountRule(const QString& text)
{
    const bool amount = TextRules::isAmountText(text);
    const bool prefix = TextRules::isAmountPrefix(text);
    FUZZ_CHECK(!amount || prefix);
    FUZZ_CHECK(prefix == (amount || text.isEmpty() || text == QLatin1String(".")));

    AmountValidator validator;
    QString input = text;
    int pos = 0;
    const QValidator::State state = validator.validate(input, pos);
    FUZZ_CHECK(input == text);
    FUZZ_CHECK(state == (amount   ? QValidator::Acceptable
                         : prefix ? QValidator::Intermediate
                                  : QValidator::Invalid));

    if (!amount)
        return;
    static const QRegularExpression shape(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
    FUZZ_CHECK(shape.match(text).hasMatch());
    // Stored as a double, shown in the general form, loaded for editing: the
    // same decimal, and it passes the rule again.
    const std::optional<double> value = TextRules::parseDecimal(text);
    FUZZ_CHECK(value.has_value());
    FUZZ_CHECK(*value >= 0 && *value < 1e15);
    const QString shown = TextRules::formatNumber(*value);
    const QString editable = TextRules::withoutExponent(shown);
    FUZZ_CHECK(editable == plainDecimal(text));
    FUZZ_CHECK(TextRules::isAmountText(editable));

    // The exact sum holds the typed decimal, from the text or from the double.
    ExactSum fromText;
    ExactSum fromDouble;
    FUZZ_CHECK(fromText.addDecimal(text));
    FUZZ_CHECK(fromDouble.add(*value));
    FUZZ_CHECK(fromText.exactText() == fromDouble.exactText());
    FUZZ_CHECK(fromText.text() == shown);
    FUZZ_CHECK(fromText.toDouble() == *value);
}

void checkParseDecimal(const QString& text)
{
    const std::optional<double> unsignedValue = TextRules::parseDecimal(text, false);
    const std::optional<double> signedValue = TextRules::parseDecimal(text, true);
    if (unsignedValue) {
        FUZZ_CHECK(std::isfinite(*unsignedValue) && *unsignedValue >= 0);
        FUZZ_CHECK(signedValue && *signedValue == *unsignedValue);
        const std::optional<double> negated = TextRules::parseDecimal(u'-' + text, true);
        FUZZ_CHECK(negated && *negated == -*unsignedValue);
        FUZZ_CHECK(!TextRules::parseDecimal(u'-' + text, false));
    }
    if (signedValue) {
        FUZZ_CHECK(std::isfinite(*signedValue));
        // Every text parseDecimal takes is a decimal the exact sum reads too,
        // when it can hold it; then both give the same double.
        ExactSum sum;
        if (sum.addDecimal(text))
            FUZZ_CHECK(sum.toDouble() == *signedValue);
    }
}

void checkExactSum(const QString& text)
{
    ExactSum sum;
    if (!sum.addDecimal(text)) {
        FUZZ_CHECK(sum.isZero());
        return;
    }
    // Its every-digit text reads back to the same sum; the general form rounds it.
    ExactSum again;
    FUZZ_CHECK(again.addDecimal(sum.exactText()));
    FUZZ_CHECK(again.exactText() == sum.exactText());
    // (Only in the normal range: below it a double keeps fewer than 15 digits.)
    const std::optional<double> rounded = TextRules::parseDecimal(sum.text(), true);
    if (rounded && std::isnormal(*rounded))
        FUZZ_CHECK(TextRules::formatNumber(*rounded) == sum.text());
    // Added to itself and taken away again: the sum is back where it was.
    ExactSum twice = sum;
    if (twice.add(sum)) {
        FUZZ_CHECK(twice.subtract(sum));
        FUZZ_CHECK(twice.exactText() == sum.exactText());
    }
}

void checkBillAmount(const QString& text)
{
    for (const bool allowSigned : {false, true}) {
        int sign = 0;
        const QString amount = BillReader::parseAmount(text, allowSigned, &sign);
        if (amount.isEmpty()) {
            FUZZ_CHECK(sign == 0);
            continue;
        }
        FUZZ_CHECK(TextRules::isAmountText(amount));
        FUZZ_CHECK(sign == 1 || (allowSigned && sign == -1));
    }
}

// exact_sum_text over three rows (the text, the double parseDecimal makes of
// it, and an integer) equals the sum made here one value at a time, or fails
// the statement with the text that names the key.
void checkSqlSum(const QByteArray& utf8, qint64 integer)
{
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        FUZZ_CHECK(sqlite3_open(":memory:", &opened) == SQLITE_OK);
        ExactSum::registerOn(opened);
        return opened;
    }();
    static sqlite3_stmt* statement = [] {
        sqlite3_stmt* prepared = nullptr;
        FUZZ_CHECK(sqlite3_prepare_v2(db,
                                      "SELECT exact_sum_text(v, 'k') FROM "
                                      "(SELECT ?1 AS v UNION ALL SELECT ?2 UNION ALL SELECT ?3)",
                                      -1, &prepared, nullptr) == SQLITE_OK);
        return prepared;
    }();

    const QString text = QString::fromUtf8(utf8);
    const std::optional<double> value = TextRules::parseDecimal(text.trimmed(), true);
    sqlite3_bind_text(statement, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    if (value)
        sqlite3_bind_double(statement, 2, *value);
    else
        sqlite3_bind_null(statement, 2);
    sqlite3_bind_int64(statement, 3, integer);

    ExactSum expected;
    bool holds = expected.addDecimal(text.trimmed());
    if (holds && value)
        holds = expected.add(*value);
    if (holds)
        holds = expected.addDecimal(QString::number(integer));

    const int step = sqlite3_step(statement);
    if (holds) {
        FUZZ_CHECK(step == SQLITE_ROW);
        const auto* result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        FUZZ_CHECK(result && QString::fromUtf8(result) == expected.exactText());
    } else {
        FUZZ_CHECK(step == SQLITE_ERROR);
        FUZZ_CHECK(QString::fromUtf8(sqlite3_errmsg(db)) == ExactSum::cannotHoldText(QStringLiteral("k")));
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray utf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(utf8);
    checkAmountRule(text);
    checkParseDecimal(text);
    checkExactSum(text);
    checkBillAmount(text);
    qint64 integer = 0;
    std::memcpy(&integer, data, std::min(size, sizeof integer));
    checkSqlSum(utf8, integer);
    return 0;
}
