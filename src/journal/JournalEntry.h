#pragma once

#include <QDate>
#include <QString>

class Dataset;
class TDataModule2;

// The seven columns the entry panel writes, as read from its controls.
struct EntryValues
{
    QDate date;
    QString direction;
    QString item;
    QString amount;
    QString member;
    QString flag;
    QString remark;
};

// The entry panel's writes to the journal, free of widgets.
namespace JournalEntry {

// Trims direction, item, amount, member and remark (codes 0–32 at both ends).
EntryValues trimmed(const EntryValues& raw);

// True when direction, item, member or amount is empty after trimming.
bool hasEmptyRequired(const EntryValues& values);

// Appends a row with the seven columns and posts it; returns its 编号. On any
// failure the pending row is cancelled and the error rethrown: nothing is written.
qint64 add(TDataModule2& data, const EntryValues& values);

// Writes the seven columns to the entry with this 编号 and no other. Throws when
// it no longer exists or a value is refused; the edit is cancelled then.
void modify(TDataModule2& data, qint64 key, const EntryValues& values);

// Deletes the journal dataset's current row; throws when there is none.
void removeCurrent(TDataModule2& data);

} // namespace JournalEntry
