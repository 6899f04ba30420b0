#pragma once

#include <QDate>
#include <QString>

// Writes an invented WeChat Pay bill as it is mailed today: a workbook of the
// current layout (header on row 18, date cells, number amounts) inside a ZIP
// locked with AES-256 and the given password. Every row is a successful
// expense or income within [from, to], and its 交易单号 carries the batch
// number, so bills of different batches never share one. Throws LedgerError
// when the file cannot be written.
namespace WeChatZipBill {

void write(const QString& path, int rows, int batch, const QDate& from, const QDate& to,
           const QString& password);

} // namespace WeChatZipBill
