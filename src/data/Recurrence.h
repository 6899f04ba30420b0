#pragma once

#include <QDate>
#include <QString>
#include <QVector>

// When a rule of recurring entries falls due. Pure date arithmetic, no SQL.
struct Schedule
{
    enum class Period { Month, Week, Year };
    Period period = Period::Month;
    int interval = 1; // every `interval` months, weeks or years
    int day = 1; // Month, Year: day of the month (the month's last when past it); Week: 1 Monday … 7 Sunday
    int month = 1; // Year: the month
    QDate start;
    QDate end;     // the last day an occurrence may fall on; invalid for none
    int count = 0; // the number of occurrences (instalments); 0 for no limit
};

// One occurrence: its date and its place among the rule's occurrences, from 1.
struct Occurrence
{
    QDate date;
    int index = 0;
    bool operator==(const Occurrence& other) const { return date == other.date && index == other.index; }
};

namespace Recurrence {

// The occurrences dated from `from` to `to` (both included), oldest first, on or
// after the start and within the end date and the count.
QVector<Occurrence> between(const Schedule& schedule, const QDate& from, const QDate& to);

// How many occurrences fall from `from` to `to` (both included), without listing them.
qint64 countBetween(const Schedule& schedule, const QDate& from, const QDate& to);

// "每月 5 日", "每 2 周 周一", "每年 3 月 1 日".
QString describe(const Schedule& schedule);
// "不结束", "至 2027-12-31", "共 12 期".
QString describeEnd(const Schedule& schedule);

} // namespace Recurrence
