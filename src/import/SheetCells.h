#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// How a stored workbook value becomes the text a bill reader takes: numbers as
// exact decimals, dates through the workbook's date system. No widgets.
namespace SheetCells {

// What a cell's number format does to a number.
struct NumberFormat
{
    bool date = false; // shown as a date or a time
    int decimals = 0;  // places after the point always shown ("#,##0.00": 2)
};

// A built-in format by its id: 14–22, 45–47 and the East Asian 27–36 and 50–58
// are dates and times; 2, 4, 7, 8, 39, 40, 43 and 44 show two places.
NumberFormat builtInFormat(int id);
// A format code of the workbook's own: a date when y, m, d, h or s stands
// outside quotes, brackets and escapes; its places are the 0s after the point
// of its first section (none for percent and exponent forms), at most 30.
NumberFormat customFormat(QStringView code);

// The exact decimal text of a stored number, without exponent, leading zeros or
// trailing zeros after the point ("1.2E-2" gives "0.012", "-012.50" gives
// "-12.5"). More than 15 significant digits, as spreadsheet programs store
// 0.1 + 0.2, are rounded half up to 15 in decimal, as those programs show them.
// Text that is no number comes back as it is.
QByteArray numberText(QByteArrayView value);
// A numberText with zeros added up to decimals places after the point; digits
// are never taken off. Other text comes back as it is.
QByteArray withDecimals(const QByteArray& number, int decimals);
// "yyyy-MM-dd HH:mm:ss" of a serial date given as a numberText, rounded to the
// second: days since 1899-12-31 in the 1900 system, which counts a 1900-02-29
// that never was (serial 60, given as such), or since 1904-01-01. Empty for a
// negative serial or one past 9999-12-31.
QByteArray dateText(QByteArrayView number, bool date1904);

} // namespace SheetCells
