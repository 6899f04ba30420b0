/*
 * Turns the numbers stored in workbook cells into text by working on their decimal digits, without
 * going through a double. A format id or code is first reduced to a NumberFormat. The stored value
 * then goes through numberText, whose plain decimal result is what dateText and withDecimals
 * expect.
 */
#include "SheetCells.h"

#include <algorithm>
#include <QDate>

namespace SheetCells {
namespace {

constexpr int kShownDigits = 15;
// Far past what a double holds; a larger exponent is no number a workbook stores.
constexpr qint64 kMaxExponent = 1000;
constexpr int kMaxDecimals = 30;
constexpr int kSecondsPerDay = 86400;
// Of a serial's fraction, this many digits decide the second.
constexpr int kFractionDigits = 12;
// Ten to the power kFractionDigits; the two must change together. The largest fraction times 86400
// is about 8.6e16, well within quint64.
constexpr quint64 kFractionScale = 1000000000000ULL;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

QByteArray twoDigits(int n)
{
    return QByteArray::number(n).rightJustified(2, '0');
}

} // namespace

NumberFormat builtInFormat(int id)
{
    NumberFormat format;
    format.date =
        (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
    switch (id) {
    case 2:
    case 4:
    case 7:
    case 8:
    case 39:
    case 40:
    case 43:
    case 44:
        format.decimals = 2;
        break;
    default:
        break;
    }
    return format;
}

NumberFormat customFormat(QStringView code)
{
    NumberFormat format;
    bool scaled = false; // percent or exponent: the stored number is not what shows
    enum { BeforePoint, AfterPoint, PastPlaces } place = BeforePoint;
    int places = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"' || c == u'[') {
            // A quote or bracket that is never closed swallows the rest of the code.
            const qsizetype close = code.indexOf(c == u'"' ? u'"' : u']', i + 1);
            i = close < 0 ? code.size() : close;
            continue;
        }
        // An escaped character, or the one whose width "_" leaves or "*" repeats.
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u';')
            break;
        const QChar lower = c.toLower();
        if (lower == u'y' || lower == u'm' || lower == u'd' || lower == u'h' || lower == u's')
            format.date = true;
        if (c == u'%' ||
            (lower == u'e' && i + 1 < code.size() && (code[i + 1] == u'+' || code[i + 1] == u'-')))
            scaled = true;
        // Counts the 0s that follow the first point: "0.0#" gives 1 and "#,##0.00" gives 2.
        // Optional places (# and ?) do not count, and another character ends the count, so a later
        // 0 adds nothing.
        if (place == BeforePoint && c == u'.')
            place = AfterPoint;
        else if (place == AfterPoint && c == u'0')
            ++places;
        else if (place == AfterPoint && c != u'#' && c != u'?')
            place = PastPlaces;
    }
    format.decimals = format.date || scaled ? 0 : std::min(places, kMaxDecimals);
    return format;
}

// Collects all digits in one string and keeps the decimal point as a separate position, so an
// exponent or rounding only has to move that position. "12.5" becomes digits "125" with point 2,
// and an exponent of 3 would make the point 5.
QByteArray numberText(QByteArrayView value)
{
    const QByteArrayView v = value.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+'))
        negative = v[i++] == '-';
    QByteArray digits;
    digits.reserve(v.size());
    while (i < v.size() && isDigit(v[i]))
        digits.append(v[i++]);
    qint64 point = digits.size(); // the value is 0.digits times ten to this
    if (i < v.size() && v[i] == '.') {
        ++i;
        while (i < v.size() && isDigit(v[i]))
            digits.append(v[i++]);
    }
    if (digits.isEmpty())
        return value.toByteArray();
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        bool below = false;
        if (i < v.size() && (v[i] == '-' || v[i] == '+'))
            below = v[i++] == '-';
        const qsizetype start = i;
        qint64 exponent = 0;
        // Stops growing just past the limit, so a long run of exponent digits cannot overflow.
        while (i < v.size() && isDigit(v[i]))
            exponent = std::min(exponent * 10 + (v[i++] - '0'), kMaxExponent + 1);
        if (i == start || exponent > kMaxExponent)
            return value.toByteArray();
        point += below ? -exponent : exponent;
    }
    if (i != v.size())
        return value.toByteArray();

    const qsizetype first =
        std::find_if(digits.cbegin(), digits.cend(), [](char c) { return c != '0'; }) - digits.cbegin();
    // Zero loses its sign and places here: "-0.00" gives "0". Past this point at least one digit
    // is not zero, which also ends the backward loop in chopZeros.
    if (first == digits.size())
        return QByteArrayLiteral("0");
    digits.remove(0, first);
    // "0.012" arrives as digits "0012" with point 1; dropping two zeros leaves "12" with point -1,
    // written below as "0.", one zero and "12".
    point -= first;
    const auto chopZeros = [&digits] {
        qsizetype end = digits.size();
        while (digits[end - 1] == '0')
            --end;
        digits.truncate(end);
    };
    chopZeros();
    if (digits.size() > kShownDigits) {
        const bool up = digits[kShownDigits] >= '5';
        digits.truncate(kShownDigits);
        if (up) {
            // Carries through trailing nines. 9999999999999996 rounds to fifteen nines plus one:
            // all turn to 0, a 1 goes in front and the point moves from 16 to 17, giving
            // 10000000000000000.
            qsizetype k = kShownDigits - 1;
            while (k >= 0 && digits[k] == '9')
                digits[k--] = '0';
            if (k < 0) {
                digits.prepend('1');
                ++point;
            } else {
                digits[k] = char(digits[k] + 1);
            }
        }
        chopZeros();
    }

    QByteArray text;
    if (negative)
        text.append('-');
    if (point <= 0) {
        text.append("0.");
        text.append(QByteArray(qsizetype(-point), '0'));
        text.append(digits);
    } else if (point >= digits.size()) {
        text.append(digits);
        text.append(QByteArray(qsizetype(point - digits.size()), '0'));
    } else {
        text.append(digits.first(point));
        text.append('.');
        text.append(digits.sliced(point));
    }
    return text;
}

QByteArray withDecimals(const QByteArray& number, int decimals)
{
    const qsizetype start = number.startsWith('-') ? 1 : 0;
    const qsizetype point = number.indexOf('.');
    const qsizetype wholeEnd = point < 0 ? number.size() : point;
    // Besides a count of zero or less, this turns away text with anything but digits around the
    // point, such as words that numberText passed through.
    if (decimals <= 0 || wholeEnd == start ||
        !std::all_of(number.cbegin() + start, number.cbegin() + wholeEnd, isDigit) ||
        (point >= 0 && !std::all_of(number.cbegin() + point + 1, number.cend(), isDigit)))
        return number;
    const qsizetype places = point < 0 ? 0 : number.size() - point - 1;
    if (places >= decimals)
        return number;
    QByteArray text = number;
    if (point < 0)
        text.append('.');
    text.append(QByteArray(decimals - places, '0'));
    return text;
}

// Splits the serial at the point: whole days choose the date, the fraction the time. A minus sign
// fails the digit test, so negative serials end up empty.
QByteArray dateText(QByteArrayView number, bool date1904)
{
    const qsizetype point = number.indexOf('.');
    const QByteArrayView whole = point < 0 ? number : number.first(point);
    const QByteArrayView fraction = point < 0 ? QByteArrayView() : number.sliced(point + 1);
    // The 1904 system's last day, 9999-12-31, is serial 2957003; the 1900 one's 2958465.
    if (whole.isEmpty() || whole.size() > 7 || !std::all_of(whole.begin(), whole.end(), isDigit) ||
        !std::all_of(fraction.begin(), fraction.end(), isDigit))
        return {};
    qint64 days = whole.toLongLong();
    quint64 part = 0;
    // Pads a short fraction with zeros and cuts a long one: ".5" becomes 500000000000, which
    // scales to 43200 seconds, or 12:00:00.
    for (int k = 0; k < kFractionDigits; ++k)
        part = part * 10 + quint64(k < fraction.size() ? fraction[k] - '0' : 0);
    qint64 seconds = qint64((part * kSecondsPerDay + kFractionScale / 2) / kFractionScale);
    // Rounding can reach a full day: ".999999" is 86399.9 seconds, which becomes midnight of the
    // next day. This must happen before the date is chosen.
    if (seconds >= kSecondsPerDay) {
        ++days;
        seconds -= kSecondsPerDay;
    }
    const int s = int(seconds);
    const QByteArray time = twoDigits(s / 3600) + ':' + twoDigits(s / 60 % 60) + ':' + twoDigits(s % 60);
    // QDate has no such day, so the text is written directly.
    if (!date1904 && days == 60)
        return "1900-02-29 " + time;
    // The extra day shifts the base: serial 59 counts from 12-31 to 1900-02-28, while 61 counts
    // from 12-30 to 1900-03-01.
    const QDate base = date1904 ? QDate(1904, 1, 1) : (days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
    const QDate date = base.addDays(days);
    if (!date.isValid() || date.year() > 9999)
        return {};
    return date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + ' ' + time;
}

} // namespace SheetCells
