#include "QuickRanges.h"

namespace QuickRanges {

QDate firstOfMonth(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

DateRange today(const QDate& today)
{
    return {today, today};
}

DateRange yesterday(const QDate& today)
{
    const QDate day = today.addDays(-1);
    return {day, day};
}

DateRange thisMonth(const QDate& today)
{
    return {firstOfMonth(today), today};
}

DateRange lastMonth(const QDate& today)
{
    // The day before this month's first is the last day of the month before.
    const QDate end = firstOfMonth(today).addDays(-1);
    return {firstOfMonth(end), end};
}

DateRange thisYear(const QDate& today)
{
    return {QDate(today.year(), 1, 1), today};
}

DateRange lastYear(const QDate& today)
{
    const QDate end = QDate(today.year(), 1, 1).addDays(-1);
    return {QDate(end.year(), 1, 1), end};
}

} // namespace QuickRanges
