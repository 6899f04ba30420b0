#pragma once

#include "Stopwatch.h"

#include <QDate>

class Ledger;
class TDataModule2;

// The check for due recurring entries that runs at every start: 100 rules
// (monthly, weekly, every two weeks, yearly, some of them instalments), each
// with a year of occurrences recorded up to the day before `today`, so the
// check finds only today's. The rules and records go again with the timer.
// A wrong outcome throws LedgerError.
class DueEntriesTimer final
{
public:
    DueEntriesTimer(TDataModule2& data, const QDate& today);
    ~DueEntriesTimer();
    DueEntriesTimer(const DueEntriesTimer&) = delete;
    DueEntriesTimer& operator=(const DueEntriesTimer&) = delete;

    Stopwatch::Timing check();

    static constexpr int kRules = 100;
    // Adds the kRules rules, each with its occurrences recorded from its start up
    // to recordedUpTo (inclusive), in one transaction; returns how many fall on
    // today and are not recorded.
    static int addRules(Ledger& ledger, const QDate& today, const QDate& recordedUpTo);

private:
    TDataModule2& m_data;
    QDate m_today;
    int m_dueToday = 0;
};
