#pragma once

#include <optional>
#include <QDate>
#include <QString>

namespace TextRules {

// Removes every character of code 0 to 32 at both ends; a full-width blank stays.
QString trimmed(const QString& text);

// The text without the characters no ledger text may hold: NUL (most tools
// that read the ledger end the text there), the Unicode noncharacters (U+FDD0 to
// U+FDEF and the last two of every plane, such as U+FFFE) and unpaired
// surrogates, which a spreadsheet's XML cannot carry. Everything else stays.
QString withoutUnstorable(const QString& text);

// The general number form: at most 15 significant digits, no trailing zeros,
// scientific ("5E-5", "1E15") outside [0.0001, 1e15).
QString formatNumber(double value);

// "yyyy-MM-dd", independent of any locale setting.
QString dateText(const QDate& date);
// Reads exactly "yyyy-MM-dd"; an invalid date otherwise.
QDate parseDate(const QString& text);

// A decimal number as the amount fields take it: digits with one optional point
// ("12.", ".5"), optionally followed by an exponent ("1E15", "5E-5"); a leading
// "-" only when allowNegative. Nothing else, and only finite values.
std::optional<double> parseDecimal(const QString& text, bool allowNegative = false);

// The amount rule of the entry and opening balance fields: digits with at most
// one point and at least one digit, at most 15 significant digits, a value
// below 1E15 and, unless zero, not below 1E-307, so the stored double shows
// exactly what was typed and the exact sums can hold it.
bool isAmountText(const QString& text);
// An amount, or a text that typing can still turn into one: empty or ".".
bool isAmountPrefix(const QString& text);

// A number in the general form written without exponent ("5E-5" gives
// "0.00005", "1E15" gives "1000000000000000"), so an amount loaded for editing
// can pass the amount rule again; any other text comes back unchanged.
QString withoutExponent(const QString& number);

} // namespace TextRules
