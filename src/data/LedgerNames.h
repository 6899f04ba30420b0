#pragma once

#include <QString>

// The names the ledger's tables, columns and values go by, in one place; the
// statements' texts use the same names as they stand (see docs/ARCHITECTURE.md).
namespace LedgerNames {

// Tables.
inline const QString kJournal = QStringLiteral("shouzhi");    // 收支: one row an entry
inline const QString kPasswords = QStringLiteral("userpwd");  // the login password, hashed
inline const QString kOpening = QStringLiteral("chushijine"); // 初始金额: the opening balance
inline const QString kKeptTotals = QStringLiteral("yue"); // 余额: income and expense since the opening date
inline const QString kKeptCount = QStringLiteral("hangshu");  // 行数: the journal's row count
inline const QString kImportedRows = QStringLiteral("daoru"); // 导入: bill rows already imported

// Columns of the journal.
inline const QString kKey = QStringLiteral("编号");
inline const QString kDate = QStringLiteral("日期");
inline const QString kDirection = QStringLiteral("方向");
inline const QString kItem = QStringLiteral("项目");
inline const QString kAmount = QStringLiteral("金额");
inline const QString kMember = QStringLiteral("成员");
inline const QString kNecessary = QStringLiteral("是否必须");
inline const QString kRemark = QStringLiteral("备注");

// The two directions an entry can have.
inline const QString kIncome = QStringLiteral("收");
inline const QString kExpense = QStringLiteral("支");

} // namespace LedgerNames
