#pragma once

#include "Bill.h"
#include "CsvTable.h"

#include <QByteArrayView>
#include <QString>

// What the readers of known bills and of generic CSVs share: names in messages,
// blank fields and progress. Internal to the bill reading.
namespace BillFields {

// Progress is told once per this many records.
inline constexpr int kProgressRecords = 4096;

// The file's name without its folder, as messages name it.
QString displayName(const QString& path);
// "文件“a.csv”第 12 行：".
QString linePrefix(const QString& name, int line);

QString trimmedText(QByteArrayView field);
// A field holding nothing but white space.
bool isBlank(QByteArrayView field);
bool isBlankRecord(const CsvTable& table, int record);
// The first record that is not blank, or -1.
int firstNonEmpty(const CsvTable& table);

// False when progress, told at every kProgressRecords-th record, asks to stop.
bool reportRecord(const CsvTable::Progress& progress, int record, int count);

// A CSV of no known layout: its header (the first non-empty record) and the
// key of each record after it, its rows waiting for a mapping. Throws
// ImportError when the file is empty, or when no column of its rows holds a
// date and none an amount: such a file is no bill of any kind.
Bill recogniseGeneric(const CsvTable& table, const CsvTable::Progress& progress);

} // namespace BillFields
