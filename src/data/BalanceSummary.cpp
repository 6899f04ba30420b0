#include "BalanceSummary.h"

#include "ExactSum.h"
#include "LedgerError.h"
#include "TDataModule2.h"
#include "TextRules.h"

namespace BalanceSummary {
namespace {

// opening + income - expense, exact on the decimals the three labels show.
QString balanceText(double openingAmount, double income, double expense)
{
    ExactSum balance;
    if (!balance.add(openingAmount))
        throw LedgerError(QStringLiteral("初始金额无法精确合计"));
    if (!balance.add(income) || !balance.subtract(expense))
        throw LedgerError(QStringLiteral("当前余额无法精确合计"));
    return balance.text() + QStringLiteral("元");
}

} // namespace

BalanceLine compute(TDataModule2& data, const QDate& openingDate)
{
    BalanceLine line;
    const QString from = TextRules::dateText(openingDate);
    line.openingDate = from;
    double expense = 0;
    double income = 0;
    double openingAmount = 0;
    try {
        // exact_sum adds the amounts exactly while the engine walks the covering
        // index (方向, 日期, 金额); 编号 is the rowid, which every index holds.
        Dataset& stats = data.ADOQuery_tongji();
        stats.runQuery(
            QStringLiteral("select exact_sum(金额, 编号) as 支 from shouzhi where 方向='支' and 日期>=:a"),
            {{QStringLiteral("a"), from}});
        expense = stats.fieldDouble(QStringLiteral("支"));
        line.expense = TextRules::formatNumber(expense);
        stats.runQuery(
            QStringLiteral("select exact_sum(金额, 编号) as 收 from shouzhi where 方向='收' and 日期>=:b"),
            {{QStringLiteral("b"), from}});
        income = stats.fieldDouble(QStringLiteral("收"));
        line.income = TextRules::formatNumber(income);
        Dataset& opening = data.ADOQuery_chushijine();
        opening.runQuery(QStringLiteral("select 初始金额 from chushijine"));
        openingAmount = opening.fieldDouble(QStringLiteral("初始金额"));
        line.openingAmount = TextRules::formatNumber(openingAmount);
    } catch (const LedgerError& error) {
        // A stored amount the sum cannot hold is a failure, not a missing figure.
        if (ExactSum::isCannotHoldText(error.text()))
            throw;
        line.incomplete = true;
        return line;
    }
    line.balance = balanceText(openingAmount, income, expense);
    return line;
}

OpeningFields readOpeningFields(TDataModule2& data)
{
    OpeningFields fields;
    try {
        Dataset& opening = data.ADOQuery_chushijine();
        opening.first();
        fields.date = opening.fieldDate(QStringLiteral("日期"));
        fields.amount = TextRules::formatNumber(opening.fieldDouble(QStringLiteral("初始金额")));
        fields.remark = opening.fieldString(QStringLiteral("备注信息"));
    } catch (const LedgerError&) {
    }
    return fields;
}

} // namespace BalanceSummary
