#pragma once

#include <functional>
#include <QString>
#include <QStringList>

class Dataset;

// Writes the rows a dataset holds into a new .xlsx workbook: a header row, then
// one row per dataset row in its order. Text columns become literal text cells
// that read back as stored (never parsed, so "=1+1" stays text), 日期 a date
// cell, 金额 a number cell. The workbook is well-formed whatever the ledger
// holds: a character no sheet can hold (NUL, a noncharacter such as U+FFFE, an
// unpaired surrogate) is written as U+FFFD, and a text longer than a cell's
// 32 767 characters is cut to end in "…" within that limit.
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
// once complete; on any failure or a cancel nothing is left at either name and
// no file of the export stays open. A failure (not a cancel) sets failure, when
// given, to what happened in Chinese: "无法写入文件“…”（磁盘已满）".
// Reads the dataset by row index and never moves its current row; the rows of a
// dataset read in blocks that it has passed are let go of as it goes.
bool write(const Dataset& data, const QString& path, const Progress& progress = {},
           QString* failure = nullptr);

} // namespace SheetWriter
