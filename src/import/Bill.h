#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

// One data row of a bill, read but not yet judged against the ledger.
struct BillRow
{
    int line = 0; // 1-based line of the file where the row starts
    // The bill's own number, with "#2", "#3", … on later rows that repeat it; for
    // a generic CSV a key made from the row.
    QString transactionId;
    QDate date;
    QString direction; // "收" or "支"; empty when the bill counts it as neither
    QString
        amount; // as typed in the bill, without currency sign or padding ("12.00"); net of a partial refund
    QString refunded; // a partial refund already taken off amount ("3.00"), else empty
    QString category; // the bill's own category (交易分类, 交易类型, 类型)
    QString counterparty;
    QString goods;
    QString status; // 交易状态 / 当前状态 as written
    QString remark; // the bill's own 备注, "/" dropped
    QString item;   // generic CSV only: the mapped 项目 column, as written
    QString member; // generic CSV only: the mapped 成员 column, as written
    // 不计收支 or "/" (transfers, top-ups), closed or fully refunded: shown, unchecked.
    bool excluded = false;
    QString excludedReason; // e.g. "不计收支", "交易关闭", "已全额退款"
    // Non-empty for a row that cannot be read (never excluded then); the whole
    // message, naming the file and the line, e.g. "文件“a.csv”第 12 行：金额“abc”无法读取".
    QString refusal;
};

struct Bill
{
    enum class Source { Alipay, AlipayOld, WeChat, Csv };

    Source source = Source::Csv;
    QString path;
    QStringList header; // trimmed column names
    int headerLine = 0;
    QVector<BillRow> rows;
    // A generic CSV's key of each record after the header (empty for an empty
    // record), whatever the mapping: worked out once when the file is recognised.
    QVector<QString> rowKeys;

    // "alipay" for both Alipay layouts, "wechat", "csv": the key daoru records.
    QString sourceKey() const;
    // "支付宝账单", "支付宝账单（旧版）", "微信支付账单", "CSV 文件".
    QString sourceName() const;
};

// Which columns of a generic CSV hold what; -1 for none. The first record is the header.
struct ColumnMapping
{
    int date = -1;
    int direction = -1; // "收"/"收入"/"支"/"支出"; unused when signedAmount or twoAmounts
    int amount = -1;    // unused when twoAmounts
    int item = -1;
    int member = -1;
    int remark = -1;
    bool signedAmount = false; // a negative amount is 支, any other 收; the sign is dropped
    // A bank statement's form: one column of income, one of expense, each row
    // filled in exactly one of them.
    bool twoAmounts = false;
    int income = -1;
    int expense = -1;

    bool isComplete() const
    {
        if (date < 0)
            return false;
        if (twoAmounts)
            return income >= 0 && expense >= 0;
        return amount >= 0 && (signedAmount || direction >= 0);
    }
    bool operator==(const ColumnMapping& o) const;
};
