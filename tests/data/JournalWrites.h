#pragma once

#include "EntryStore.h"

#include <functional>
#include <QString>

class Dataset;
class TDataModule2;

// The entry page's writes, for the data tests: each one through the journal
// writer, then taken into the journal dataset (JournalEntry).
namespace JournalWrites {

// An expense of 水电 for 妈妈 on that day ("yyyy-MM-dd").
EntryValues entry(const QString& date, const QString& amount, const QString& remark = QString());
// The entry shown at that row of the dataset, as the entry page loads it.
EntryValues valuesAt(Dataset& journal, int row);

qint64 add(TDataModule2& data, const EntryValues& values);
// Changes the entry shown at that row of the journal; returns its 编号.
qint64 modifyRow(TDataModule2& data, int row, const std::function<void(EntryValues&)>& change);
// Deletes the entry shown at that row of the journal; returns its 编号.
qint64 removeRow(TDataModule2& data, int row);

} // namespace JournalWrites
