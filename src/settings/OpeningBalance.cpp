/*
 * Supplies the designed remark and stores the opening balance. The save checks the amount before
 * it runs the update and then checks that a row was changed, so a normal return means the values
 * were stored.
 */
#include "OpeningBalance.h"

#include "LedgerError.h"
#include "TDataModule2.h"
#include "TextRules.h"

#include <QStringList>

namespace OpeningBalance {

QString designedRemark()
{
    static const QStringList lines = {
#include "designedRemark.inc"
    };
    return lines.join(QLatin1Char('\n'));
}

void save(TDataModule2& data, const QDate& date, const QString& amountText, const QString& remark)
{
    // Comes before the amount check, so the query ends up closed even when the amount is refused.
    data.ADOQuery_chushijine().close();
    const QString amount = TextRules::trimmed(amountText);
    // A text that breaks the amount rule and one that parses to no number end in the same error.
    const auto number = TextRules::isAmountText(amount) ? TextRules::parseDecimal(amount) : std::nullopt;
    if (!number)
        throw LedgerError(QStringLiteral("“%1”不是有效的金额").arg(amount));
    data.ADOQuery_chushijine().runCommand(
        QStringLiteral("update chushijine set 日期=:d, 初始金额=:a, 备注信息=:r"),
        {{QStringLiteral("d"), TextRules::dateText(date)},
         {QStringLiteral("a"), *number},
         {QStringLiteral("r"), TextRules::trimmed(remark)}});
    // With the row missing the update stores nothing: that is no success.
    if (data.ledger().changes() == 0)
        throw LedgerError(QStringLiteral("初始金额表中没有记录"));
}

} // namespace OpeningBalance
