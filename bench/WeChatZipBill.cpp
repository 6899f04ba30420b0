/*
 * Builds bill rows by pure arithmetic on the row number, so the same arguments give the same row
 * contents. The rows go through a scratch workbook on disk, whose bytes then become the single
 * encrypted entry of the ZIP at the requested path. A failure at any stage throws and ends the
 * call.
 */
#include "WeChatZipBill.h"

#include "LedgerError.h"
#include "XlsxFixtures.h"
#include "ZipFixtures.h"

#include <QFile>
#include <QTemporaryDir>

namespace WeChatZipBill {

void write(const QString& path, int rows, int batch, const QDate& from, const QDate& to,
           const QString& password)
{
    // Both end dates count, so 1 to 30 June gives 30 days; the floor of 1 puts every row on the
    // last day when the range is reversed.
    const int days = qMax(1, int(from.daysTo(to)) + 1);
    QVector<XlsxFixtures::WeChatRow> bill;
    bill.reserve(rows);
    for (int n = 0; n < rows; ++n) {
        const bool income = n % 10 == 9;
        const int cents = income ? 10000 + (n * 7919) % 500000 : 300 + (n * 104729) % 49700;
        XlsxFixtures::WeChatRow row;
        // Rows run from newest to oldest. With 100 rows over 30 days, row 99 goes back 99 * 30 /
        // 100 = 29 days, which is the first day. The 64-bit product keeps large bills from
        // overflowing.
        row.time = QDateTime(to.addDays(-qint64(n) * days / rows), QTime(8 + n % 14, n % 60, n % 59));
        row.type = income ? QStringLiteral("转账") : QStringLiteral("商户消费");
        row.counterparty = income ? QStringLiteral("小栎") : QStringLiteral("栎川面馆");
        row.goods = income ? QStringLiteral("/") : QStringLiteral("牛肉面");
        row.direction = income ? QStringLiteral("收入") : QStringLiteral("支出");
        row.amount = QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
        row.method = QStringLiteral("零钱");
        row.status = income ? QStringLiteral("已收钱") : QStringLiteral("支付成功");
        // Fixed widths keep batch and row digits from running together: batch 3, row 7 gives 42,
        // 000003, 00000000000007.
        row.id =
            QStringLiteral("42%1%2").arg(batch, 6, 10, QLatin1Char('0')).arg(n, 14, 10, QLatin1Char('0'));
        row.merchantId = QStringLiteral("/");
        row.remark = QStringLiteral("/");
        bill.append(row);
    }
    // Deleted with its contents on return or throw, so the workbook must be read into memory
    // before then.
    const QTemporaryDir scratch;
    const QString workbook = scratch.filePath(QStringLiteral("bill.xlsx"));
    if (!scratch.isValid() || !XlsxFixtures::writeWeChatBill(workbook, XlsxFixtures::WeChatLayout::New, bill))
        throw LedgerError(QStringLiteral("cannot write the workbook %1").arg(workbook));
    QFile written(workbook);
    if (!written.open(QIODevice::ReadOnly))
        throw LedgerError(QStringLiteral("cannot read the workbook %1").arg(workbook));
    ZipFixtures::Entry entry;
    entry.name = QStringLiteral("微信支付账单流水文件(%1-%2)_bench.xlsx")
                     .arg(from.toString(QStringLiteral("yyyyMMdd")), to.toString(QStringLiteral("yyyyMMdd")));
    entry.bytes = written.readAll();
    entry.encryption = ZipFixtures::Encryption::Aes256;
    entry.password = password.toUtf8();
    if (!ZipFixtures::writeFile(path, {entry}))
        throw LedgerError(QStringLiteral("cannot write the ZIP %1").arg(path));
}

} // namespace WeChatZipBill
