#include "EntryStore.h"

#include "LedgerError.h"
#include "LedgerNames.h"
#include "TextRules.h"

namespace EntryStore {
// Every way of writing an entry passes here, so this is the one place where
// characters no ledger text may hold are removed, before the trim.
EntryValues trimmed(const EntryValues& raw)
{
    const auto storable = TextRules::withoutUnstorable;
    EntryValues values = raw;
    values.direction = TextRules::trimmed(storable(raw.direction));
    values.item = TextRules::trimmed(storable(raw.item));
    values.amount = TextRules::trimmed(storable(raw.amount));
    values.member = TextRules::trimmed(storable(raw.member));
    values.flag = storable(raw.flag);
    values.remark = TextRules::trimmed(storable(raw.remark));
    return values;
}

bool hasEmptyRequired(const EntryValues& values)
{
    const EntryValues t = trimmed(values);
    return t.direction.isEmpty() || t.item.isEmpty() || t.member.isEmpty() || t.amount.isEmpty();
}

double amountValue(const QString& amount)
{
    if (TextRules::isAmountText(amount)) {
        if (const auto value = TextRules::parseDecimal(amount))
            return *value;
    }
    throw LedgerError(QStringLiteral("“%1”不是有效的金额").arg(amount));
}

void checkStorable(const EntryValues& trimmedValues)
{
    const EntryValues& v = trimmedValues;
    // The table takes only a four-digit year ("yyyy-MM-dd").
    if (!v.date.isValid() || v.date.year() < 1 || v.date.year() > 9999)
        throw LedgerError(QStringLiteral("日期无效"));
    if (v.direction != LedgerNames::kIncome && v.direction != LedgerNames::kExpense)
        throw LedgerError(QStringLiteral("方向必须是“收”或“支”"));
    if (v.item.isEmpty())
        throw LedgerError(QStringLiteral("项目不能为空"));
    amountValue(v.amount);
    if (v.member.isEmpty())
        throw LedgerError(QStringLiteral("成员不能为空"));
}

} // namespace EntryStore
