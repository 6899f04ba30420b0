/*
 * Computes the dates on which a schedule falls due, and their numbers, from the schedule alone.
 * Candidate dates are numbered by plain arithmetic from the start's month, week or year, so a
 * search can jump close to a date and step only a little. Listing and counting share that
 * numbering and must agree on whether candidate 0 counts. The texts that describe a schedule are
 * built here too.
 */
#include "Recurrence.h"

#include "TextRules.h"

#include <algorithm>

namespace {

// A day past the month's end becomes its last day: day 31 in February 2024 gives the 29th. Each
// date is clamped from the schedule's own day, so March is back at 31.
QDate clampedDate(int year, int month, int day)
{
    return QDate(year, month, std::min(day, QDate(year, month, 1).daysInMonth()));
}

// The k-th candidate date (k from 0), counted from the start's month, week or year;
// candidate 0 may lie before the start for months and years.
QDate candidate(const Schedule& schedule, qint64 k)
{
    const QDate& start = schedule.start;
    switch (schedule.period) {
    case Schedule::Period::Month: {
        // Months are counted from year 0 so that a step carries over the year: November 2024 plus
        // 3 is 24298, which is year 2024 and remainder 10 before the step is added, then 24301,
        // year 2025 and remainder 1, February.
        const qint64 months = qint64(start.year()) * 12 + (start.month() - 1) + k * schedule.interval;
        return clampedDate(int(months / 12), int(months % 12) + 1, schedule.day);
    }
    case Schedule::Period::Week: {
        // The first wanted weekday on or after the start: from a Wednesday (3) to Monday (1) is (1
        // - 3 + 7) % 7 = 5 days. Weekly candidate 0 therefore never lies before the start.
        const QDate first = start.addDays((schedule.day - start.dayOfWeek() + 7) % 7);
        return first.addDays(k * 7 * schedule.interval);
    }
    case Schedule::Period::Year:
        return clampedDate(int(start.year() + k * schedule.interval), schedule.month, schedule.day);
    }
    return {};
}

// A candidate index at or before the first candidate dated on or after `date`.
qint64 candidateNear(const Schedule& schedule, const QDate& date)
{
    const QDate& start = schedule.start;
    if (date <= start)
        return 0;
    qint64 steps = 0;
    switch (schedule.period) {
    case Schedule::Period::Month:
        steps = ((date.year() - start.year()) * 12 + (date.month() - start.month())) / schedule.interval;
        break;
    case Schedule::Period::Week:
        steps = start.daysTo(date) / (7 * schedule.interval);
        break;
    case Schedule::Period::Year:
        steps = (date.year() - start.year()) / schedule.interval;
        break;
    }
    // One step back leaves a margin, and callers scan forward from here. Every 2 months from
    // January, for a date in June: 5 / 2 = 2, so the scan begins at candidate 1, March.
    return std::max<qint64>(0, steps - 1);
}

// The interval must be at least 1 because candidateNear() divides by it and walk() relies on the
// dates moving forward.
bool valid(const Schedule& schedule)
{
    return schedule.start.isValid() && schedule.interval >= 1 && schedule.day >= 1 && schedule.day <= 31 &&
           (schedule.period != Schedule::Period::Week || schedule.day <= 7) &&
           (schedule.period != Schedule::Period::Year || (schedule.month >= 1 && schedule.month <= 12));
}

// The index of the last occurrence on or before `date` within the end and the count; 0 for none.
qint64 lastIndexUpTo(const Schedule& schedule, const QDate& date);

template <class F> void walk(const Schedule& schedule, const QDate& from, const QDate& to, F&& visit)
{
    if (!valid(schedule) || !from.isValid() || !to.isValid())
        return;
    QDate last = to;
    if (schedule.end.isValid())
        last = std::min(last, schedule.end);
    const QDate first = std::max(from, schedule.start);
    if (first > last)
        return;
    // The occurrence index of candidate k: candidate 0 does not count when it lies before the start.
    const qint64 skipped = candidate(schedule, 0) < schedule.start ? 1 : 0;
    // Monthly on day 5 from 20 January: candidate 0, 5 January, is skipped, and candidate 1, 5
    // February, gets index 1 + 1 - 1 = 1. The loop ends because `last` is never later than `to`.
    for (qint64 k = std::max(skipped, candidateNear(schedule, first));; ++k) {
        const QDate date = candidate(schedule, k);
        const qint64 index = k + 1 - skipped;
        if (!date.isValid() || date > last || (schedule.count > 0 && index > schedule.count))
            return;
        if (date >= first)
            visit(date, index);
    }
}

qint64 lastIndexUpTo(const Schedule& schedule, const QDate& date)
{
    QDate last = date;
    if (schedule.end.isValid())
        last = std::min(last, schedule.end);
    if (!valid(schedule) || !last.isValid() || last < schedule.start)
        return 0;
    const qint64 skipped = candidate(schedule, 0) < schedule.start ? 1 : 0;
    qint64 k = std::max(skipped, candidateNear(schedule, last));
    // Stops at the first candidate after `last`. With day 5 from 20 January and a last day of 10
    // March, k stops at 3 (5 April), and 3 - 1 gives two occurrences.
    while (candidate(schedule, k) <= last)
        ++k;
    qint64 index = k - skipped; // of candidate k - 1, the last on or before `last`
    if (schedule.count > 0)
        index = std::min<qint64>(index, schedule.count);
    return std::max<qint64>(0, index);
}

} // namespace

namespace Recurrence {

QVector<Occurrence> between(const Schedule& schedule, const QDate& from, const QDate& to)
{
    QVector<Occurrence> found;
    walk(schedule, from, to, [&](const QDate& date, qint64 index) { found.append({date, int(index)}); });
    return found;
}

qint64 countBetween(const Schedule& schedule, const QDate& from, const QDate& to)
{
    if (!from.isValid() || !to.isValid() || from > to)
        return 0;
    // Indexes run without gaps, so the difference is the number in the range; a day before the
    // first occurrence gives 0.
    return lastIndexUpTo(schedule, to) - lastIndexUpTo(schedule, from.addDays(-1));
}

QString describe(const Schedule& schedule)
{
    static const char* const kWeekdays[] = {"一", "二", "三", "四", "五", "六", "日"};
    const QString every =
        schedule.interval == 1 ? QStringLiteral("每") : QStringLiteral("每 %1 ").arg(schedule.interval);
    switch (schedule.period) {
    case Schedule::Period::Month:
        // Months take a measure word once a number is present: "每月 5 日", but "每 3 个月 5 日".
        return QStringLiteral("%1月 %2 日")
            .arg(schedule.interval == 1 ? every : every + QStringLiteral("个"))
            .arg(schedule.day);
    case Schedule::Period::Week:
        return QStringLiteral("%1周 周%2")
            .arg(every, QString::fromUtf8(kWeekdays[std::clamp(schedule.day, 1, 7) - 1]));
    case Schedule::Period::Year:
        return QStringLiteral("%1年 %2 月 %3 日").arg(every).arg(schedule.month).arg(schedule.day);
    }
    return {};
}

QString describeEnd(const Schedule& schedule)
{
    // The count comes first, so a schedule with both limits shows the count alone.
    if (schedule.count > 0)
        return QStringLiteral("共 %1 期").arg(schedule.count);
    if (schedule.end.isValid())
        return QStringLiteral("至 %1").arg(TextRules::dateText(schedule.end));
    return QStringLiteral("不结束");
}

} // namespace Recurrence
