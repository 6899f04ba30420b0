#pragma once

#include <QString>

class Dataset;
class QWidget;

// "导出结果": the rows the journal dataset holds, taken into the spreadsheet
// application as a new, untitled document.
namespace JournalExport {

// Writes the workbook into a new private folder and opens it; afterwards the
// current row is the last row. Otherwise false, with no file left and nothing
// opened: when the folder or the workbook cannot be written, failure (when
// given) says why in Chinese; a cancel from the progress dialog that a long
// export shows, and a spreadsheet that does not start, leave it empty.
bool run(Dataset& journal, QWidget* parent, QString* failure = nullptr);

// Removes the workbooks that copies of the program which have ended left; the
// start-up calls it once.
void removeEarlierFiles();

} // namespace JournalExport
