/*
 * Measures the search for due recurring entries on a ledger whose past occurrences are already
 * recorded. The constructor clears both tables, adds the rules with records up to yesterday and
 * keeps the number still due today, which each check must find exactly.
 */
#include "DueEntriesTimer.h"

#include "BenchCheck.h"
#include "DueEntries.h"
#include "Ledger.h"
#include "RecurringRules.h"
#include "TDataModule2.h"
#include "TextRules.h"

using BenchCheck::expect;

DueEntriesTimer::DueEntriesTimer(TDataModule2& data, const QDate& today) : m_data(data), m_today(today)
{
    m_data.ledger().exec(QStringLiteral("DELETE FROM dingqijilu; DELETE FROM dingqi"));
    m_dueToday = addRules(m_data.ledger(), today, today.addDays(-1));
}

// The remainders of n mix the schedules in a repeatable way: rule 35 gets interval 2, month 12 and
// a count of 36. One transaction spares a commit per record.
int DueEntriesTimer::addRules(Ledger& ledger, const QDate& today, const QDate& recordedUpTo)
{
    int dueToday = 0;
    const QDate start = today.addYears(-1);
    ledger.exec(QStringLiteral("BEGIN IMMEDIATE"));
    Statement record(ledger,
                     QStringLiteral("INSERT INTO dingqijilu (规则, 日期, 结果) VALUES (?, ?, '跳过')"));
    for (int n = 0; n < kRules; ++n) {
        RecurringRule rule;
        rule.direction = n % 10 == 0 ? QStringLiteral("收") : QStringLiteral("支");
        rule.item = n % 10 == 0 ? QStringLiteral("工资") : QStringLiteral("房租");
        rule.amount = QString::number(100 + n);
        rule.member = QStringLiteral("爸爸");
        rule.remark = QStringLiteral("定期 %1").arg(n);
        Schedule& s = rule.schedule;
        s.period = Schedule::Period(n % 3);
        s.interval = n % 4 == 3 ? 2 : 1;
        // Days stop at 28 so that every month has them; weekdays run from 1 to 7.
        s.day = s.period == Schedule::Period::Week ? 1 + n % 7 : 1 + n % 28;
        s.month = 1 + n % 12;
        s.start = start.addDays(n);
        s.count = n % 5 == 0 ? 36 : 0;
        const qint64 id = RecurringRules::add(ledger, rule);
        for (const Occurrence& occurrence : Recurrence::between(s, s.start, recordedUpTo)) {
            // The statement is prepared once, and SQLite needs a reset before it takes new values.
            record.reset();
            record.bind(1, id);
            record.bind(2, TextRules::dateText(occurrence.date));
            record.step();
        }
        // When the records already reach today, nothing is left due and the result stays 0.
        if (recordedUpTo < today)
            dueToday += int(Recurrence::countBetween(s, today, today));
    }
    ledger.exec(QStringLiteral("COMMIT"));
    return dueToday;
}

DueEntriesTimer::~DueEntriesTimer()
{
    m_data.ledger().exec(QStringLiteral("DELETE FROM dingqijilu; DELETE FROM dingqi"));
}

Stopwatch::Timing DueEntriesTimer::check()
{
    const Stopwatch clock;
    const DueEntries::Found found = DueEntries::find(m_data.ledger(), m_today);
    const Stopwatch::Timing timing = clock.elapsed();
    // Holds on repeated calls only while nobody records today's occurrences in between.
    expect(found.due.size() == m_dueToday && found.notOffered == 0,
           "the check finds only today's occurrences");
    return timing;
}
