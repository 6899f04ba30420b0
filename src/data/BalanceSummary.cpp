#include "BalanceSummary.h"

#include "BalanceTotals.h"
#include "ExactSum.h"
#include "LedgerError.h"
#include "LedgerNames.h"
#include "Logging.h"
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
        // The maintained totals replace the two scans; the statistics dataset
        // still ends up holding each sum as a one-row result, as it did when the
        // sums ran through it, and a direction without entries still gives null.
        const BalanceTotals::Sums sums = data.balanceTotals().read(openingDate);
        Dataset& stats = data.ADOQuery_tongji();
        const auto nearest = [](const std::optional<ExactSum>& sum) {
            return sum ? QVariant(sum->toDouble()) : QVariant(QMetaType(QMetaType::Double));
        };
        stats.runQuery(QStringLiteral("select :v as 支"), {{QStringLiteral("v"), nearest(sums.expense)}});
        expense = stats.fieldDouble(LedgerNames::kExpense);
        line.expense = TextRules::formatNumber(expense);
        stats.runQuery(QStringLiteral("select :v as 收"), {{QStringLiteral("v"), nearest(sums.income)}});
        income = stats.fieldDouble(LedgerNames::kIncome);
        line.income = TextRules::formatNumber(income);
        Dataset& opening = data.ADOQuery_chushijine();
        opening.runQuery(QStringLiteral("select 初始金额 from chushijine"));
        openingAmount = opening.fieldDouble(QStringLiteral("初始金额"));
        line.openingAmount = TextRules::formatNumber(openingAmount);
    } catch (const LedgerError& error) {
        // A stored amount the sum cannot hold is a failure, not a missing figure.
        if (error.kind() == LedgerError::Kind::InexactSum)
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
    } catch (const LedgerError& error) {
        qCWarning(zbData).noquote() << "opening balance fields left empty:" << error.text();
    }
    return fields;
}

} // namespace BalanceSummary
