// The general number form (TextRules::formatNumber) of doubles made from the
// input's bytes, and the exact sum that reads amounts through that form.
//
// Bytes 0-7: any double, NaN and infinities among them. Its text must have the
// general form's shape, at most 15 significant digits, the plain form exactly
// for [0.0001, 1E15) in magnitude, and read back to a double whose form is the
// same text, within the rounding to 15 digits (the largest doubles excepted).
// Bytes 8-17: a decimal of at most 15 significant digits within the normal
// range. Such a decimal survives the trip through a double, so its form must
// be that decimal, written the general way.

#include "ExactSum.h"
#include "FuzzCheck.h"
#include "TextRules.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <QRegularExpression>
#include <string>

namespace {

// The power of ten of the first significant digit that the text shows.
int leadingExponent(const QString& text)
{
    const QString unsignedText = text.startsWith(u'-') ? text.mid(1) : text;
    const qsizetype e = unsignedText.indexOf(u'E');
    if (e >= 0)
        return unsignedText.mid(e + 1).toInt();
    const qsizetype point = unsignedText.indexOf(u'.');
    const QString whole = point < 0 ? unsignedText : unsignedText.left(point);
    if (whole != QLatin1String("0"))
        return int(whole.size()) - 1;
    int zeros = 0;
    while (unsignedText.at(point + 1 + zeros) == u'0')
        ++zeros;
    return -zeros - 1;
}

int significantDigits(const QString& text)
{
    const qsizetype e = text.indexOf(u'E');
    QString digits = e < 0 ? text : text.left(e);
    digits.remove(u'-').remove(u'.');
    while (digits.startsWith(u'0'))
        digits.remove(0, 1);
    return int(digits.size());
}

double readBack(const QString& text)
{
    // strtod reads the C locale's point: no locale is set in this program.
    return std::strtod(text.toLatin1().constData(), nullptr);
}

void checkAnyDouble(double value)
{
    const QString text = TextRules::formatNumber(value);
    if (std::isnan(value)) {
        FUZZ_CHECK(text == QLatin1String("NAN"));
        return;
    }
    if (std::isinf(value)) {
        FUZZ_CHECK(text == QLatin1String(value < 0 ? "-INF" : "INF"));
        return;
    }
    if (value == 0) {
        FUZZ_CHECK(text == QLatin1String("0"));
        return;
    }
    static const QRegularExpression plain(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]*[1-9])?$"));
    static const QRegularExpression scientific(QStringLiteral("^-?[1-9](\\.[0-9]*[1-9])?E-?[1-9][0-9]*$"));
    const bool isPlain = plain.match(text).hasMatch();
    FUZZ_CHECK(isPlain || scientific.match(text).hasMatch());
    FUZZ_CHECK(text.startsWith(u'-') == (value < 0));
    FUZZ_CHECK(significantDigits(text) <= 15);
    const int leading = leadingExponent(text);
    FUZZ_CHECK(isPlain == (leading >= -4 && leading < 15));

    const double back = readBack(text);
    if (std::isinf(back)) {
        // Fifteen digits of the largest doubles round past the largest double:
        // 1.79769313486232E308 reads as infinity. Nothing else may.
        FUZZ_CHECK(std::fabs(value) >= 1.797693134862315e308);
        return;
    }
    FUZZ_CHECK(TextRules::formatNumber(back) == text);
    FUZZ_CHECK(std::fabs(back - value) <= std::max(std::fabs(value) * 1e-14, 5e-324));

    // Written without exponent, the same decimal; one in the amounts' range
    // [1E-307, 1E15) passes the amount rule again, as an amount loaded for
    // editing must.
    const QString expanded = TextRules::withoutExponent(text);
    FUZZ_CHECK(!expanded.contains(u'E'));
    FUZZ_CHECK(readBack(expanded) == back);
    FUZZ_CHECK(TextRules::isAmountText(expanded) == (back >= 1e-307 && back < 1e15));

    // The exact sum takes a double as its shortest round-trip decimal: the same
    // sum as that decimal given as text, and the double itself again.
    char shortest[32];
    const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
    FUZZ_CHECK(written.ec == std::errc());
    ExactSum fromDouble;
    ExactSum fromText;
    const bool addedDouble = fromDouble.add(value);
    const bool addedText = fromText.addDecimal(QString::fromLatin1(shortest, int(written.ptr - shortest)));
    FUZZ_CHECK(addedDouble == addedText);
    if (addedDouble) {
        FUZZ_CHECK(fromDouble.exactText() == fromText.exactText());
        FUZZ_CHECK(fromDouble.toDouble() == value);
        ExactSum again;
        FUZZ_CHECK(again.addDecimal(fromDouble.exactText()));
        FUZZ_CHECK(again.exactText() == fromDouble.exactText());
        FUZZ_CHECK(fromDouble.subtract(value));
        FUZZ_CHECK(fromDouble.isZero());
    }
}

// The general form of digits × 10^exponent, written here independently.
QString generalForm(bool negative, std::string digits, int exponent)
{
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    const int count = int(digits.size());
    const int leading = count - 1 + exponent;
    std::string out = negative ? "-" : "";
    if (leading < -4 || leading >= 15) {
        out += digits.substr(0, 1);
        if (count > 1)
            out += "." + digits.substr(1);
        out += "E" + std::to_string(leading);
    } else if (exponent >= 0) {
        out += digits + std::string(size_t(exponent), '0');
    } else if (leading >= 0) {
        out += digits.substr(0, size_t(leading + 1)) + "." + digits.substr(size_t(leading + 1));
    } else {
        out += "0." + std::string(size_t(-leading - 1), '0') + digits;
    }
    return QString::fromStdString(out);
}

void checkShortDecimal(const uint8_t* data)
{
    uint64_t raw = 0;
    std::memcpy(&raw, data, sizeof raw);
    const uint64_t units = raw % 1000000000000000ULL; // up to 15 digits
    if (units == 0)
        return;
    const std::string digits = std::to_string(units);
    // The first digit's power stays within [-300, 300]: normal doubles only.
    const int leading = int((data[8] | data[9] << 8) % 601) - 300;
    const int exponent = leading - int(digits.size()) + 1;
    const bool negative = (raw >> 63) != 0;
    const std::string written = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
    const double value = std::strtod(written.c_str(), nullptr);
    FUZZ_CHECK(std::isfinite(value) && value != 0);
    FUZZ_CHECK(TextRules::formatNumber(value) == generalForm(negative, digits, exponent));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 8) {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        checkAnyDouble(value);
    }
    if (size >= 18)
        checkShortDecimal(data + 8);
    return 0;
}
