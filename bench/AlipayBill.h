#pragma once

#include <QDate>
#include <QString>

// Writes an invented bill in Alipay's current layout, as Alipay exports it:
// GB18030, a few lines of preamble, the header row, then one row per
// transaction (padded fields, a tab before each comma). Every row is a
// successful expense or income within [from, to], and its 交易订单号 carries
// the batch number, so bills of different batches never share one. Throws
// LedgerError when the file cannot be written.
namespace AlipayBill {

void write(const QString& path, int rows, int batch, const QDate& from, const QDate& to);

} // namespace AlipayBill
