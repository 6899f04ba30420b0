#pragma once

#include <QList>
#include <QString>

class Ledger;

// The monthly budgets of table yusuan: an expense item (or "全部支出") for a
// member (or "全家"), for every month or for one month only, and the month's
// report of what was spent against them.
namespace Budgets {

inline const QString kAllExpenses = QStringLiteral("全部支出");
inline const QString kWholeFamily = QStringLiteral("全家");

struct Budget
{
    qint64 id = 0; // 序号; 0 for a budget not yet stored
    QString item;
    QString member;
    QString amount; // as typed: the amount rule of the entry fields, above zero
    QString month;  // "yyyy-MM" for that month only; empty for every month
};

// One applying budget of a month with the exact sums of its expenses.
struct MonthLine
{
    Budget budget;
    QString spent;     // the exact sum in the general number form
    QString remaining; // budget − spent, negative past the budget
    double share = 0;  // spent / budget (1 = all of it)
};

// Every budget, in the order they were made. Throws LedgerError.
QList<Budget> list(Ledger& ledger);

// Checks a budget against the rules and the stored ones (another with the same
// item, member and month refused); throws LedgerError with the Chinese reason.
void check(Ledger& ledger, const Budget& budget);

// Each one statement; add returns the new 序号. Check first, then write.
qint64 add(Ledger& ledger, const Budget& budget);
void update(Ledger& ledger, const Budget& budget);
void remove(Ledger& ledger, qint64 id);

// The budgets that apply to the month "yyyy-MM": every month's, except where a
// budget of that month only for the same item and member takes its place.
QList<Budget> applying(const QList<Budget>& budgets, const QString& month);

// True when the entry item counts under the budget item: the same item, one of
// its sub-items ("一级--二级"), or any item for "全部支出".
bool covers(const QString& budgetItem, const QString& entryItem);

// The month's applying budgets with their spending, read in one grouped
// statement over the month's expense entries; reads only.
QList<MonthLine> monthReport(Ledger& ledger, const QString& month);

// The month's expense sums per item and member, as monthReport reads them
// (exact texts); for tests of its query plan and for the report.
QString monthSumsSql();

} // namespace Budgets
