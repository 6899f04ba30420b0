#pragma once

#include <QString>

struct sqlite3;
// As the engine's header declares it, without including that header everywhere.
typedef struct Mem sqlite3_value;

// An exact sum of money amounts. Each amount counts as the decimal that its
// general number form shows (what the user typed), so a million two-decimal
// amounts add up to the figure a pencil would give, not to the drift of a
// double-precision sum. The sum is a 128-bit integer in units of the finest
// decimal place seen so far.
class ExactSum final
{
public:
    // Adds the decimal the general number form shows for value. Returns false,
    // leaving the sum unchanged, when it cannot be held exactly (not finite, or
    // the sum would leave the 128-bit range).
    bool add(double value);
    // Adds a decimal text: digits with an optional point, an optional leading
    // "-", an optional exponent ("5E-5", "1E15"). False as above, or when the
    // text is not such a number.
    bool addDecimal(const QString& text);
    bool subtract(double value);
    // Adds a stored value as exact_sum() takes it: a real by its general number
    // form, an integer, a text that reads as a decimal. False for null, a blob or
    // anything it cannot hold.
    bool addSqlValue(sqlite3_value* value);
    // Adds or takes away another exact sum; false, unchanged, outside the range.
    bool add(const ExactSum& other);
    bool subtract(const ExactSum& other);

    bool isZero() const;
    // The exact sum in the general number form (rounded to 15 significant digits).
    QString text() const;
    // The double nearest to the exact sum.
    double toDouble() const;
    // Every digit, nothing rounded ("1234567E-2"); addDecimal() reads it back exactly.
    QString exactText() const;

    // Registers the aggregate exact_sum(amount [, key]) on a connection. It
    // returns the double nearest to the exact sum (null over no rows, like
    // sum()); an amount it cannot hold exactly fails the statement with a text
    // that names the key, when one is given.
    // Registers exact_sum_text(amount [, key]) as well: the same sum as exactText().
    static void registerOn(sqlite3* db);

    // The text a failing sum gives: "编号为 17 的金额无法精确合计", or without a key
    // "有金额无法精确合计"; isCannotHoldText recognizes either.
    static QString cannotHoldText(const QString& key = QString());
    static bool isCannotHoldText(const QString& text);

private:
    // Adds digits × 10^exponent; false, the sum unchanged, when it leaves the range.
    bool addScaled(__int128 digits, int exponent);

    __int128 m_units = 0; // the sum in units of 10^m_exponent
    int m_exponent = 0;   // 0 or negative: the finest decimal place seen
};
