/*
 * Builds the whole bill in memory, one string per line, then encodes and writes it in one go.
 * Everything in a row follows from its number n: remainders of n pick the merchant, the payment
 * method and the time of day, and the date walks back from the last day. No clock or random source
 * is used, so the same arguments give the same text.
 */
#include "AlipayBill.h"

#include "LedgerError.h"

#include <QFile>
#include <QStringEncoder>
#include <QStringList>

namespace AlipayBill {
namespace {

struct Merchant
{
    const char16_t* category;
    const char16_t* counterparty;
    const char16_t* goods;
};

// Indexed by n % 10 in write without a bounds check, so a shorter table needs a smaller divisor
// there.
const Merchant kExpenses[] = {
    {u"餐饮美食", u"楼下面馆", u"牛肉面"},   {u"餐饮美食", u"街角咖啡", u"拿铁"},
    {u"日用百货", u"社区超市", u"超市采购"}, {u"交通出行", u"城市地铁", u"地铁票"},
    {u"交通出行", u"出租车公司", u"打车费"}, {u"充值缴费", u"燃气公司", u"燃气费"},
    {u"服饰装扮", u"换季服装店", u"衬衫"},   {u"医疗健康", u"社区药房", u"感冒药"},
    {u"文化休闲", u"电影院", u"电影票"},     {u"生活服务", u"家政服务站", u"保洁服务"},
};

const Merchant kIncomes[] = {
    {u"转账红包", u"亲友", u"转账收款"},
    {u"退款", u"网上商城", u"退货退款"},
};

const char16_t* const kPayments[] = {u"余额", u"余额宝", u"花呗", u"招商银行信用卡(1234)"};

QString field(const QString& text)
{
    return text + QLatin1Char('\t');
}

} // namespace

void write(const QString& path, int rows, int batch, const QDate& from, const QDate& to)
{
    // Both end days count: the 1st to the 31st are 30 days apart and give 31. A reversed range
    // gives 1, which puts every row on the last day.
    const int days = qMax(1, int(from.daysTo(to)) + 1);
    QStringList lines = {
        QStringLiteral(
            "------------------------------------------------------------------------------------"),
        QStringLiteral("导出信息："),
        QStringLiteral("姓名：测试用户"),
        QStringLiteral("支付宝账户：bench@example.com"),
        QStringLiteral("起始时间：[%1 00:00:00]    终止时间：[%2 23:59:59]")
            .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate)),
        QStringLiteral("共%1笔记录").arg(rows),
        QStringLiteral("以下内容为性能测试用的虚构数据。"),
        QStringLiteral(
            "------------------------------------------------------------------------------------"),
        QStringLiteral("交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,"
                       "交易订单号,商家订单号,备注,"),
    };
    // With 100 rows over 31 days, row 99 goes back 99 * 31 / 100 = 30 days, to the first day. Zero
    // rows skip the loop and so the division by rows.
    for (int n = 0; n < rows; ++n) {
        // Spread evenly over the days, newest first as Alipay lists them.
        const QDate date = to.addDays(-qint64(n) * days / rows);
        const bool income = n % 10 == 9;
        const Merchant& merchant = income ? kIncomes[n % 2] : kExpenses[n % 10];
        const int cents = income ? 10000 + (n * 7919) % 500000 : 300 + (n * 104729) % 49700;
        const QString time = QStringLiteral("%1 %2:%3:%4")
                                 .arg(date.toString(Qt::ISODate))
                                 .arg(8 + n % 14, 2, 10, QLatin1Char('0'))
                                 .arg(n % 60, 2, 10, QLatin1Char('0'))
                                 .arg((n * 7) % 60, 2, 10, QLatin1Char('0'));
        // Date, batch and row at fixed widths: 2024-03-05, batch 3, row 12 give
        // 2024030500000300000012.
        const QString id = QStringLiteral("%1%2%3")
                               .arg(date.toString(QStringLiteral("yyyyMMdd")))
                               .arg(batch, 6, 10, QLatin1Char('0'))
                               .arg(n, 8, 10, QLatin1Char('0'));
        // The order must match the twelve names of the header line above.
        QStringList fields = {
            time,
            QString::fromUtf16(merchant.category),
            QString::fromUtf16(merchant.counterparty),
            QString(),
            QString::fromUtf16(merchant.goods),
            income ? QStringLiteral("收入") : QStringLiteral("支出"),
            QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')),
            income ? QString() : QString::fromUtf16(kPayments[n % 4]),
            QStringLiteral("交易成功"),
            id,
            QStringLiteral("T200P%1").arg(id),
            QString()};
        QString line;
        for (const QString& text : fields)
            line += field(text) + QLatin1Char(',');
        lines.append(line);
    }

    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    QFile file(path);
    // The encoder is checked before the file is opened, because opening truncates a bill that is
    // already there. The flush brings out write errors that buffering would hide.
    if (encoder.hasError() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
        throw LedgerError(QStringLiteral("cannot write the bill %1").arg(path));
}

} // namespace AlipayBill
