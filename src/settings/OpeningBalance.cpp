/*
 * Supplies the designed remark and stores an opening balance in chushijine. The amount is checked
 * and parsed before the update is prepared, so a bad one throws without reaching the database.
 */
#include "OpeningBalance.h"

#include "Ledger.h"
#include "LedgerError.h"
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

void save(Ledger& ledger, const QDate& date, const QString& amountText, const QString& remark)
{
    const QString amount = TextRules::trimmed(amountText);
    // The rule check decides first: text that isAmountText refuses never gets to parseDecimal and
    // ends as nullopt, just like text that cannot be parsed.
    const auto number = TextRules::isAmountText(amount) ? TextRules::parseDecimal(amount) : std::nullopt;
    if (!number)
        throw LedgerError(QStringLiteral("“%1”不是有效的金额").arg(amount));
    Statement update(ledger, QStringLiteral("update chushijine set 日期=:d, 初始金额=:a, 备注信息=:r"));
    update.bind(QStringLiteral("d"), TextRules::dateText(date));
    update.bind(QStringLiteral("a"), *number);
    update.bind(QStringLiteral("r"), TextRules::trimmed(remark));
    update.step();
    // With the row missing the update stores nothing: that is no success.
    if (ledger.changes() == 0)
        throw LedgerError(QStringLiteral("初始金额表中没有记录"));
}

} // namespace OpeningBalance
