#pragma once

#include "Stopwatch.h"

#include <QDate>
#include <QString>

class TDataModule2;

// The window 预算 with about twenty budgets (every expense, first-level items,
// leaf items, per member and for the whole family), timed from its creation on
// a month until its table has painted that month's rows. The budgets go again
// with the timer. A wrong outcome throws LedgerError.
class BudgetTimer final
{
public:
    BudgetTimer(TDataModule2& data, const QString& programDir);
    ~BudgetTimer();
    BudgetTimer(const BudgetTimer&) = delete;
    BudgetTimer& operator=(const BudgetTimer&) = delete;

    Stopwatch::Timing open(const QDate& month);

    int budgetCount() const { return m_budgets; }

private:
    TDataModule2& m_data;
    QString m_programDir;
    int m_budgets = 0;
};
