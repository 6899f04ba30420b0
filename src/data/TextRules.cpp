/*
 * Converts between the texts a user or a bill supplies and the dates and amounts behind them, and
 * back. Parsing works in two stages: an anchored pattern fixes the exact shape, then a conversion
 * or digit count judges the value. formatNumber gives the general form with a bare "E" exponent,
 * and withoutExponent reads exactly that spelling, so the two must change together. The functions
 * share no state; the patterns are static constants, built on first use.
 */
#include "TextRules.h"

#include <cmath>
#include <cstdio>
#include <QRegularExpression>

// The shapes below end in \z: $ would also match before a last line end ("12\n").

namespace TextRules {

QString trimmed(const QString& text)
{
    // The bounds move inwards over UTF-16 units. In a text of blanks only, begin meets end, the
    // second loop does not run and the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString withoutUnstorable(const QString& text)
{
    // The mask ignores the plane and the lowest bit, so one test finds the last two codes of every
    // plane: 0x1FFFE and 0x1FFFF both give 0xFFFE.
    const auto unstorable = [](char32_t code) {
        return code == 0 || (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
    };
    const qsizetype size = text.size();
    const QChar* chars = text.constData();
    // Most texts hold none of these: they come back as they are, without a copy.
    qsizetype first = 0;
    // Finds the first unit that has to go. A valid pair is judged as one code and stepped over
    // whole, so the copying below never starts in the middle of a pair.
    for (; first < size; ++first) {
        const QChar c = chars[first];
        if (c.isHighSurrogate() && first + 1 < size && chars[first + 1].isLowSurrogate()) {
            if (unstorable(QChar::surrogateToUcs4(c, chars[first + 1])))
                break;
            ++first;
        } else if (c.isSurrogate() || unstorable(c.unicode())) {
            break;
        }
    }
    if (first == size)
        return text;
    QString kept;
    kept.reserve(size);
    kept.append(chars, first);
    for (qsizetype i = first; i < size; ++i) {
        const QChar c = chars[i];
        if (c.isHighSurrogate() && i + 1 < size && chars[i + 1].isLowSurrogate()) {
            if (!unstorable(QChar::surrogateToUcs4(c, chars[i + 1]))) {
                kept.append(c);
                kept.append(chars[i + 1]);
            }
            // The low half is skipped whether or not the pair was kept; otherwise the next round
            // would take it for an unpaired surrogate.
            ++i;
        } else if (!c.isSurrogate() && !unstorable(c.unicode())) {
            kept.append(c);
        }
    }
    return kept;
}

QString formatNumber(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Negative zero compares equal to 0 as well, so it gives "0" where %.15g would print "-0".
    if (value == 0)
        return QStringLiteral("0");
    // %.15g already switches to scientific exactly where the general form does
    // (exponent below -4, or 15 and above); only the exponent's spelling differs.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    QString text = QString::fromLatin1(buffer);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e < 0)
        return text;
    QString mantissa = text.left(e);
    QString exponent = text.mid(e + 1);
    const bool negative = exponent.startsWith(QLatin1Char('-'));
    exponent.remove(0, 1); // sign
    // printf pads the exponent to two digits: "5e-05" becomes "5E-5", and "1e+15" becomes "1E15"
    // with its plus sign already gone.
    while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
        exponent.remove(0, 1);
    return mantissa + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exponent;
}

QString dateText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QDate parseDate(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}\\z"));
    // The pattern settles only the shape; fromString then rejects impossible days, so "2026-02-30"
    // passes here and still gives an invalid date.
    if (!shape.match(text).hasMatch())
        return {};
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

std::optional<double> parseDecimal(const QString& text, bool allowNegative)
{
    static const QRegularExpression shape(QStringLiteral("^(-?)(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\z"));
    const auto match = shape.match(text);
    if (!match.hasMatch() || (!allowNegative && !match.captured(1).isEmpty()))
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // An exponent can leave the range of a double although the shape is right, as in "1E999"; such
    // a text counts as no number.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isAmountText(const QString& text)
{
    // Both digit groups may be empty, so "" and "." match here and are turned away by the check
    // for at least one digit.
    static const QRegularExpression shape(QStringLiteral("^([0-9]*)\\.?([0-9]*)\\z"));
    const auto match = shape.match(text);
    if (!match.hasMatch())
        return false;
    QString whole = match.captured(1);
    QString fraction = match.captured(2);
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    while (whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    // With leading zeros gone, 16 whole digits mean at least 1E15. This refuses
    // "1000000000000000", whatever its significant digits.
    if (whole.size() > 15)
        return false;
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // Counts digits from the first nonzero one: "0.050" has lost its last zero, leaves "05" here
    // and ends as "5", one digit. For a zero amount nothing is left, which passes both checks
    // below. The length lost from the fraction is the number of zeros right after the point.
    QString significant = whole + fraction;
    while (significant.startsWith(QLatin1Char('0')))
        significant.remove(0, 1);
    // Near and below the smallest normal double (2.2E-308) a double keeps fewer
    // than 15 digits, and below about 5E-324 none: the first digit by 1E-307.
    if (whole.isEmpty() && fraction.size() - significant.size() > 306)
        return false;
    return significant.size() <= 15;
}

bool isAmountPrefix(const QString& text)
{
    return text.isEmpty() || text == QLatin1String(".") || isAmountText(text);
}

QString withoutExponent(const QString& number)
{
    static const QRegularExpression shape(QStringLiteral("^(-?)(\\d+)(?:\\.(\\d+))?E(-?\\d+)\\z"));
    const auto match = shape.match(number);
    if (!match.hasMatch())
        return number;
    const QString digits = match.captured(2) + match.captured(3);
    // The place of the decimal point, counted from the start of digits. "1.5E-5" has digits "15"
    // and point 1 - 5 = -4, so four zeros go in front: "0.000015". "1.25E1" has point 2 and splits
    // into "12" and "5".
    const long long point = match.captured(2).size() + match.captured(4).toLongLong();
    // Bounds the zeros added below. Finite doubles have exponents between about -324 and 308, so
    // what formatNumber writes stays inside.
    if (point > 400 || point < -400)
        return number;
    QString whole;
    QString fraction;
    if (point <= 0) {
        fraction = QString(int(-point), QLatin1Char('0')) + digits;
    } else if (point >= digits.size()) {
        whole = digits + QString(int(point - digits.size()), QLatin1Char('0'));
    } else {
        whole = digits.left(point);
        fraction = digits.mid(point);
    }
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    return match.captured(1) + whole + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
}

} // namespace TextRules
