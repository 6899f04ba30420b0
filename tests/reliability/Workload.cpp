/*
 * Makes the random entries and list texts that the test writers store, and turns each write into a
 * tab-separated log line that can be read back later. In a log an upper-case letter announces a
 * write and the same letter in lower case ends it, so parseLog() can tell finished writes from one
 * left pending. The other functions turn typed values into their stored form, then compare and sum
 * such rows. The random values come only from the generator passed in, so one seed repeats the
 * same sequence.
 */
#include "Workload.h"

#include "ListFiles.h"
#include "TextRules.h"

namespace Workload {
namespace {

const QStringList kExpenseItems = {QStringLiteral("餐饮"), QStringLiteral("交通--公交"),
                                   QStringLiteral("水电煤"), QStringLiteral("日用品")};
const QStringList kIncomeItems = {QStringLiteral("工资"), QStringLiteral("奖金"), QStringLiteral("利息")};
const QStringList kMembers = {QStringLiteral("爸爸"), QStringLiteral("妈妈"), QStringLiteral("小明")};

// The list must not be empty, as it would have no valid index.
template <class T> const T& pick(QRandomGenerator& random, const QList<T>& from)
{
    return from.at(qsizetype(random.bounded(quint32(from.size()))));
}

} // namespace

const QStringList& listFiles()
{
    // The order counts: a logged list write names its file by the index in this list.
    static const QStringList files = {ListFiles::kExpenseItems, ListFiles::kIncomeItems, ListFiles::kMembers};
    return files;
}

QString randomAmount(QRandomGenerator& random)
{
    // The upper bound is excluded, so this gives 1 to 9999999.
    const quint32 cents = random.bounded(1u, 10000000u);
    // Three ways to type an amount: 1234567 becomes 12345, 12345.7 or 12345.67. Below 100 the
    // first form gives 0.
    switch (random.bounded(3)) {
    case 0:
        return QString::number(cents / 100);
    case 1:
        return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 10);
    default:
        // Padded to two digits: 1205 must give 12.05, not 12.5.
        return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
    }
}

// The order of the draws is part of the result: moving or adding one changes what a given seed
// produces.
EntryValues randomEntry(QRandomGenerator& random, const QString& remark)
{
    EntryValues values;
    // Adds 0 to 364 days, so the date stays within 2013.
    values.date = QDate(2013, 1, 1).addDays(random.bounded(365));
    const bool income = random.bounded(3) == 0;
    values.direction = income ? QStringLiteral("收") : QStringLiteral("支");
    values.item = pick(random, income ? kIncomeItems : kExpenseItems);
    values.amount = randomAmount(random);
    values.member = pick(random, kMembers);
    values.flag = random.bounded(2) ? QStringLiteral("是") : QStringLiteral("否");
    values.remark = remark;
    // Typed values carry stray blanks now and then; the store trims them.
    if (random.bounded(5) == 0)
        values.item = QStringLiteral(" ") + values.item + QStringLiteral("  ");
    if (random.bounded(5) == 0)
        values.amount += QStringLiteral(" ");
    return values;
}

// The text depends on the generation alone, so a logged number is enough to rebuild what the file
// should hold. Generation 100001 gives 1 + 319 = 320 lines; the range is 1 to 600.
QString listText(qint64 generation)
{
    // Sizes from one line to some 10 KiB, so a kill also lands inside a long write.
    const int lines = 1 + int((generation * 7919) % 600);
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("项目%1-%2\r\n").arg(generation).arg(i);
    return text;
}

bool StoredEntry::operator==(const StoredEntry& o) const
{
    // Amounts are compared exactly, without a tolerance: the very same double must come back.
    return date == o.date && direction == o.direction && item == o.item && amount == o.amount &&
           member == o.member && flag == o.flag && remark == o.remark;
}

QString StoredEntry::text() const
{
    // 17 significant digits tell any two different doubles apart, so a mismatch in the amount
    // shows in the message.
    return QStringList{date, direction, item, QString::number(amount, 'g', 17), member, flag, remark}.join(
        QLatin1Char('|'));
}

// Passes the typed values through EntryStore's own trimming and amount conversion, so an expected
// row follows the store's rules.
StoredEntry stored(const EntryValues& raw)
{
    const EntryValues v = EntryStore::trimmed(raw);
    return {TextRules::dateText(v.date),
            v.direction,
            v.item,
            EntryStore::amountValue(v.amount),
            v.member,
            v.flag,
            v.remark};
}

// Empty when both sides agree, else only the first difference. The first loop finds lost and
// changed rows, the second finds rows that nobody expected.
QString rowsDifference(const Rows& found, const Rows& expected)
{
    for (const auto& [key, entry] : expected) {
        const auto it = found.find(key);
        if (it == found.end())
            return QStringLiteral("编号 %1 missing (%2)").arg(key).arg(entry.text());
        if (it->second != entry)
            return QStringLiteral("编号 %1 holds %2, not %3").arg(key).arg(it->second.text(), entry.text());
    }
    for (const auto& [key, entry] : found)
        if (!expected.count(key))
            return QStringLiteral("编号 %1 should not exist (%2)").arg(key).arg(entry.text());
    return {};
}

std::pair<ExactSum, qint64> sumOf(const Rows& rows, const QString& direction, const QString& from)
{
    ExactSum sum;
    qint64 count = 0;
    for (const auto& [key, entry] : rows) {
        // Dates are compared as text, which follows the calendar only when the year comes first
        // and the parts are padded. The start date itself counts, and an empty one takes every
        // date.
        if (entry.direction == direction && entry.date >= from) {
            sum.add(entry.amount);
            ++count;
        }
    }
    return {sum, count};
}

// The first sum is taken by value because the subtraction changes it. A subtraction that reports
// failure counts as different.
bool sameSum(ExactSum a, const ExactSum& b)
{
    return a.subtract(b) && a.isZero();
}

bool StoredOpening::operator==(const StoredOpening& o) const
{
    return date == o.date && amount == o.amount && remark == o.remark;
}

QString StoredOpening::text() const
{
    return QStringList{date, QString::number(amount, 'g', 17), remark}.join(QLatin1Char('|'));
}

// The amount stays as typed, stray blanks included. The order of the seven fields must match
// entryFrom().
QStringList entryFields(const EntryValues& v)
{
    return {TextRules::dateText(v.date), v.direction, v.item, v.amount, v.member, v.flag, v.remark};
}

// The entry starts at index 1 after the letter A, and at 2 after M and its key. Missing fields
// become empty texts.
EntryValues entryFrom(const QStringList& f, int first)
{
    EntryValues v;
    v.date = TextRules::parseDate(f.value(first));
    v.direction = f.value(first + 1);
    v.item = f.value(first + 2);
    v.amount = f.value(first + 3);
    v.member = f.value(first + 4);
    v.flag = f.value(first + 5);
    v.remark = f.value(first + 6);
    return v;
}

QString intentLine(const Op& op)
{
    QStringList fields{QString(op.kind)};
    switch (op.kind.toLatin1()) {
    case 'A':
        fields << entryFields(op.entry);
        break;
    case 'M':
        fields << QString::number(op.key) << entryFields(op.entry);
        break;
    case 'X':
        fields << QString::number(op.key);
        break;
    case 'L':
        fields << QString::number(op.file) << QString::number(op.generation);
        break;
    case 'O':
        fields << TextRules::dateText(op.openingDate) << op.openingAmount << op.openingRemark;
        break;
    // A balance write, B, has no fields: its letter is the whole line.
    default:
        break;
    }
    return fields.join(QLatin1Char('\t'));
}

Life parseLog(const QByteArray& bytes)
{
    Life life;
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast(); // empty after a last line end, or a line the kill cut
    for (const QByteArray& raw : lines) {
        const QStringList f = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        const QString first = f.value(0);
        const QChar kind = first.isEmpty() ? QChar() : first.at(0);
        // Tested before the upper-case check, which E would pass too. A pending write stays
        // pending, since the failure does not tell whether it was stored.
        if (kind == QLatin1Char('E')) {
            life.failure = f.mid(1).join(QLatin1Char(' '));
            continue;
        }
        if (kind.isUpper()) {
            // Writes run one at a time, so a second intent before the end of the first makes the
            // log unusable from here on.
            if (life.pending) {
                life.fault = QStringLiteral("intent without an end: ") + QString::fromUtf8(raw);
                return life;
            }
            Op op;
            op.kind = kind;
            switch (kind.toLatin1()) {
            case 'A':
                op.entry = entryFrom(f, 1);
                break;
            case 'M':
                op.key = f.value(1).toLongLong();
                op.entry = entryFrom(f, 2);
                break;
            case 'X':
                op.key = f.value(1).toLongLong();
                break;
            case 'L':
                op.file = f.value(1).toInt();
                op.generation = f.value(2).toLongLong();
                break;
            case 'O':
                op.openingDate = TextRules::parseDate(f.value(1));
                op.openingAmount = f.value(2);
                op.openingRemark = f.value(3);
                break;
            default:
                break;
            }
            life.pending = op;
            continue;
        }
        // An empty line ends here too: its null letter matches no intent.
        if (!life.pending || life.pending->kind != kind.toUpper()) {
            life.fault = QStringLiteral("end without its intent: ") + QString::fromUtf8(raw);
            return life;
        }
        // The key of a new entry is known only after the insert, so it comes from the end line:
        // "a", tab, 57 sets 57.
        if (kind == QLatin1Char('a'))
            life.pending->key = f.value(1).toLongLong();
        life.done.push_back(*life.pending);
        life.pending.reset();
    }
    return life;
}

} // namespace Workload
