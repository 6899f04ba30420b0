#pragma once

#include "CsvTable.h"

#include <QByteArray>
#include <QString>

// An .xlsx workbook (as WeChat Pay sends its bill) read into a CsvTable, so that
// the bill recognition runs on it as on a CSV file. No widgets.
namespace XlsxSheet {

// True when the bytes are a ZIP package holding xl/workbook.xml (an .xlsx, whatever its name).
bool isWorkbook(const QByteArray& bytes);

// The workbook's first worksheet (in workbook.xml's order, found through its
// relationship, not by file name) as records: each sheet row one record whose
// line is the row's number, its fields the cell texts in column order (absent
// cells empty, trailing empty cells dropped); a run of absent rows becomes one
// empty record, as a blank line would be in a CSV file. Numbers come as exact
// decimals, date cells as "yyyy-MM-dd HH:mm:ss". The package is read in memory,
// each part inflated in pieces and never past a bound, whatever its header says.
// path only names the file in messages. Throws ImportError naming the file (and
// the row where one is known): not a workbook, damaged, no worksheet, a part
// too large, a shared string that is not in the table, broken XML, a row or a
// column past the sheet's bounds, the limits of CsvTable. progress is told
// thousandths; returning false throws CsvTable::Stopped.
CsvTable read(const QByteArray& bytes, const QString& path, const CsvTable::Progress& progress = {});

} // namespace XlsxSheet
