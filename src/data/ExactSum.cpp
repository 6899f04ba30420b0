#include "ExactSum.h"

#include "LedgerError.h"
#include "TextRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sqlcipher/sqlite3.h>
#include <string>
#include <type_traits>

namespace {

using Int128 = __int128;
using UInt128 = unsigned __int128;

// 10^38 is the largest power of ten a signed 128-bit integer holds.
constexpr int kMaxPower = 38;
// No double's general number form reaches beyond these places; a text that does
// could never be added to anything else anyway.
constexpr int kMaxExponent = 1000;
// Amounts of up to 15 significant digits and up to this many decimals take the
// fast way in add(); anything else goes through the general number form's text.
constexpr int kFastDecimals = 6;
constexpr double kFastLimit = 1e15;

Int128 powerOfTen(int n)
{
    static const auto table = [] {
        struct Table
        {
            Int128 values[kMaxPower + 1];
        } t{};
        t.values[0] = 1;
        for (int i = 1; i <= kMaxPower; ++i)
            t.values[i] = t.values[i - 1] * 10;
        return t;
    }();
    return table.values[n];
}

// value × 10^n, false when it leaves the range.
bool scaleUp(Int128& value, int n)
{
    if (value == 0 || n == 0)
        return true;
    if (n > kMaxPower)
        return false;
    return !__builtin_mul_overflow(value, powerOfTen(n), &value);
}

// The magnitude's decimal digits, most significant first ("0" for zero).
std::string digitsOf(UInt128 magnitude)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    return digits;
}

// A decimal text split into its significant digits (no leading or trailing
// zeros, empty for zero) and the power of ten of the last one.
struct Decimal
{
    bool negative = false;
    std::string digits;
    long long exponent = 0;
};

bool parseDecimal(QStringView text, Decimal& out)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isDigit = [&](qsizetype at) { return at < n && text[at] >= u'0' && text[at] <= u'9'; };
    if (i < n && text[i] == u'-') {
        out.negative = true;
        ++i;
    }
    bool anyDigit = false;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (!isDigit(i))
            break;
        anyDigit = true;
        if (point)
            --out.exponent;
        if (c != u'0' || !out.digits.empty())
            out.digits.push_back(char(c.unicode()));
    }
    if (!anyDigit)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            negativeExponent = text[i++] == u'-';
        if (!isDigit(i))
            return false;
        long long exponent = 0;
        for (; isDigit(i); ++i)
            exponent = std::min<long long>(exponent * 10 + (text[i].unicode() - u'0'), 1'000'000'000);
        out.exponent += negativeExponent ? -exponent : exponent;
    }
    if (i != n)
        return false;
    while (!out.digits.empty() && out.digits.back() == '0') {
        out.digits.pop_back();
        ++out.exponent;
    }
    return true;
}

} // namespace

bool ExactSum::addScaled(Int128 digits, int exponent)
{
    if (digits == 0)
        return true;
    Int128 units = m_units;
    int place = m_exponent;
    if (exponent < place) {
        // A finer place arrives: the sum so far moves to its units.
        if (!scaleUp(units, place - exponent))
            return false;
        place = exponent;
    } else if (!scaleUp(digits, exponent - place)) {
        return false;
    }
    if (__builtin_add_overflow(units, digits, &units))
        return false;
    m_units = units;
    m_exponent = place;
    return true;
}

bool ExactSum::add(double value)
{
    if (!std::isfinite(value))
        return false;
    if (value == 0)
        return true;
    // Each amount counts as its shortest round-trip decimal: the one typed for
    // every amount the amount rule lets in (at most 15 digits, which survive a
    // round trip through a double), the stored value itself for any other (16 or
    // 17 digits, written by another program). The smallest k for which
    // d × 10^-k rounds to value is that decimal when it has at most 15 digits.
    if (std::fabs(value) < kFastLimit) {
        double scale = 1;
        for (int k = 0; k <= kFastDecimals; ++k, scale *= 10) {
            const double units = std::round(value * scale);
            if (std::fabs(units) < kFastLimit && units / scale == value)
                return addScaled(Int128(static_cast<long long>(units)), -k);
        }
    }
    char shortest[32];
    const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
    if (written.ec != std::errc())
        return false;
    return addDecimal(QString::fromLatin1(shortest, int(written.ptr - shortest)));
}

bool ExactSum::subtract(double value)
{
    return add(-value);
}

bool ExactSum::addDecimal(const QString& text)
{
    Decimal decimal;
    if (!parseDecimal(text, decimal))
        return false;
    if (decimal.digits.empty())
        return true;
    if (int(decimal.digits.size()) > kMaxPower || decimal.exponent < -kMaxExponent ||
        decimal.exponent > kMaxExponent)
        return false;
    Int128 digits = 0;
    for (const char c : decimal.digits)
        digits = digits * 10 + (c - '0');
    return addScaled(decimal.negative ? -digits : digits, int(decimal.exponent));
}

bool ExactSum::isZero() const
{
    return m_units == 0;
}

QString ExactSum::text() const
{
    if (m_units == 0)
        return QStringLiteral("0");
    const bool negative = m_units < 0;
    std::string digits = digitsOf(negative ? UInt128(0) - UInt128(m_units) : UInt128(m_units));
    int exponent = m_exponent; // of the last digit
    // Round half away from zero to 15 significant digits.
    constexpr int kSignificant = 15;
    if (int(digits.size()) > kSignificant) {
        const bool up = digits[kSignificant] >= '5';
        exponent += int(digits.size()) - kSignificant;
        digits.resize(kSignificant);
        if (up) {
            int at = kSignificant - 1;
            while (at >= 0 && digits[at] == '9')
                digits[at--] = '0';
            if (at >= 0)
                ++digits[at];
            else
                digits.insert(digits.begin(), '1');
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    const int count = int(digits.size());
    const int leading = count - 1 + exponent; // the power of ten of the first digit
    std::string out = negative ? "-" : "";
    if (leading < -4 || leading >= kSignificant) {
        out += digits[0];
        if (count > 1)
            out += '.' + digits.substr(1);
        out += 'E' + std::to_string(leading);
    } else if (exponent >= 0) {
        out += digits + std::string(size_t(exponent), '0');
    } else if (leading >= 0) {
        out += digits.substr(0, size_t(leading + 1)) + '.' + digits.substr(size_t(leading + 1));
    } else {
        out += "0." + std::string(size_t(-leading - 1), '0') + digits;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

double ExactSum::toDouble() const
{
    if (m_units == 0)
        return 0;
    // Digits and an exponent, no decimal point: the reading is correctly rounded
    // and does not depend on the locale's decimal separator.
    const bool negative = m_units < 0;
    const std::string text = (negative ? "-" : "") +
                             digitsOf(negative ? UInt128(0) - UInt128(m_units) : UInt128(m_units)) + 'e' +
                             std::to_string(m_exponent);
    return std::strtod(text.c_str(), nullptr);
}

QString ExactSum::exactText() const
{
    if (m_units == 0)
        return QStringLiteral("0");
    const bool negative = m_units < 0;
    const std::string digits = digitsOf(negative ? UInt128(0) - UInt128(m_units) : UInt128(m_units));
    return QString::fromLatin1(((negative ? "-" : "") + digits + 'E' + std::to_string(m_exponent)).c_str());
}

bool ExactSum::addSqlValue(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_FLOAT:
        return add(sqlite3_value_double(value));
    case SQLITE_INTEGER:
        return addDecimal(QString::number(sqlite3_value_int64(value)));
    case SQLITE_TEXT: {
        // A text counts when it reads as a decimal, blanks around it ignored.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return addDecimal(QString::fromUtf8(text, sqlite3_value_bytes(value)).trimmed());
    }
    default:
        return false;
    }
}

bool ExactSum::add(const ExactSum& other)
{
    return addScaled(other.m_units, other.m_exponent);
}

bool ExactSum::subtract(const ExactSum& other)
{
    // -2^127 alone has no negation in the range.
    if (other.m_units == -(Int128(1) << 126) * 2)
        return false;
    return addScaled(-other.m_units, other.m_exponent);
}

QString ExactSum::cannotHoldText(const QString& key)
{
    if (key.isEmpty())
        return QStringLiteral("有金额无法精确合计");
    return QStringLiteral("编号为 %1 的金额无法精确合计").arg(key);
}

bool ExactSum::isCannotHoldText(const QString& text)
{
    return text == cannotHoldText() || (text.startsWith(QStringLiteral("编号为 ")) &&
                                        text.endsWith(QStringLiteral(" 的金额无法精确合计")));
}

namespace {

// The aggregate's state. The engine hands it out zero-filled and only 8-byte
// aligned, so the sum is copied in and out rather than kept in place.
struct SumState
{
    bool anyValue; // a non-null amount was seen, and sum holds its total
    unsigned char sum[sizeof(ExactSum)];
};
static_assert(std::is_trivially_copyable_v<ExactSum>);

void exactSumStep(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    auto* state = static_cast<SumState*>(sqlite3_aggregate_context(context, int(sizeof(SumState))));
    if (!state) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return; // skipped, as sum() does
    ExactSum sum;
    if (state->anyValue)
        std::memcpy(static_cast<void*>(&sum), state->sum, sizeof sum);
    state->anyValue = true;
    const bool added = sum.addSqlValue(argv[0]);
    std::memcpy(state->sum, static_cast<const void*>(&sum), sizeof sum);
    if (added)
        return;
    QString key;
    if (argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
        key = QString::fromUtf8(text, sqlite3_value_bytes(argv[1]));
    }
    sqlite3_result_error(context, ExactSum::cannotHoldText(key).toUtf8().constData(), -1);
}

// The sum of the finished aggregate; false for no rows, or only nulls, which
// give null as sum() does.
bool finalSum(sqlite3_context* context, ExactSum& sum)
{
    auto* state = static_cast<SumState*>(sqlite3_aggregate_context(context, 0));
    if (!state || !state->anyValue) {
        sqlite3_result_null(context);
        return false;
    }
    std::memcpy(static_cast<void*>(&sum), state->sum, sizeof sum);
    return true;
}

void exactSumFinal(sqlite3_context* context)
{
    ExactSum sum;
    if (finalSum(context, sum))
        sqlite3_result_double(context, sum.toDouble());
}

void exactSumTextFinal(sqlite3_context* context)
{
    ExactSum sum;
    if (finalSum(context, sum))
        sqlite3_result_text(context, sum.exactText().toUtf8().constData(), -1, SQLITE_TRANSIENT);
}

} // namespace

void ExactSum::registerOn(sqlite3* db)
{
    for (const int arguments : {1, 2}) {
        if (sqlite3_create_function_v2(db, "exact_sum", arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                       nullptr, nullptr, &exactSumStep, &exactSumFinal,
                                       nullptr) != SQLITE_OK ||
            sqlite3_create_function_v2(db, "exact_sum_text", arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                       nullptr, nullptr, &exactSumStep, &exactSumTextFinal,
                                       nullptr) != SQLITE_OK)
            throw LedgerError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}
