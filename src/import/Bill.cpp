/*
 * Maps a bill's source to its recording key and its display name, and compares two column
 * mappings.
 */
#include "Bill.h"

QString Bill::sourceKey() const
{
    switch (source) {
    case Source::Alipay:
    case Source::AlipayOld:
        return QStringLiteral("alipay");
    case Source::WeChat:
        return QStringLiteral("wechat");
    // Without a default label, a compiler that checks enum switches can point out a Source added
    // later.
    case Source::Csv:
        break;
    }
    return QStringLiteral("csv");
}

QString Bill::sourceName() const
{
    switch (source) {
    case Source::Alipay:
        return QStringLiteral("支付宝账单");
    case Source::AlipayOld:
        return QStringLiteral("支付宝账单（旧版）");
    case Source::WeChat:
        return QStringLiteral("微信支付账单");
    case Source::Csv:
        break;
    }
    return QStringLiteral("CSV 文件");
}

// A new field must be added here, or mappings differing only in it compare equal.
bool ColumnMapping::operator==(const ColumnMapping& o) const
{
    return date == o.date && direction == o.direction && amount == o.amount && item == o.item &&
           member == o.member && remark == o.remark && signedAmount == o.signedAmount &&
           twoAmounts == o.twoAmounts && income == o.income && expense == o.expense;
}
