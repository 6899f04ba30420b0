#pragma once

#include "Bill.h"
#include "CsvTable.h"

#include <functional>

// Recognises a bill by its content and turns its records into BillRows. No widgets.
namespace BillReader {

// Takes each row as it is read, with the bill it belongs to (its rows left
// empty), so a large bill is never held as rows and as their preview at once.
using RowSink = std::function<void(const Bill& bill, BillRow&& row)>;

// An Alipay bill (either layout) or a WeChat Pay bill when a header row with
// their column names is found in the first 60 records (columns found by name,
// padding blanks and tabs trimmed, the preamble and a closing block skipped);
// else a generic CSV whose first non-empty record is the header and whose rows
// wait for a mapping (rows empty). The rows end at a rule of dashes or at an
// empty record that no possible row follows. A row with fewer fields than the
// header names, or whose date, amount or transaction number cannot be read,
// carries its refusal. Rows sharing a transaction number keep it on the first
// and get "#2", "#3", … after it on the next. Throws ImportError naming the file
// and the header's line when a header that matches most of a layout lacks a
// column the rows need (time, 收/支, amount, transaction number).
Bill recognise(const CsvTable& table);
// The same with each row handed to the sink instead of kept in the bill; a
// generic CSV's rowKeys are worked out here. progress is told how far the
// records are read, and stopping it throws CsvTable::Stopped.
Bill recognise(const CsvTable& table, const RowSink& sink, const CsvTable::Progress& progress = {});

// Both steps from a file. Throws ImportError.
Bill readFile(const QString& path);

// The generic CSV's rows under a mapping: every record after the header
// becomes a BillRow (empty records skipped); a row whose date, direction or
// amount cannot be read, or that lacks a mapped column, carries its refusal. transactionId is a key made from
// the row's fields and its occurrence among equal rows, so the same file read
// again gives the same keys whatever the mapping. Throws ImportError when the
// mapping is incomplete or names a column the header does not have.
Bill mapColumns(const CsvTable& table, const Bill& recognised, const ColumnMapping& mapping);
// The same with each row handed to the sink; the keys are recognised.rowKeys when
// they fit the table, else worked out here.
Bill mapColumns(const CsvTable& table, const Bill& recognised, const ColumnMapping& mapping,
                const RowSink& sink, const CsvTable::Progress& progress = {});

// The date of a bill's time field: "2024-03-05 12:34:56", "2024/3/5 12:34",
// "2024-03-05", "2024年3月5日 12:34" (seconds and time optional); an invalid
// date otherwise, also for a day the calendar lacks or a time past 23:59:59.
QDate parseDate(const QString& text);

// The amount of a bill's amount field as the amount rule takes it: "¥12.00",
// "￥12.00", "12.00", "1,234.50" give "12.00", "12.00", "12.00", "1234.50";
// with allowSigned a leading "-" or "+" (before or after the currency sign) is
// returned in sign (-1 or 1). Empty, sign untouched, when it cannot be read or
// breaks the amount rule (TextRules::isAmountText).
QString parseAmount(const QString& text, bool allowSigned = false, int* sign = nullptr);

} // namespace BillReader
