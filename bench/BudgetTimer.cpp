/*
 * Measures how long the budget window takes from construction to its first painted table. The
 * constructor replaces all budgets in the ledger with a fixed set and counts them; each opening
 * builds a new window and compares its row count with that number. The destructor empties the
 * table again.
 */
#include "BudgetTimer.h"

#include "BenchCheck.h"
#include "Budgets.h"
#include "FormBudgets.h"
#include "LedgerGenerator.h"
#include "PaintWatch.h"
#include "TDataModule2.h"

#include <memory>
#include <QTableView>

using BenchCheck::child;
using BenchCheck::expect;

// The generator options are asked for with 0 entries because just their member names are needed,
// the same names the generated ledgers use.
BudgetTimer::BudgetTimer(TDataModule2& data, const QString& programDir)
    : m_data(data), m_programDir(programDir)
{
    const GeneratorOptions lists = benchOptions(0);
    expect(lists.members.size() >= 2, "the bench lists hold two members");
    const QString family = Budgets::kWholeFamily;
    const QString first = lists.members.at(0);
    const QString second = lists.members.at(1);
    const QList<std::pair<QString, QString>> budgets = {
        {Budgets::kAllExpenses, family},    {Budgets::kAllExpenses, first},
        {Budgets::kAllExpenses, second},    {QStringLiteral("餐饮"), family},
        {QStringLiteral("餐饮"), first},    {QStringLiteral("餐饮"), second},
        {QStringLiteral("交通"), family},   {QStringLiteral("交通"), first},
        {QStringLiteral("服装"), family},   {QStringLiteral("医疗"), family},
        {QStringLiteral("教育"), family},   {QStringLiteral("人情"), family},
        {QStringLiteral("买菜"), family},   {QStringLiteral("水果"), first},
        {QStringLiteral("日用品"), family}, {QStringLiteral("房租"), family},
        {QStringLiteral("电费"), family},   {QStringLiteral("话费"), second},
        {QStringLiteral("旅游"), family},   {QStringLiteral("餐饮--外卖"), second},
    };
    // Budgets left from before would make the window show more rows than m_budgets and fail the
    // check in open().
    m_data.ledger().exec(QStringLiteral("DELETE FROM yusuan"));
    for (const auto& [item, member] : budgets) {
        Budgets::Budget budget;
        budget.item = item;
        budget.member = member;
        budget.amount = QStringLiteral("1500");
        Budgets::add(m_data.ledger(), budget);
        ++m_budgets;
    }
}

BudgetTimer::~BudgetTimer()
{
    m_data.ledger().exec(QStringLiteral("DELETE FROM yusuan"));
}

Stopwatch::Timing BudgetTimer::open(const QDate& month)
{
    const Stopwatch clock;
    auto window = std::make_unique<FormBudgets>(m_data, m_programDir, nullptr, month);
    auto* table = child<QTableView>(*window, "gridBudgets");
    // Set up before show(), so the first paint cannot slip past it.
    PaintWatch watch({table->viewport()});
    window->show();
    watch.waitForAll("the budgets");
    const Stopwatch::Timing timing = clock.elapsed();
    // Checked after the time is taken. The window is destroyed on return, so each call measures a
    // fresh one.
    expect(table->model()->rowCount() == m_budgets, "the window shows every budget of the month");
    return timing;
}
