#pragma once

#include <QDate>

// A query's date range, both days included.
struct DateRange
{
    QDate start;
    QDate end;
};

// The quick date ranges of the query page: pure calendar arithmetic on a given
// local date, independent of any date display setting.
namespace QuickRanges {

QDate firstOfMonth(const QDate& day);

DateRange today(const QDate& today);
DateRange yesterday(const QDate& today);
// The first of today's month up to today.
DateRange thisMonth(const QDate& today);
// The whole month before today's month.
DateRange lastMonth(const QDate& today);
// 1 January up to today.
DateRange thisYear(const QDate& today);
// The whole year before today's year.
DateRange lastYear(const QDate& today);

} // namespace QuickRanges
