#pragma once

#include "EntryStore.h"

#include "ExactSum.h"

#include <map>
#include <optional>
#include <QByteArray>
#include <QDate>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <vector>

// The invented writes of the reliability tests and the log through which a
// writing process tells the test what it did. One line per event, fields
// separated by tabs: an upper-case kind before a call (its intent), the same
// kind in lower case once the call has returned.
namespace Workload {

// The three pick-list files, by index in the log.
const QStringList& listFiles();

// A new entry with random values (a few of them with blanks at the ends, as
// typed) and this remark, dated in 2013.
EntryValues randomEntry(QRandomGenerator& random, const QString& remark);
// Amount text with up to two decimals, at most 99999.99.
QString randomAmount(QRandomGenerator& random);
// The list text of a generation: never empty, one to a few hundred CR LF lines.
QString listText(qint64 generation);

// An entry as stored: the values after trimming, the amount as the number kept.
struct StoredEntry
{
    QString date;
    QString direction;
    QString item;
    double amount = 0;
    QString member;
    QString flag;
    QString remark;
    bool operator==(const StoredEntry& other) const;
    bool operator!=(const StoredEntry& other) const { return !(*this == other); }
    QString text() const;
};
StoredEntry stored(const EntryValues& values);

// Journal rows by 编号.
using Rows = std::map<qint64, StoredEntry>;
// The first difference between two row sets, naming the 编号; empty when equal.
QString rowsDifference(const Rows& found, const Rows& expected);
// The exact sum of one direction's amounts dated on or after `from`, and their count.
std::pair<ExactSum, qint64> sumOf(const Rows& rows, const QString& direction, const QString& from);
bool sameSum(ExactSum a, const ExactSum& b);

// The opening balance row as stored.
struct StoredOpening
{
    QString date;
    double amount = 0;
    QString remark;
    bool operator==(const StoredOpening& other) const;
    QString text() const;
};

// Log fields of an entry, in EntryValues order.
QStringList entryFields(const EntryValues& values);
EntryValues entryFrom(const QStringList& fields, int first);

// One logged call.
struct Op
{
    QChar kind; // A add, M modify, X delete, L list save, O opening balance, B balance line
    qint64 key = 0;
    EntryValues entry;
    int file = 0;
    qint64 generation = 0;
    QDate openingDate;
    QString openingAmount;
    QString openingRemark;
};
QString intentLine(const Op& op);

// What one life of a writing process logged: the calls that returned, in order,
// the one under way when it ended, and its own failure text if it gave up.
struct Life
{
    std::vector<Op> done;
    std::optional<Op> pending;
    QString failure;
    QString fault; // a log that breaks the protocol
};
// Reads a log; a last line without its line end was cut by the kill and is ignored.
Life parseLog(const QByteArray& bytes);

} // namespace Workload
