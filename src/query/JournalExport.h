#pragma once

class Dataset;
class QWidget;

// "导出结果": the rows the journal dataset holds, taken into the spreadsheet
// application as a new, untitled document.
namespace JournalExport {

// Writes the workbook into a new private folder and opens it. Any failure, and
// a cancel from the progress dialog that a long export shows, is silent: false,
// no file left, nothing opened. Afterwards the current row is the last row.
bool run(Dataset& journal, QWidget* parent);

// Removes the workbooks of earlier runs; the start-up calls it once.
void removeEarlierFiles();

} // namespace JournalExport
