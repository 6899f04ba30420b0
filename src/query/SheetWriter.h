#pragma once

#include <functional>
#include <QString>
#include <QStringList>

class Dataset;

// Writes the rows a dataset holds into a new .xlsx workbook: a header row, then
// one row per dataset row in its order. Text columns become literal text cells
// that read back as stored (never parsed, so "=1+1" stays text), 日期 a date
// cell, 金额 a number cell.
namespace SheetWriter {

// Rows written so far and the total; returning false cancels the export. It is
// called every kProgressStep rows, then with done == total about every 20 ms
// while the finished sheet is packed into the file.
using Progress = std::function<bool(int done, int total)>;

// How many rows are written between two progress calls.
constexpr int kProgressStep = 2000;

// "日期" "方向" "项目" "金额" "成员" "备注": the sheet's header and the columns read.
const QStringList& columns();

// Writes the workbook to a temporary name beside path and renames it to path
// once complete; on any failure or a cancel nothing is left at either name.
// Reads the dataset by row index and never moves its current row.
bool write(const Dataset& data, const QString& path, const Progress& progress = {});

} // namespace SheetWriter
