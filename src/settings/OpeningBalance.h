#pragma once

#include <QDate>
#include <QString>

class Ledger;

namespace OpeningBalance {

// Text of Memo3 as the page is designed, before the stored remark replaces it.
QString designedRemark();

// Updates every row of chushijine: the date as "yyyy-MM-dd", the trimmed amount
// read as a number, the remark without blanks and line breaks at both ends.
// Throws LedgerError when the amount breaks the amount rule of the entry page
// (TextRules::isAmountText), the database refuses a value or the table holds no
// row; nothing is stored then.
void save(Ledger& ledger, const QDate& date, const QString& amountText, const QString& remark);

} // namespace OpeningBalance
