/*
 * Checks the date arithmetic behind recurring rules as pure functions on a Schedule, without a
 * ledger or a window. The rows of occurrences_data() give a schedule and a range of days; the test
 * joins each date from Recurrence::between with its index into one text and compares the whole
 * list, then holds Recurrence::countBetween against its length. A second pair of functions checks
 * the wording of a schedule and of its end. The index counts from the start of the schedule and
 * not from the range, which many of the rows are there to pin down.
 */
#include "Recurrence.h"

#include <QTest>

// Lets the data table carry the enum as a column type. It has to stand outside the class and
// before the first use of the type there.
Q_DECLARE_METATYPE(Schedule::Period)

// The schedule arithmetic of recurring entries: which dates fall due and their numbering.
class TestRecurrence : public QObject
{
    Q_OBJECT

    static QDate day(const char* text) { return QDate::fromString(QLatin1String(text), Qt::ISODate); }

private slots:
    // The meaning of dayOf follows the period: day of the month, weekday with Monday as 1, or day
    // within the given month of the year. An empty end and a count of 0 both mean no limit.
    void occurrences_data()
    {
        QTest::addColumn<Schedule::Period>("period");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("dayOf");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected"); // "date#index"

        using P = Schedule::Period;
        // A day the month lacks moves to its last day, for that month alone. March is back on the
        // 31st, so each date must be worked out from the rule's day and not from the date before
        // it.
        QTest::newRow("month end in a leap year: 31 Jan, 29 Feb, 31 Mar, 30 Apr")
            << P::Month << 1 << 31 << 1 << "2024-01-31"
            << "" << 0 << "2024-01-01"
            << "2024-04-30" << QStringList{"2024-01-31#1", "2024-02-29#2", "2024-03-31#3", "2024-04-30#4"};
        // The range opens in February, yet February is #2: the occurrence of 31 January lies
        // outside the range and still counts.
        QTest::newRow("month end in a common year: 28 Feb")
            << P::Month << 1 << 31 << 1 << "2023-01-31"
            << "" << 0 << "2023-02-01"
            << "2023-03-31" << QStringList{"2023-02-28#2", "2023-03-31#3"};
        QTest::newRow("yearly on 29 Feb: 28 Feb in common years")
            << P::Year << 1 << 29 << 2 << "2024-02-29"
            << "" << 0 << "2024-01-01"
            << "2028-12-31"
            << QStringList{"2024-02-29#1", "2025-02-28#2", "2026-02-28#3", "2027-02-28#4", "2028-02-29#5"};
        // 25 December 2026 is one day before the start, so it is neither listed nor numbered, and
        // 2027 gets #1.
        QTest::newRow("yearly, start after the day: next year first")
            << P::Year << 1 << 25 << 12 << "2026-12-26"
            << "" << 0 << "2026-01-01"
            << "2028-01-01" << QStringList{"2027-12-25#1"};
        // 15 November is before the start on the 20th and gets no number, but the two-month step
        // still counts from November. The first date is therefore 15 January, not 15 December.
        QTest::newRow("every 2 months, the start's month passed over when its day is before the start")
            << P::Month << 2 << 15 << 1 << "2026-11-20"
            << "" << 0 << "2026-01-01"
            << "2027-04-30" << QStringList{"2027-01-15#1", "2027-03-15#2"};
        QTest::newRow("weekly on Monday across a year end")
            << P::Week << 1 << 1 << 1 << "2026-12-24"
            << "" << 0 << "2026-12-01"
            << "2027-01-17" << QStringList{"2026-12-28#1", "2027-01-04#2", "2027-01-11#3"};
        // The first Friday from the start is 4 December, #1, which the range leaves out. Two weeks
        // on, 18 December is #2.
        QTest::newRow("every 2 weeks on Friday")
            << P::Week << 2 << 5 << 1 << "2026-12-01"
            << "" << 0 << "2026-12-10"
            << "2027-01-29" << QStringList{"2026-12-18#2", "2027-01-01#3", "2027-01-15#4", "2027-01-29#5"};
        // From 2000-01-03 to 2026-12-28 are 9856 days, or 1408 weeks, which makes that Monday
        // number 1409.
        QTest::newRow("a weekly rule of many years numbered from its start")
            << P::Week << 1 << 1 << 1 << "2000-01-03"
            << "" << 0 << "2026-12-28"
            << "2027-01-04" << QStringList{"2026-12-28#1409", "2027-01-04#1410"};
        QTest::newRow("start in the future: nothing yet") << P::Month << 1 << 1 << 1 << "2027-02-01"
                                                          << "" << 0 << "2026-01-01"
                                                          << "2027-01-31" << QStringList{};
        QTest::newRow("end date included, nothing after")
            << P::Month << 1 << 10 << 1 << "2026-01-01"
            << "2026-03-10" << 0 << "2026-01-01"
            << "2026-12-31" << QStringList{"2026-01-10#1", "2026-02-10#2", "2026-03-10#3"};
        QTest::newRow("3 instalments, nothing after the third")
            << P::Month << 1 << 5 << 1 << "2026-01-05"
            << "" << 3 << "2025-01-01"
            << "2027-12-31" << QStringList{"2026-01-05#1", "2026-02-05#2", "2026-03-05#3"};
        // Both limits are at work: the range cuts the list, while the numbers stay those of the
        // twelve instalments.
        QTest::newRow("instalments numbered from the start, whatever the range")
            << P::Month << 1 << 5 << 1 << "2026-01-05"
            << "" << 12 << "2026-03-01"
            << "2026-04-30" << QStringList{"2026-03-05#3", "2026-04-05#4"};
        QTest::newRow("range before the start") << P::Week << 1 << 3 << 1 << "2026-06-01"
                                                << "" << 0 << "2026-01-01"
                                                << "2026-05-31" << QStringList{};
    }
    void occurrences()
    {
        QFETCH(Schedule::Period, period);
        QFETCH(int, interval);
        QFETCH(int, dayOf);
        QFETCH(int, month);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, count);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        Schedule schedule;
        schedule.period = period;
        schedule.interval = interval;
        schedule.day = dayOf;
        schedule.month = month;
        schedule.start = QDate::fromString(start, Qt::ISODate);
        // Empty text gives an invalid date, which is how a schedule without an end is expressed.
        schedule.end = QDate::fromString(end, Qt::ISODate);
        schedule.count = count;
        const QDate first = QDate::fromString(from, Qt::ISODate);
        const QDate last = QDate::fromString(to, Qt::ISODate);
        QStringList found;
        // Date and index go into one text, so a failed comparison shows both at once.
        for (const Occurrence& occurrence : Recurrence::between(schedule, first, last))
            found << occurrence.date.toString(Qt::ISODate) + QLatin1Char('#') +
                         QString::number(occurrence.index);
        QCOMPARE(found, expected);
        // The count without listing agrees with the list.
        QCOMPARE(Recurrence::countBetween(schedule, first, last), qint64(expected.size()));
    }

    void describedInWords_data()
    {
        // A plain number here, turned into the enum by a cast in the test: 0 is monthly, 1 weekly
        // and 2 yearly. Reordering the enumerators would change what these rows mean.
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("dayOf");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("ending");
        // An interval of 1 is left out of the words, giving 每月, while 2 is spelled out as 每 2 个月.
        QTest::newRow("monthly") << 0 << 1 << 5 << 1 << "" << 0 << "每月 5 日"
                                 << "不结束";
        QTest::newRow("every 2 months") << 0 << 2 << 31 << 1 << "" << 12 << "每 2 个月 31 日"
                                        << "共 12 期";
        // An end date is worded with 至 and a count with 共, and with neither of them the ending is
        // 不结束.
        QTest::newRow("every 2 weeks") << 1 << 2 << 1 << 1 << "2027-12-31" << 0 << "每 2 周 周一"
                                       << "至 2027-12-31";
        QTest::newRow("weekly on Sunday") << 1 << 1 << 7 << 1 << "" << 0 << "每周 周日"
                                          << "不结束";
        // The month shows up in the words of a yearly rule alone; the other rows set it to 1 and
        // do not mention it.
        QTest::newRow("yearly") << 2 << 1 << 1 << 3 << "" << 0 << "每年 3 月 1 日"
                                << "不结束";
    }
    void describedInWords()
    {
        QFETCH(int, period);
        QFETCH(int, interval);
        QFETCH(int, dayOf);
        QFETCH(int, month);
        QFETCH(QString, end);
        QFETCH(int, count);
        QFETCH(QString, words);
        QFETCH(QString, ending);
        Schedule schedule;
        schedule.period = Schedule::Period(period);
        schedule.interval = interval;
        schedule.day = dayOf;
        schedule.month = month;
        // A start is set to complete the schedule; none of the expected texts contains it.
        schedule.start = day("2026-01-01");
        schedule.end = QDate::fromString(end, Qt::ISODate);
        schedule.count = count;
        QCOMPARE(Recurrence::describe(schedule), words);
        QCOMPARE(Recurrence::describeEnd(schedule), ending);
    }
};

// Dates and texts need no display, so there is no GUI application here.
QTEST_GUILESS_MAIN(TestRecurrence)
#include "tst_recurrence.moc"
