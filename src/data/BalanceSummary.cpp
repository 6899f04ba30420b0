#include "BalanceSummary.h"

#include "LedgerError.h"
#include "TDataModule2.h"
#include "TextRules.h"

namespace BalanceSummary {

BalanceLine compute(TDataModule2& data, const QDate& openingDate)
{
    BalanceLine line;
    const QString from = TextRules::dateText(openingDate);
    line.openingDate = from;
    try {
        Dataset& stats = data.ADOQuery_tongji();
        stats.runQuery(QStringLiteral("select sum(金额) as 支 from shouzhi where 方向='支' and 日期>=:a"),
                       {{QStringLiteral("a"), from}});
        line.expense = TextRules::formatNumber(stats.fieldDouble(QStringLiteral("支")));
        stats.runQuery(QStringLiteral("select sum(金额) as 收 from shouzhi where 方向='收' and 日期>=:b"),
                       {{QStringLiteral("b"), from}});
        line.income = TextRules::formatNumber(stats.fieldDouble(QStringLiteral("收")));
        Dataset& opening = data.ADOQuery_chushijine();
        opening.runQuery(QStringLiteral("select 初始金额 from chushijine"));
        line.openingAmount = TextRules::formatNumber(opening.fieldDouble(QStringLiteral("初始金额")));
        // The balance is computed from the label texts, as they are shown.
        const double balance = TextRules::parseDecimal(*line.openingAmount, true).value_or(0) +
                               TextRules::parseDecimal(*line.income, true).value_or(0) -
                               TextRules::parseDecimal(*line.expense, true).value_or(0);
        line.balance = TextRules::formatNumber(balance) + QStringLiteral("元");
    } catch (const LedgerError&) {
        line.incomplete = true;
    }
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
