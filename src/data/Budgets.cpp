/*
 * Stores budgets in yusuan and reports a month's spending against them. add and update pass
 * through check, which reads the stored budgets with list to refuse a second one for the same key.
 * monthReport narrows the list with applying, reads the month's expenses grouped by item and
 * member, and uses covers to pick the groups that count for a budget. Nothing is kept between
 * calls, and broken rules are thrown as LedgerError.
 */
#include "Budgets.h"

#include "EntryStore.h"
#include "ExactSum.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "TextRules.h"

#include <algorithm>
#include <QDate>

namespace Budgets {

namespace {

// The first day of the month "yyyy-MM"; invalid for any other text.
QDate firstDay(const QString& month)
{
    // The length test refuses "2024-5", which is one character short; "2024-13" passes here but
    // gives an invalid date from fromString.
    if (month.size() != 7 || month.at(4) != QLatin1Char('-'))
        return {};
    return QDate::fromString(month + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
}

// Stored months compare as the same month or both every month.
bool sameKey(const Budget& a, const Budget& b)
{
    return a.item == b.item && a.member == b.member && a.month == b.month;
}

// An empty month is stored as NULL, and list turns NULL back into an empty text.
QVariant monthValue(const QString& month)
{
    return month.isEmpty() ? QVariant() : QVariant(month);
}

QVariant amountValue(const QString& amount)
{
    return EntryStore::amountValue(amount);
}

struct Group
{
    QString item;
    QString member;
    QString sum; // exact text
};

} // namespace

QList<Budget> list(Ledger& ledger)
{
    QList<Budget> budgets;
    Statement query(ledger, QStringLiteral("SELECT 序号, 项目, 成员, 金额, 月份 FROM yusuan ORDER BY 序号"));
    while (query.step()) {
        Budget budget;
        budget.id = query.columnInt(0);
        budget.item = query.columnText(1);
        budget.member = query.columnText(2);
        budget.amount = TextRules::withoutExponent(TextRules::formatNumber(query.columnDouble(3)));
        budget.month = query.columnValue(4).isNull() ? QString() : query.columnText(4);
        budgets.append(budget);
    }
    return budgets;
}

// The first broken rule decides the message. Trimming serves the test alone; add and update store
// the texts as given.
void check(Ledger& ledger, const Budget& budget)
{
    if (TextRules::trimmed(budget.item).isEmpty())
        throw LedgerError(QStringLiteral("项目不能为空"));
    if (TextRules::trimmed(budget.member).isEmpty())
        throw LedgerError(QStringLiteral("成员不能为空"));
    if (budget.amount.isEmpty())
        throw LedgerError(QStringLiteral("请输入预算金额"));
    if (EntryStore::amountValue(budget.amount) <= 0)
        throw LedgerError(QStringLiteral("预算金额必须大于零"));
    if (!budget.month.isEmpty() && !firstDay(budget.month).isValid())
        throw LedgerError(QStringLiteral("“%1”不是有效的月份").arg(budget.month));
    // Comparing ids lets a changed budget keep its own key. An empty month differs from "2024-05",
    // so an item and member may have both an every-month budget and one for that month.
    for (const Budget& other : list(ledger)) {
        if (other.id != budget.id && sameKey(other, budget))
            throw LedgerError(budget.month.isEmpty()
                                  ? QStringLiteral("“%1”和“%2”已有每月的预算").arg(budget.item, budget.member)
                                  : QStringLiteral("“%1”和“%2”在%3已有仅本月的预算")
                                        .arg(budget.item, budget.member, budget.month));
    }
}

qint64 add(Ledger& ledger, const Budget& budget)
{
    check(ledger, budget);
    Statement insert(ledger,
                     QStringLiteral("INSERT INTO yusuan (项目, 成员, 金额, 月份) VALUES (?, ?, ?, ?)"));
    insert.bind(1, budget.item);
    insert.bind(2, budget.member);
    insert.bind(3, amountValue(budget.amount));
    insert.bind(4, monthValue(budget.month));
    insert.step();
    return ledger.lastInsertRowId();
}

void update(Ledger& ledger, const Budget& budget)
{
    check(ledger, budget);
    Statement change(
        ledger, QStringLiteral("UPDATE yusuan SET 项目 = ?, 成员 = ?, 金额 = ?, 月份 = ? WHERE 序号 = ?"));
    change.bind(1, budget.item);
    change.bind(2, budget.member);
    change.bind(3, amountValue(budget.amount));
    change.bind(4, monthValue(budget.month));
    change.bind(5, budget.id);
    change.step();
    // SQLite counts a matched row even when its values stay the same, so a count other than 1
    // means that the 序号 is gone.
    if (ledger.changes() != 1)
        throw LedgerError(QStringLiteral("这条预算已不存在"));
}

// An id that no longer exists deletes nothing and raises no error, unlike in update.
void remove(Ledger& ledger, qint64 id)
{
    Statement erase(ledger, QStringLiteral("DELETE FROM yusuan WHERE 序号 = ?"));
    erase.bind(1, id);
    erase.step();
}

QList<Budget> applying(const QList<Budget>& budgets, const QString& month)
{
    QList<Budget> result;
    for (const Budget& budget : budgets) {
        if (budget.month == month) {
            result.append(budget);
        } else if (budget.month.isEmpty()) {
            // With 500 for every month and 800 for 2024-05 under the same item and member, 2024-05
            // gets 800 alone and 2024-06 gets 500.
            const bool replaced = std::any_of(budgets.begin(), budgets.end(), [&](const Budget& other) {
                return other.month == month && other.item == budget.item && other.member == budget.member;
            });
            if (!replaced)
                result.append(budget);
        }
    }
    return result;
}

bool covers(const QString& budgetItem, const QString& entryItem)
{
    if (budgetItem == kAllExpenses || entryItem == budgetItem)
        return true;
    // For "餐饮", the entry "餐饮--早餐" has 6 characters, more than 2 + 2, and matches. "餐饮费" fails on
    // the dashes, and "餐饮--" fails because its 4 characters leave no sub-item name.
    return entryItem.size() > budgetItem.size() + 2 && entryItem.startsWith(budgetItem) &&
           QStringView(entryItem).mid(budgetItem.size(), 2) == QLatin1String("--");
}

QString monthSumsSql()
{
    // The range on 日期 after 方向 walks the covering index (方向, 日期, 金额)
    // for the month only; the item and member come from the rows it finds.
    return QStringLiteral("SELECT 项目, 成员, exact_sum_text(金额, 编号) FROM shouzhi "
                          "WHERE 方向 = '支' AND 日期 >= ? AND 日期 < ? GROUP BY 项目, 成员");
}

QList<MonthLine> monthReport(Ledger& ledger, const QString& month)
{
    const QDate first = firstDay(month);
    if (!first.isValid())
        throw LedgerError(QStringLiteral("“%1”不是有效的月份").arg(month));
    const QList<Budget> budgets = applying(list(ledger), month);
    QList<MonthLine> lines;
    if (budgets.isEmpty())
        return lines;

    QList<Group> groups;
    {
        Statement sums(ledger, monthSumsSql());
        sums.bind(1, TextRules::dateText(first));
        // The end is exclusive: for 2024-12 the range runs from 2024-12-01 up to but not including
        // 2025-01-01.
        sums.bind(2, TextRules::dateText(first.addMonths(1)));
        while (sums.step())
            groups.append({sums.columnText(0), sums.columnText(1), sums.columnText(2)});
    }

    for (const Budget& budget : budgets) {
        ExactSum spent;
        // Groups are not used up, so one expense can count under its item's budget and again under
        // 全部支出. For one member, groups of 200 for 餐饮 and 50 for 餐饮--早餐 give a 餐饮 budget of 300 a
        // spent of 250, 50 remaining and a share of about 0.83.
        for (const Group& group : groups) {
            if ((budget.member == kWholeFamily || group.member == budget.member) &&
                covers(budget.item, group.item) && !spent.addDecimal(group.sum))
                throw LedgerError(ExactSum::cannotHoldText(), LedgerError::Kind::InexactSum);
        }
        ExactSum remaining;
        if (!remaining.addDecimal(budget.amount) || !remaining.subtract(spent))
            throw LedgerError(ExactSum::cannotHoldText(), LedgerError::Kind::InexactSum);
        // check refuses amounts of zero or less, which this divisor depends on. The share passes 1
        // once the budget is overspent: 360 of 300 gives 1.2.
        const double amount = EntryStore::amountValue(budget.amount);
        lines.append({budget, spent.text(), remaining.text(), spent.toDouble() / amount});
    }
    return lines;
}

} // namespace Budgets
