/*
 * Checks date range functions against a table of fixed dates. Each row holds a function pointer,
 * the day to treat as today, and the expected first and last day, both inclusive. Qt Test runs the
 * data function first, then calls the test body once per row, so a new case needs only a new row.
 */
#include "QuickRanges.h"

#include <QTest>

// Each quick range on the calendar's awkward days: year and month ends, leap
// years, the first day of a month.
class QuickRangesTest final : public QObject
{
    Q_OBJECT
private slots:
    void ranges_data();
    void ranges();
};

using RangeOf = DateRange (*)(const QDate&);
// Qt's meta-type system must know the pointer type for it to be stored in a test data column and
// fetched again.
Q_DECLARE_METATYPE(RangeOf)

void QuickRangesTest::ranges_data()
{
    // Names and types here must match the QFETCH calls, and each row must stream its values in
    // this order.
    QTest::addColumn<RangeOf>("range");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    const auto d = [](int y, int m, int day) { return QDate(y, m, day); };

    // The cast turns the function name into the exact pointer type the column was declared with.
    QTest::newRow("今天 mid-month") << RangeOf(QuickRanges::today) << d(2026, 12, 16) << d(2026, 12, 16)
                                    << d(2026, 12, 16);
    QTest::newRow("昨天 on 1 January")
        << RangeOf(QuickRanges::yesterday) << d(2026, 1, 1) << d(2025, 12, 31) << d(2025, 12, 31);
    QTest::newRow("昨天 on 1 March, leap year")
        << RangeOf(QuickRanges::yesterday) << d(2024, 3, 1) << d(2024, 2, 29) << d(2024, 2, 29);
    QTest::newRow("昨天 on 1 March, common year")
        << RangeOf(QuickRanges::yesterday) << d(2025, 3, 1) << d(2025, 2, 28) << d(2025, 2, 28);
    QTest::newRow("本月 ends today") << RangeOf(QuickRanges::thisMonth) << d(2026, 12, 16) << d(2026, 12, 1)
                                     << d(2026, 12, 16);
    QTest::newRow("本月 on a month's first day")
        << RangeOf(QuickRanges::thisMonth) << d(2026, 5, 1) << d(2026, 5, 1) << d(2026, 5, 1);
    QTest::newRow("上月 in January") << RangeOf(QuickRanges::lastMonth) << d(2026, 1, 20) << d(2025, 12, 1)
                                     << d(2025, 12, 31);
    QTest::newRow("上月 in March, leap year")
        << RangeOf(QuickRanges::lastMonth) << d(2024, 3, 31) << d(2024, 2, 1) << d(2024, 2, 29);
    // 2100 divides by 100 but not by 400, so February ends on the 28th; a plain divide-by-four
    // rule would give the 29th.
    QTest::newRow("上月 in March, common year")
        << RangeOf(QuickRanges::lastMonth) << d(2100, 3, 15) << d(2100, 2, 1) << d(2100, 2, 28);
    QTest::newRow("上月 of 30 days") << RangeOf(QuickRanges::lastMonth) << d(2026, 5, 31) << d(2026, 4, 1)
                                     << d(2026, 4, 30);
    QTest::newRow("上月 of 31 days") << RangeOf(QuickRanges::lastMonth) << d(2026, 8, 1) << d(2026, 7, 1)
                                     << d(2026, 7, 31);
    QTest::newRow("今年 ends today") << RangeOf(QuickRanges::thisYear) << d(2026, 12, 16) << d(2026, 1, 1)
                                     << d(2026, 12, 16);
    QTest::newRow("今年 on 1 January")
        << RangeOf(QuickRanges::thisYear) << d(2026, 1, 1) << d(2026, 1, 1) << d(2026, 1, 1);
    QTest::newRow("去年 on 1 January")
        << RangeOf(QuickRanges::lastYear) << d(2026, 1, 1) << d(2025, 1, 1) << d(2025, 12, 31);
    // The whole previous year is expected, not a span cut off at today's day.
    QTest::newRow("去年 on 31 December")
        << RangeOf(QuickRanges::lastYear) << d(2024, 12, 31) << d(2023, 1, 1) << d(2023, 12, 31);
}

void QuickRangesTest::ranges()
{
    QFETCH(RangeOf, range);
    QFETCH(QDate, today);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    const DateRange result = range(today);
    // A failed QCOMPARE returns at once, so a wrong start hides the end check for that row.
    QCOMPARE(result.start, start);
    QCOMPARE(result.end, end);
}

QTEST_GUILESS_MAIN(QuickRangesTest)
#include "tst_quickranges.moc"
