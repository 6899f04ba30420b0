// The CSV of no known layout: recognised by its header, its rows read under the
// user's column mapping.
#include "BillFields.h"
#include "BillReader.h"
#include "ImportError.h"
#include "LedgerNames.h"
#include "SharedTexts.h"

#include <algorithm>
#include <QCryptographicHash>
#include <QHash>

namespace {

using namespace BillFields;

// Rows looked at to tell whether any column holds dates or amounts.
constexpr int kSampleRows = 200;

// The row's fields, trailing empty ones dropped, as a short hash: equal rows get
// equal hashes, which the caller tells apart by their occurrence.
QString rowHash(const CsvTable::FieldViews& fields)
{
    QVarLengthArray<QByteArray, 32> trimmed;
    for (const QByteArrayView f : fields)
        trimmed.append(trimmedText(f).toUtf8());
    // Rows that differ only in empty fields at the end, such as "a,b" and "a,b,,", get the same
    // hash.
    qsizetype size = trimmed.size();
    while (size > 0 && trimmed[size - 1].isEmpty())
        --size;
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    // The separator keeps field borders in the hash: "ab","c" and "a","bc" would otherwise feed it
    // the same bytes. These keys become transaction ids, so changing the separator, the trimming
    // or the length gives the same row a different id.
    for (qsizetype i = 0; i < size; ++i) {
        if (i > 0)
            sha1.addData("\x1F");
        sha1.addData(trimmed[i]);
    }
    return QString::fromLatin1(sha1.result().toHex().left(20));
}

// The generic CSV's key of each record after the header: its hash and its
// occurrence among equal rows; empty for an empty record.
QVector<QString> genericKeys(const CsvTable& table, int headerIndex, const CsvTable::Progress& progress)
{
    QVector<QString> keys;
    keys.reserve(table.size() - headerIndex - 1);
    QHash<QString, int> occurrences;
    for (int i = headerIndex + 1; i < table.size(); ++i) {
        // A false return means the user cancelled; the exception drops the keys made so far.
        if (!reportRecord(progress, i, table.size()))
            throw CsvTable::Stopped();
        const CsvTable::FieldViews fields = table.fieldViews(i);
        if (std::all_of(fields.begin(), fields.end(), isBlank)) {
            // Blank records keep a place, so the key of record i stays at i - headerIndex - 1, as
            // mapColumns expects.
            keys.append(QString());
            continue;
        }
        const QString hash = rowHash(fields);
        // A missing count starts at 0, so the first row of a kind ends in #1 and its second copy
        // in #2. Counting per hash means that other rows in between do not shift the number.
        keys.append(hash + QLatin1Char('#') + QString::number(++occurrences[hash]));
    }
    return keys;
}

// Whether a field of the first rows after the header reads as a date, or one as
// an amount, as the mapping would read them.
bool holdsDatesOrAmounts(const CsvTable& table, int headerIndex)
{
    // With the header at index 0 and 1000 records, indexes 1 to 200 are looked at.
    const int end = std::min(table.size(), headerIndex + 1 + kSampleRows);
    for (int i = headerIndex + 1; i < end; ++i) {
        for (const QByteArrayView field : table.fieldViews(i)) {
            if (isBlank(field))
                continue;
            const QString text = trimmedText(field);
            // Signed amounts are allowed here because no mapping has been chosen yet. One readable
            // field is enough; a header with no rows after it gives false.
            if (BillReader::parseDate(text).isValid() || !BillReader::parseAmount(text, true).isEmpty())
                return true;
        }
    }
    return false;
}

// A bank statement's income and expense columns: exactly one holds an amount.
// A zero counts as empty, as banks write "0.00" in the column a row does not use.
QString readTwoAmounts(const QString& income, const QString& expense, BillRow& row)
{
    // Returns 0 for an empty or zero amount, -1 for text that cannot be read, and 1 for a real
    // amount.
    const auto amountOf = [](const QString& text, QString& amount) {
        amount = BillReader::parseAmount(text);
        // An amount made only of zeros and points becomes "0": "0.00" has 3 zeros and 1 point, its
        // full length of 4, while "10.00" has 3 and 1 of 5 and stays as it is.
        if (!amount.isEmpty() && amount.count(u'0') + amount.count(u'.') == amount.size())
            amount = QStringLiteral("0");
        return text.isEmpty() || amount == QLatin1String("0") ? 0 : (amount.isEmpty() ? -1 : 1);
    };
    QString in;
    QString out;
    const int hasIncome = amountOf(income, in);
    const int hasExpense = amountOf(expense, out);
    // Unreadable text is reported before the comparison, so it is not mistaken for an unused
    // column. Each refusal returns before row is touched.
    if (hasIncome < 0)
        return QStringLiteral("收入“%1”无法读取").arg(income);
    if (hasExpense < 0)
        return QStringLiteral("支出“%1”无法读取").arg(expense);
    if (hasIncome == 0 && hasExpense == 0)
        return QStringLiteral("收入和支出都是空的");
    if (hasIncome > 0 && hasExpense > 0)
        return QStringLiteral("收入“%1”和支出“%2”都有金额，无法确定方向").arg(income, expense);
    row.direction = hasIncome > 0 ? LedgerNames::kIncome : LedgerNames::kExpense;
    row.amount = hasIncome > 0 ? in : out;
    return {};
}

} // namespace

namespace BillFields {

Bill recogniseGeneric(const CsvTable& table, const CsvTable::Progress& progress)
{
    const int first = firstNonEmpty(table);
    const QString name = displayName(table.path());
    // Must precede the calls below, which use first as a record index.
    if (first < 0)
        throw ImportError(QStringLiteral("文件“%1”是空的").arg(name));
    // Tested before the keys are made, so a file that is no bill is refused without hashing every
    // record.
    if (!holdsDatesOrAmounts(table, first))
        throw ImportError(
            QStringLiteral("文件“%1”不是账单：其中没有哪一列是日期，也没有哪一列是金额").arg(name));
    Bill bill;
    bill.source = Bill::Source::Csv;
    bill.path = table.path();
    const CsvTable::FieldViews header = table.fieldViews(first);
    for (const QByteArrayView f : header)
        bill.header.append(trimmedText(f));
    // mapColumns finds the header again by this line number.
    bill.headerLine = table.line(first);
    bill.rowKeys = genericKeys(table, first, progress);
    return bill;
}

} // namespace BillFields

namespace BillReader {

Bill mapColumns(const CsvTable& table, const Bill& recognised, const ColumnMapping& mapping,
                const RowSink& sink, const CsvTable::Progress& progress)
{
    const QString name = displayName(table.path());
    if (!mapping.isComplete())
        throw ImportError(
            QStringLiteral("文件“%1”的列对应不完整：日期、金额和收支方向（或带符号的金额）各要一列")
                .arg(name));
    const bool two = mapping.twoAmounts;
    // -1 stands for no column; signed amounts carry their own direction and need none for it.
    const int neededColumns[] = {mapping.date,
                                 two ? mapping.income : mapping.amount,
                                 two ? mapping.expense : (mapping.signedAmount ? -1 : mapping.direction),
                                 mapping.item,
                                 mapping.member,
                                 mapping.remark};
    int needed = 0;
    for (const int column : neededColumns) {
        if (column >= recognised.header.size())
            throw ImportError(QStringLiteral("文件“%1”的表头没有第 %2 列").arg(name).arg(column + 1));
        // The fewest fields a row must have: with the highest mapped column at index 7, needed is
        // 8.
        needed = std::max(needed, column + 1);
    }
    int headerIndex = int(table.lines().indexOf(recognised.headerLine));
    if (headerIndex < 0)
        headerIndex = firstNonEmpty(table);

    // The sink gets this bill without rows or keys; each key travels in its row as transactionId.
    Bill bill = recognised;
    bill.rows.clear();
    bill.rowKeys.clear();
    // The keys made at recognition are reused if there is one for each record after the header;
    // otherwise they are computed again, since a mismatch would give rows the wrong ids.
    const QVector<QString> computed = recognised.rowKeys.size() == table.size() - headerIndex - 1
                                          ? QVector<QString>()
                                          : genericKeys(table, headerIndex, {});
    const QVector<QString>& keys = computed.isEmpty() ? recognised.rowKeys : computed;
    SharedTexts texts;
    for (int i = headerIndex + 1; i < table.size(); ++i) {
        if (!reportRecord(progress, i, table.size()))
            throw CsvTable::Stopped();
        const QString& key = keys.at(i - headerIndex - 1);
        if (key.isEmpty())
            continue; // an empty record
        const CsvTable::FieldViews fields = table.fieldViews(i);
        // Gives empty text both for an unmapped column (-1) and for one past the end of a short
        // row, so the reads below need no checks of their own.
        const auto at = [&fields](int column) {
            return column >= 0 && column < fields.size() ? trimmedText(fields[column]) : QString();
        };
        BillRow row;
        row.line = table.line(i);
        row.transactionId = key;
        row.date = parseDate(at(mapping.date));
        QString amountWhy;
        if (two) {
            amountWhy = readTwoAmounts(at(mapping.income), at(mapping.expense), row);
            row.amount = texts.shared(row.amount);
        } else {
            int sign = 1;
            row.amount = texts.shared(parseAmount(at(mapping.amount), mapping.signedAmount, &sign));
            if (row.amount.isEmpty())
                amountWhy = QStringLiteral("金额“%1”无法读取").arg(at(mapping.amount));
            if (mapping.signedAmount) {
                // The sign alone decides: a negative amount is an expense, anything else income.
                row.direction = sign < 0 ? LedgerNames::kExpense : LedgerNames::kIncome;
            } else {
                // Other wording leaves the direction empty, which is refused below.
                const QString d = at(mapping.direction);
                if (d == LedgerNames::kIncome || d == QStringLiteral("收入"))
                    row.direction = LedgerNames::kIncome;
                else if (d == LedgerNames::kExpense || d == QStringLiteral("支出"))
                    row.direction = LedgerNames::kExpense;
            }
        }
        row.item = texts.shared(at(mapping.item));
        row.member = texts.shared(at(mapping.member));
        row.remark = texts.shared(at(mapping.remark));

        // The first reason found is the one shown. Too few fields comes first, because a short row
        // would otherwise be blamed on a date or amount that reads as empty.
        QString why;
        if (fields.size() < needed)
            why = QStringLiteral("列数不足，无法读取");
        else if (!row.date.isValid())
            why = QStringLiteral("日期“%1”无法读取").arg(at(mapping.date));
        else if (!amountWhy.isEmpty())
            why = amountWhy;
        else if (row.direction.isEmpty())
            why = QStringLiteral("方向“%1”无法识别").arg(at(mapping.direction));
        // A refused row still goes to the sink with its reason; only blank records are left out.
        if (!why.isEmpty())
            row.refusal = linePrefix(name, row.line) + why;
        sink(bill, std::move(row));
    }
    return bill;
}

Bill mapColumns(const CsvTable& table, const Bill& recognised, const ColumnMapping& mapping)
{
    // Collected apart from the bill, which the other overload is still building and hands to the
    // sink as const. The reserve is an upper bound, as blank records have keys but give no rows.
    QVector<BillRow> rows;
    rows.reserve(recognised.rowKeys.size());
    Bill bill = mapColumns(table, recognised, mapping,
                           [&rows](const Bill&, BillRow&& row) { rows.append(std::move(row)); });
    bill.rows = std::move(rows);
    return bill;
}

} // namespace BillReader
