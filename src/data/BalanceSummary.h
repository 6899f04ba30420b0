#pragma once

#include <optional>
#include <QDate>
#include <QString>

class TDataModule2;

// The balance line at the foot of the entry page. Each label text is set only
// when its step was reached; an unset one keeps what the label showed before.
struct BalanceLine
{
    std::optional<QString> openingDate;   // Label45
    std::optional<QString> expense;       // Label37
    std::optional<QString> income;        // Label38
    std::optional<QString> openingAmount; // Label36
    std::optional<QString> balance;       // Label39, with "元"
    bool incomplete = false;              // the note is due
};

// The opening balance fields as the first showing fills them; a field is unset
// when its value (or an earlier one) could not be read.
struct OpeningFields
{
    std::optional<QDate> date;
    std::optional<QString> amount;
    std::optional<QString> remark;
};

namespace BalanceSummary {

inline const QString kIncompleteNote =
    QStringLiteral("注意：在初始金额日期后录入了1条收记录和1条支记录才能准确的进行统计！");

// Sums expense and income dated on or after the opening date exactly through the
// statistics dataset and reads the opening amount; stops at the first missing
// sum or failure. A stored amount the exact sum cannot hold throws LedgerError
// naming its 编号 instead, and so does a balance it cannot hold.
BalanceLine compute(TDataModule2& data, const QDate& openingDate);

// Reads the first row of chushijine as opened at creation, in the order date,
// amount, remark; stops at the first null or missing value.
OpeningFields readOpeningFields(TDataModule2& data);

} // namespace BalanceSummary
