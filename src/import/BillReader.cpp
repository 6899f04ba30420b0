#include "BillReader.h"

#include "BillFields.h"
#include "ExactSum.h"
#include "ImportError.h"
#include "LedgerNames.h"
#include "SharedTexts.h"
#include "TextRules.h"

#include <algorithm>
#include <array>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

using namespace BillFields;

// What a bill column holds; the first four every row needs.
enum Role {
    // The order matters twice: Layout::roles lists its columns in it, and the roles numbered below
    // kNeededRoles are those findColumns insists on. RoleCount stays last because it sizes the
    // arrays.
    Time,
    Direction,
    Amount,
    Id,
    Category,
    Counterparty,
    Goods,
    Status,
    Remark,
    Refunded,
    FundState,
    RoleCount
};
constexpr int kNeededRoles = 4;
// Only this many records from the top are searched for a known header.
constexpr int kHeaderSearch = 60;

// One known bill format: names decides whether a header is recognised, roles says which of those
// columns the rows are read from.
struct Layout
{
    Bill::Source source;
    QStringList names;                    // the whole header as the bill writes it
    std::array<QString, RoleCount> roles; // the column of each role; empty for none
};

const QVector<Layout>& layouts()
{
    // Built once and never changed, since findHeader hands out pointers into it.
    static const QVector<Layout> all = {
        {Bill::Source::Alipay,
         {"交易时间", "交易分类", "交易对方", "对方账号", "商品说明", "收/支", "金额", "收/付款方式",
          "交易状态", "交易订单号", "商家订单号", "备注"},
         {"交易时间", "收/支", "金额", "交易订单号", "交易分类", "交易对方", "商品说明", "交易状态", "备注",
          "", ""}},
        {Bill::Source::AlipayOld,
         {"交易号", "商家订单号", "交易创建时间", "付款时间", "最近修改时间", "交易来源地", "类型",
          "交易对方", "商品名称", "金额（元）", "收/支", "交易状态", "服务费（元）", "成功退款（元）", "备注",
          "资金状态"},
         {"交易创建时间", "收/支", "金额（元）", "交易号", "类型", "交易对方", "商品名称", "交易状态", "备注",
          "成功退款（元）", "资金状态"}},
        {Bill::Source::WeChat,
         {"交易时间", "交易类型", "交易对方", "商品", "收/支", "金额(元)", "支付方式", "当前状态", "交易单号",
          "商户单号", "备注"},
         {"交易时间", "收/支", "金额(元)", "交易单号", "交易类型", "交易对方", "商品", "当前状态", "备注", "",
          ""}},
    };
    return all;
}

// Column names compared without padding and with half- and full-width brackets alike.
QString normalName(const QString& name)
{
    QString s = name.trimmed();
    // The full-width slash is folded as well, so "收／支" matches "收/支".
    s.replace(u'（', u'(').replace(u'）', u')').replace(u'／', u'/');
    return s;
}

QStringList trimmedFields(const CsvTable& table, int record)
{
    QStringList result;
    const CsvTable::FieldViews fields = table.fieldViews(record);
    result.reserve(fields.size());
    for (const QByteArrayView f : fields)
        result.append(trimmedText(f));
    return result;
}

QString noneIfSlash(const QString& text)
{
    return text == QLatin1String("/") ? QString() : text;
}

// Compares two texts of the amount rule as exact decimals.
int compareDecimal(const QString& a, const QString& b)
{
    const auto parts = [](const QString& s) {
        const qsizetype point = s.indexOf(u'.');
        QString whole = point < 0 ? s : s.left(point);
        QString fraction = point < 0 ? QString() : s.mid(point + 1);
        while (whole.startsWith(u'0'))
            whole.remove(0, 1);
        while (fraction.endsWith(u'0'))
            fraction.chop(1);
        return std::make_pair(whole, fraction);
    };
    const auto [wholeA, fractionA] = parts(a);
    const auto [wholeB, fractionB] = parts(b);
    // With leading zeros gone, the longer whole part is the larger number: "12.5" beats "9.8" by
    // two digits to one. Parts of equal length compare as text. Zero has two empty parts, so any
    // positive amount is greater.
    if (wholeA.size() != wholeB.size())
        return wholeA.size() < wholeB.size() ? -1 : 1;
    if (const int c = wholeA.compare(wholeB))
        return c < 0 ? -1 : 1;
    const int c = fractionA.compare(fractionB); // no trailing zeros: text order is number order
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The first record among the first few whose names cover most of a layout's header.
std::pair<const Layout*, int> findHeader(const CsvTable& table)
{
    const int count = std::min(kHeaderSearch, table.size());
    for (int i = 0; i < count; ++i) {
        if (table.fieldCount(i) < 3)
            continue;
        QSet<QString> names;
        for (const QString& f : table.record(i))
            names.insert(normalName(f));
        const Layout* best = nullptr;
        double bestShare = 0.5;
        for (const Layout& layout : layouts()) {
            int found = 0;
            for (const QString& n : layout.names)
                found += names.contains(normalName(n)) ? 1 : 0;
            const double share = double(found) / layout.names.size();
            if (share > bestShare) {
                best = &layout;
                bestShare = share;
            }
        }
        if (best)
            return {best, i};
    }
    return {nullptr, -1};
}

struct Columns
{
    std::array<int, RoleCount> at;
    int needed = 0; // fields a row must have: up to the last column the header names
};

Columns findColumns(const Layout& layout, const QStringList& header, const QString& name, int headerLine)
{
    QStringList normal;
    for (const QString& h : header)
        normal.append(normalName(h));
    Columns columns;
    for (int r = 0; r < RoleCount; ++r) {
        // A header is recognised by part of its names, so one of the needed columns may still be
        // missing and is refused here. An optional column that is missing gets -1 and reads as
        // empty text.
        columns.at[r] = layout.roles[r].isEmpty() ? -1 : int(normal.indexOf(normalName(layout.roles[r])));
        if (r < kNeededRoles && columns.at[r] < 0)
            throw ImportError(QStringLiteral("文件“%1”第 %2 行的表头缺少“%3”列")
                                  .arg(name)
                                  .arg(headerLine)
                                  .arg(layout.roles[r]));
    }
    // Unknown columns after the last known one are not demanded of a row. A name the header lacks
    // gives -1 + 1 = 0 and leaves the maximum alone.
    for (const QString& n : layout.names)
        columns.needed = std::max(columns.needed, int(normal.indexOf(normalName(n))) + 1);
    return columns;
}

// The part of a payment refunded since: the old Alipay layout's 成功退款 column,
// or WeChat Pay's status "已退款(￥5.00)". Empty when nothing was refunded.
QString refundOf(const QString& status, const QString& refundedColumn)
{
    static const QRegularExpression refundedStatus(
        QStringLiteral("^已退款\\s*[(（]\\s*[¥￥]?\\s*([0-9][0-9,]*(?:\\.[0-9]*)?)\\s*元?\\s*[)）]$"));
    const auto m = refundedStatus.match(status);
    const QString refund = BillReader::parseAmount(m.hasMatch() ? m.captured(1) : refundedColumn, true);
    return !refund.isEmpty() && compareDecimal(refund, QStringLiteral("0")) > 0 ? refund : QString();
}

int decimalsOf(const QString& amount)
{
    const qsizetype point = amount.indexOf(u'.');
    return point < 0 ? 0 : int(amount.size() - point - 1);
}

// amount less refund, both texts of the amount rule, exact, with as many
// decimals as the bill wrote ("136.00" less "20.00" is "116.00").
QString netAmount(const QString& amount, const QString& refund)
{
    ExactSum net;
    ExactSum back;
    if (!net.addDecimal(amount) || !back.addDecimal(refund) || !net.subtract(back))
        return amount;
    QString text = net.text();
    const int wanted = std::max(decimalsOf(amount), decimalsOf(refund));
    const int has = decimalsOf(text);
    if (has < wanted)
        text += (has == 0 ? QStringLiteral(".") : QString()) + QString(wanted - has, u'0');
    return text;
}

QString exclusion(const BillRow& row, const QString& directionText, const QString& refund,
                  const QString& fundState)
{
    static const QStringList closed = {"交易关闭", "退款成功", "已全额退款", "对方已退还"};
    if (closed.contains(row.status))
        return row.status;
    if (!refund.isEmpty() && compareDecimal(refund, row.amount) >= 0)
        return QStringLiteral("已全额退款");
    if (fundState == QStringLiteral("资金转移"))
        return fundState;
    if (row.direction.isEmpty()) {
        if (directionText.isEmpty() || directionText == QLatin1String("/") ||
            directionText == QStringLiteral("不计收支"))
            return QStringLiteral("不计收支");
        return QStringLiteral("收/支为“%1”").arg(directionText);
    }
    return {};
}

// Reads the rows of a bill, sharing the texts that repeat from row to row.
class RowReader final
{
public:
    RowReader(const Layout& layout, const Columns& columns, const QString& name, int rows)
        : m_layout(layout), m_columns(columns), m_name(name)
    {
        m_seen.reserve(rows);
    }

    BillRow read(const CsvTable::FieldViews& fields, int line)
    {
        const auto at = [&](Role r) {
            const int c = m_columns.at[r];
            return c >= 0 && c < fields.size() ? trimmedText(fields[c]) : QString();
        };
        BillRow row;
        row.line = line;
        row.transactionId = at(Id).remove(u'\t');
        row.category = m_texts.shared(at(Category));
        row.counterparty = m_texts.shared(at(Counterparty));
        row.goods = m_texts.shared(noneIfSlash(at(Goods)));
        row.status = m_texts.shared(at(Status));
        row.remark = m_texts.shared(noneIfSlash(at(Remark)));
        const QString direction = at(Direction);
        if (direction == QStringLiteral("收入") || direction == LedgerNames::kIncome)
            row.direction = LedgerNames::kIncome;
        else if (direction == QStringLiteral("支出") || direction == LedgerNames::kExpense)
            row.direction = LedgerNames::kExpense;
        row.date = BillReader::parseDate(at(Time));
        // A negative amount in these bills is rare; the direction column says which way it went.
        row.amount = m_texts.shared(BillReader::parseAmount(at(Amount), true));

        QString why;
        if (fields.size() < m_columns.needed)
            why = QStringLiteral("列数不足，无法读取");
        else if (!row.date.isValid())
            why = QStringLiteral("日期“%1”无法读取").arg(at(Time));
        else if (row.amount.isEmpty())
            why = QStringLiteral("金额“%1”无法读取").arg(at(Amount));
        else if (row.transactionId.isEmpty())
            why = QStringLiteral("%1为空，无法读取").arg(m_layout.roles[Id]);
        if (!why.isEmpty()) {
            row.refusal = linePrefix(m_name, line) + why;
            return row;
        }
        const QString refund = refundOf(row.status, at(Refunded));
        row.excludedReason = m_texts.shared(exclusion(row, direction, refund, at(FundState)));
        row.excluded = !row.excludedReason.isEmpty();
        if (!row.excluded && !refund.isEmpty()) {
            row.refunded = refund;
            row.amount = netAmount(row.amount, refund);
        }
        row.transactionId = distinct(row.transactionId);
        return row;
    }

private:
    // A number the bill gives more than one row (a split payment, a bill pasted
    // together) names each of them apart: the first keeps the number as it is,
    // as an earlier import recorded it, the next ones get "#2", "#3", ….
    QString distinct(const QString& id)
    {
        int& seen = m_seen[id];
        if (++seen == 1 && !m_given.contains(id))
            return id;
        int n = qMax(seen, 2);
        QString key;
        do
            key = id + QLatin1Char('#') + QString::number(n++);
        while (m_seen.contains(key) || m_given.contains(key));
        m_given.insert(key);
        return key;
    }

    const Layout& m_layout;
    const Columns& m_columns;
    const QString& m_name;
    SharedTexts m_texts;
    QHash<QString, int> m_seen; // how often each number came
    QSet<QString> m_given;      // the numbers made with "#n"
};

Bill readBill(const CsvTable& table, const Layout& layout, int headerIndex, const BillReader::RowSink& sink,
              const CsvTable::Progress& progress)
{
    const QString name = displayName(table.path());
    Bill bill;
    bill.source = layout.source;
    bill.path = table.path();
    bill.header = trimmedFields(table, headerIndex);
    bill.headerLine = table.line(headerIndex);
    const Columns columns = findColumns(layout, bill.header, name, bill.headerLine);

    // An empty record ends the rows unless a record that could be a row follows it;
    // a footer of short lines after an empty one is not read as rows.
    const int count = table.size();
    QVector<bool> rowFollows(count, false);
    for (int i = count - 2; i > headerIndex; --i)
        rowFollows[i] =
            rowFollows[i + 1] || (table.fieldCount(i + 1) >= columns.needed && !isBlankRecord(table, i + 1));

    RowReader reader(layout, columns, name, count - headerIndex - 1);
    for (int i = headerIndex + 1; i < count; ++i) {
        if (!reportRecord(progress, i, count))
            throw CsvTable::Stopped();
        const CsvTable::FieldViews fields = table.fieldViews(i);
        if (trimmedText(fields[0]).startsWith(QLatin1String("-----")))
            break;
        if (std::all_of(fields.begin(), fields.end(), isBlank)) {
            if (rowFollows[i])
                continue;
            break;
        }
        sink(bill, reader.read(fields, table.line(i)));
    }
    return bill;
}

} // namespace

namespace BillReader {

Bill recognise(const CsvTable& table, const RowSink& sink, const CsvTable::Progress& progress)
{
    const auto [layout, headerIndex] = findHeader(table);
    if (layout)
        return readBill(table, *layout, headerIndex, sink, progress);
    return BillFields::recogniseGeneric(table, progress);
}

Bill recognise(const CsvTable& table)
{
    QVector<BillRow> rows;
    rows.reserve(table.size()); // no row is made twice while the rows grow
    Bill bill = recognise(table, [&rows](const Bill&, BillRow&& row) { rows.append(std::move(row)); });
    bill.rows = std::move(rows);
    return bill;
}

Bill readFile(const QString& path)
{
    return recognise(CsvTable::readFile(path));
}

QDate parseDate(const QString& text)
{
    // The back reference demands the same separator twice, so "2024-1/5" is refused. A time may
    // follow; it is checked but not kept.
    static const QRegularExpression numeric(QStringLiteral(
        "^([0-9]{4})([-/])([0-9]{1,2})\\2([0-9]{1,2})(?:\\s+([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?$"));
    static const QRegularExpression chinese(QStringLiteral(
        "^([0-9]{4})年([0-9]{1,2})月([0-9]{1,2})日(?:\\s*([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?$"));
    const QString trimmed = text.trimmed();
    auto m = numeric.match(trimmed);
    int first = 3; // the month's group; the time's groups follow the day's
    if (!m.hasMatch()) {
        m = chinese.match(trimmed);
        first = 2;
        if (!m.hasMatch())
            return {};
    }
    // A missing time has no captured hour and skips the test, and missing seconds count as 0.
    // "2024/1/5 8:30" gives 5 January, "2024/1/5 24:00" gives an invalid date.
    if (m.capturedLength(first + 2) > 0 &&
        (m.captured(first + 2).toInt() > 23 || m.captured(first + 3).toInt() > 59 ||
         m.captured(first + 4).toInt() > 59))
        return {};
    // QDate is invalid for a day the calendar lacks.
    return QDate(m.captured(1).toInt(), m.captured(first).toInt(), m.captured(first + 1).toInt());
}

QString parseAmount(const QString& text, bool allowSigned, int* sign)
{
    QString s;
    s.reserve(text.size());
    // Blanks go from inside the number as well: "1 234.00" becomes "1234.00".
    for (const QChar c : text)
        if (!c.isSpace())
            s.append(c);
    int signFound = 0;
    // Called before and after the currency sign, so "-¥12" and "¥-12" both work. It takes one sign
    // at most: "-¥-5" keeps its second minus and fails the amount rule.
    const auto takeSign = [&s, &signFound] {
        if (signFound == 0 && (s.startsWith(u'-') || s.startsWith(u'+'))) {
            signFound = s.startsWith(u'-') ? -1 : 1;
            s.remove(0, 1);
        }
    };
    takeSign();
    if (s.startsWith(u'¥') || s.startsWith(u'￥'))
        s.remove(0, 1);
    takeSign();
    if (signFound != 0 && !allowSigned)
        return {};
    if (s.contains(u',')) {
        // Thousands separators only in whole groups of three before the point.
        static const QRegularExpression grouped(QStringLiteral("^[0-9]{1,3}(,[0-9]{3})+(\\.[0-9]*)?$"));
        // "1,234.50" becomes "1234.50", but "12,34" is refused rather than read as 1234.
        if (!grouped.match(s).hasMatch())
            return {};
        s.remove(u',');
    }
    if (!TextRules::isAmountText(s))
        return {};
    // Written only on success, so the caller sets a starting value. The amount itself goes back as
    // text, which avoids any rounding.
    if (sign)
        *sign = signFound < 0 ? -1 : 1;
    return s;
}

} // namespace BillReader
