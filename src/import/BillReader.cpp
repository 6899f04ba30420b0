#include "BillReader.h"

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

// What a bill column holds; the first four every row needs.
enum Role {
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
constexpr int kHeaderSearch = 60;
// Progress is told once per this many records.
constexpr int kProgressRecords = 4096;

struct Layout
{
    Bill::Source source;
    QStringList names;                    // the whole header as the bill writes it
    std::array<QString, RoleCount> roles; // the column of each role; empty for none
};

const QVector<Layout>& layouts()
{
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

QString displayName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

QString linePrefix(const QString& name, int line)
{
    return QStringLiteral("文件“%1”第 %2 行：").arg(name).arg(line);
}

// Column names compared without padding and with half- and full-width brackets alike.
QString normalName(const QString& name)
{
    QString s = name.trimmed();
    s.replace(u'（', u'(').replace(u'）', u')').replace(u'／', u'/');
    return s;
}

QString trimmedText(QByteArrayView field)
{
    return QString::fromUtf8(field).trimmed();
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

// A field holding nothing but white space, told from its bytes where they are ASCII.
bool isBlank(QByteArrayView field)
{
    for (const char c : field) {
        if (uchar(c) >= 0x80)
            return trimmedText(field).isEmpty();
        if (c != ' ' && (c < '\t' || c > '\r'))
            return false;
    }
    return true;
}

bool isBlankRecord(const CsvTable& table, int record)
{
    const CsvTable::FieldViews fields = table.fieldViews(record);
    return std::all_of(fields.begin(), fields.end(), isBlank);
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
        columns.at[r] = layout.roles[r].isEmpty() ? -1 : int(normal.indexOf(normalName(layout.roles[r])));
        if (r < kNeededRoles && columns.at[r] < 0)
            throw ImportError(QStringLiteral("文件“%1”第 %2 行的表头缺少“%3”列")
                                  .arg(name)
                                  .arg(headerLine)
                                  .arg(layout.roles[r]));
    }
    for (const QString& n : layout.names)
        columns.needed = std::max(columns.needed, int(normal.indexOf(normalName(n))) + 1);
    return columns;
}

QString exclusion(const BillRow& row, const QString& directionText, const QString& refunded,
                  const QString& fundState)
{
    static const QStringList closed = {"交易关闭", "退款成功", "已全额退款", "对方已退还"};
    if (closed.contains(row.status))
        return row.status;
    const QString refund = BillReader::parseAmount(refunded, true);
    if (!refund.isEmpty() && compareDecimal(refund, QStringLiteral("0")) > 0 &&
        compareDecimal(refund, row.amount) >= 0)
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
        row.excludedReason = m_texts.shared(exclusion(row, direction, at(Refunded), at(FundState)));
        row.excluded = !row.excludedReason.isEmpty();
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

bool reportRecord(const CsvTable::Progress& progress, int record, int count)
{
    return !progress || record % kProgressRecords != 0 || progress(int(1000.0 * record / count));
}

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

int firstNonEmpty(const CsvTable& table)
{
    for (int i = 0; i < table.size(); ++i)
        if (!isBlankRecord(table, i))
            return i;
    return -1;
}

// The row's fields, trailing empty ones dropped, as a short hash: equal rows get
// equal hashes, which the caller tells apart by their occurrence.
QString rowHash(const CsvTable::FieldViews& fields)
{
    QVarLengthArray<QByteArray, 32> trimmed;
    for (const QByteArrayView f : fields)
        trimmed.append(trimmedText(f).toUtf8());
    qsizetype size = trimmed.size();
    while (size > 0 && trimmed[size - 1].isEmpty())
        --size;
    QCryptographicHash sha1(QCryptographicHash::Sha1);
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
        if (!reportRecord(progress, i, table.size()))
            throw CsvTable::Stopped();
        const CsvTable::FieldViews fields = table.fieldViews(i);
        if (std::all_of(fields.begin(), fields.end(), isBlank)) {
            keys.append(QString());
            continue;
        }
        const QString hash = rowHash(fields);
        keys.append(hash + QLatin1Char('#') + QString::number(++occurrences[hash]));
    }
    return keys;
}

} // namespace

namespace BillReader {

Bill recognise(const CsvTable& table, const RowSink& sink, const CsvTable::Progress& progress)
{
    const auto [layout, headerIndex] = findHeader(table);
    if (layout)
        return readBill(table, *layout, headerIndex, sink, progress);
    const int first = firstNonEmpty(table);
    if (first < 0)
        throw ImportError(QStringLiteral("文件“%1”是空的").arg(displayName(table.path())));
    Bill bill;
    bill.source = Bill::Source::Csv;
    bill.path = table.path();
    bill.header = trimmedFields(table, first);
    bill.headerLine = table.line(first);
    bill.rowKeys = genericKeys(table, first, progress);
    return bill;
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

Bill mapColumns(const CsvTable& table, const Bill& recognised, const ColumnMapping& mapping,
                const RowSink& sink, const CsvTable::Progress& progress)
{
    const QString name = displayName(table.path());
    if (!mapping.isComplete())
        throw ImportError(
            QStringLiteral("文件“%1”的列对应不完整：日期、金额和收支方向（或带符号的金额）各要一列")
                .arg(name));
    const int neededColumns[] = {mapping.date, mapping.amount, mapping.signedAmount ? -1 : mapping.direction,
                                 mapping.item, mapping.member, mapping.remark};
    int needed = 0;
    for (const int column : neededColumns) {
        if (column >= recognised.header.size())
            throw ImportError(QStringLiteral("文件“%1”的表头没有第 %2 列").arg(name).arg(column + 1));
        needed = std::max(needed, column + 1);
    }
    int headerIndex = int(table.lines().indexOf(recognised.headerLine));
    if (headerIndex < 0)
        headerIndex = firstNonEmpty(table);

    Bill bill = recognised;
    bill.rows.clear();
    bill.rowKeys.clear();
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
        const auto at = [&fields](int column) {
            return column >= 0 && column < fields.size() ? trimmedText(fields[column]) : QString();
        };
        BillRow row;
        row.line = table.line(i);
        row.transactionId = key;
        row.date = parseDate(at(mapping.date));
        int sign = 1;
        row.amount = texts.shared(parseAmount(at(mapping.amount), mapping.signedAmount, &sign));
        if (mapping.signedAmount) {
            row.direction = sign < 0 ? LedgerNames::kExpense : LedgerNames::kIncome;
        } else {
            const QString d = at(mapping.direction);
            if (d == LedgerNames::kIncome || d == QStringLiteral("收入"))
                row.direction = LedgerNames::kIncome;
            else if (d == LedgerNames::kExpense || d == QStringLiteral("支出"))
                row.direction = LedgerNames::kExpense;
        }
        row.item = texts.shared(at(mapping.item));
        row.member = texts.shared(at(mapping.member));
        row.remark = texts.shared(at(mapping.remark));

        QString why;
        if (fields.size() < needed)
            why = QStringLiteral("列数不足，无法读取");
        else if (!row.date.isValid())
            why = QStringLiteral("日期“%1”无法读取").arg(at(mapping.date));
        else if (row.amount.isEmpty())
            why = QStringLiteral("金额“%1”无法读取").arg(at(mapping.amount));
        else if (row.direction.isEmpty())
            why = QStringLiteral("方向“%1”无法识别").arg(at(mapping.direction));
        if (!why.isEmpty())
            row.refusal = linePrefix(name, row.line) + why;
        sink(bill, std::move(row));
    }
    return bill;
}

Bill mapColumns(const CsvTable& table, const Bill& recognised, const ColumnMapping& mapping)
{
    QVector<BillRow> rows;
    rows.reserve(recognised.rowKeys.size());
    Bill bill = mapColumns(table, recognised, mapping,
                           [&rows](const Bill&, BillRow&& row) { rows.append(std::move(row)); });
    bill.rows = std::move(rows);
    return bill;
}

QDate parseDate(const QString& text)
{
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
    for (const QChar c : text)
        if (!c.isSpace())
            s.append(c);
    int signFound = 0;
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
        if (!grouped.match(s).hasMatch())
            return {};
        s.remove(u',');
    }
    if (!TextRules::isAmountText(s))
        return {};
    if (sign)
        *sign = signFound < 0 ? -1 : 1;
    return s;
}

} // namespace BillReader
