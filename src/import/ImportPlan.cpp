/*
 * Turns the rows of a bill into preview rows, judges them against the ledger, and keeps the user's
 * choices and the totals of the checked rows. The order is addRow for each bill row, then
 * judgeNext until all are judged, then the choices, then markImported for what was written; build
 * does the first two in one call. judgeNext drops the rules and caches that addRow works with, so
 * adding has to be finished before it starts. Each change of a row's check goes through check,
 * which keeps the running counts and sums in step with the rows.
 */
#include "ImportPlan.h"

#include "ExactSum.h"
#include "ImportedRows.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "LedgerNames.h"
#include "ListFiles.h"
#include "TextRules.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

const QString& kIncome = LedgerNames::kIncome;
const QString& kExpense = LedgerNames::kExpense;
// What the entry page's hidden 是否必须 selector gives.
const QString kFlag = QStringLiteral("是");
// Amount texts whose numbers are kept while rows are added; bills repeat far fewer.
constexpr int kKnownAmounts = 1 << 18;

// Placeholder texts count as empty, so that they do not end up in a remark.
bool saysNothing(const QString& text)
{
    return text.isEmpty() || text == QLatin1String("/") || text == QLatin1String("-") ||
           text == QStringLiteral("无");
}

// length counts UTF-16 units and includes the ellipsis: 12 units cut to 10 keep 9 and "…". If the
// ninth is the first half of a surrogate pair it goes too, so no character is split. length must
// be at least 2, as the unit before the cut is read.
QString cut(const QString& text, int length)
{
    if (text.size() <= length)
        return text;
    qsizetype keep = length - 1;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QStringLiteral("…");
}

// A row the reader passed whose values the ledger would still refuse: the
// entry rules decide, with stand-ins for the item and member still to come.
QString unstorable(const BillRow& bill, const QString& fileName)
{
    EntryValues probe;
    probe.date = bill.date;
    probe.direction = bill.direction;
    probe.amount = bill.amount;
    probe.item = probe.member = QStringLiteral("-");
    try {
        EntryStore::checkStorable(EntryStore::trimmed(probe));
    } catch (const LedgerError& e) {
        return QStringLiteral("文件“%1”第 %2 行：%3").arg(fileName).arg(bill.line).arg(e.text());
    }
    return {};
}

// Holds one read transaction over all the lookups of a preview: statements on
// their own would each take the file lock and check the first page again.
class ReadTogether final
{
public:
    explicit ReadTogether(Ledger& ledger) : m_ledger(ledger)
    {
        // A savepoint opens a transaction when none is running and nests inside one that is, which
        // a plain BEGIN would refuse.
        m_ledger.exec(QStringLiteral("SAVEPOINT import_preview"));
    }
    ~ReadTogether()
    {
        // Destructors must not throw: an error leaving here would end the program.
        try {
            m_ledger.exec(QStringLiteral("RELEASE import_preview"));
        } catch (const LedgerError&) {
            // Only reads happened: nothing is lost when the release fails.
        }
    }
    ReadTogether(const ReadTogether&) = delete;
    ReadTogether& operator=(const ReadTogether&) = delete;

private:
    Ledger& m_ledger;
};

} // namespace

ImportPlan::Lists ImportPlan::Lists::read(const QString& programDir)
{
    // Blank lines of a list are no choice anyone means.
    const auto entries = [&programDir](const QString& relative) {
        QStringList list = ListFiles::readEntries(ListFiles::listPath(programDir, relative));
        list.removeIf([](const QString& entry) { return TextRules::trimmed(entry).isEmpty(); });
        return list;
    };
    Lists lists;
    lists.expenseItems = entries(ListFiles::kExpenseItems);
    lists.incomeItems = entries(ListFiles::kIncomeItems);
    lists.members = entries(ListFiles::kMembers);
    return lists;
}

const QStringList& ImportPlan::Lists::itemsFor(const QString& direction) const
{
    // The result is a reference, so an unknown or empty direction needs a list that outlives the
    // call.
    static const QStringList none;
    if (direction == kIncome)
        return incomeItems;
    if (direction == kExpense)
        return expenseItems;
    return none;
}

ImportPlan::ImportPlan(const Bill& bill, const Lists& lists, const QString& member, const ImportRules& rules)
    : m_sourceKey(bill.sourceKey()), m_lists(lists), m_fileName(QFileInfo(bill.path).fileName()),
      m_generic(bill.source == Bill::Source::Csv), m_member(member), m_rules(rules)
{
}

// Direction and rule texts are filled in before the item is chosen, because ruleItem reads both
// from the row. An item named by the bill wins if the list for the row's direction has it;
// otherwise the rules decide. Whether the row starts checked is left to judgeNext.
void ImportPlan::addRow(const BillRow& r)
{
    PreviewRow row;
    row.transactionId = r.transactionId;
    row.line = r.line;
    row.ruleTexts = {r.counterparty, r.goods, r.category};
    // A generic CSV says what a row is only in its item and remark columns.
    if (m_generic)
        row.ruleTexts << r.item << r.remark;
    row.entry.date = r.date;
    row.entry.direction = r.direction;
    row.entry.amount = r.amount;
    row.amountValue = amountValue(r.amount);
    row.entry.flag = kFlag;
    row.entry.remark = m_texts.shared(remarkFor(r));
    const QString billMember = TextRules::trimmed(r.member);
    // A member that the list does not have falls back to the one chosen for the whole bill. The
    // flag makes setMember pass over rows whose member came from the bill.
    row.memberFromBill = !billMember.isEmpty() && m_lists.members.contains(billMember);
    row.entry.member = row.memberFromBill ? m_texts.shared(billMember) : m_member;

    const QStringList& items = m_lists.itemsFor(r.direction);
    const QString billItem = TextRules::trimmed(r.item);
    if (!billItem.isEmpty() && items.contains(billItem))
        row.entry.item = m_texts.shared(billItem);
    else if (!items.isEmpty())
        row.entry.item = ruleItem(row, m_rules);

    // A row the reader refused keeps the reader's reason. One without a direction is not probed:
    // it stays in the preview, but canPickItem keeps it from getting an item or a check.
    const QString fault =
        r.refusal.isEmpty() && !r.direction.isEmpty() ? unstorable(r, m_fileName) : QString();
    // Refusal is tested first, so a row that is both refused and excluded ends as Refused and
    // shows its reason in place of the remark.
    if (!r.refusal.isEmpty() || !fault.isEmpty()) {
        row.state = PreviewRow::State::Refused;
        row.note = r.refusal.isEmpty() ? fault : r.refusal;
        row.entry.remark = row.note;
    } else if (r.excluded) {
        row.state = PreviewRow::State::Excluded;
        row.note = r.excludedReason.isEmpty() ? QStringLiteral("不计收支") : r.excludedReason;
    }
    m_rows.append(std::move(row));
}

double ImportPlan::amountValue(const QString& amount)
{
    const auto known = m_amountValues.constFind(amount);
    if (known != m_amountValues.cend())
        return *known;
    double value = 0; // an amount the reader refused is never compared
    try {
        value = EntryStore::amountValue(amount);
    } catch (const LedgerError&) {
    }
    // Once 262144 different amounts are held, further ones are still converted but no longer kept,
    // which bounds the memory.
    if (m_amountValues.size() < kKnownAmounts)
        m_amountValues.insert(amount, value);
    return value;
}

// Judges the next count rows after m_judged, so a large preview can be done in batches; a count of
// 0 or less judges none. With 10 rows, 8 of them judged and a count of 5, end is 10. The sum is
// taken in 64 bits because m_judged plus a large count could overflow an int.
void ImportPlan::judgeNext(Ledger& ledger, int count)
{
    if (m_judged == 0) {
        // Adding is over: what only the rows' making needed goes.
        m_texts = SharedTexts();
        m_rules = ImportRules();
        m_amountValues = QHash<QString, double>();
    }
    const int end = int(qMin<qint64>(size(), qint64(m_judged) + qMax(count, 0)));
    if (end == m_judged)
        return;
    // The ids of the whole batch go into one lookup. Refused rows are left out, since their state
    // cannot change here.
    QStringList ids;
    ids.reserve(end - m_judged);
    for (int i = m_judged; i < end; ++i) {
        const PreviewRow& r = m_rows.at(i);
        if (r.state != PreviewRow::State::Refused && !r.transactionId.isEmpty())
            ids.append(r.transactionId);
    }
    const ReadTogether together(ledger);
    const QSet<QString> recorded = ImportedRows::recorded(ledger, m_sourceKey, ids);
    SameEntryFinder sameEntries(ledger);
    for (int i = m_judged; i < end; ++i) {
        PreviewRow& row = m_rows[i];
        if (row.state == PreviewRow::State::Refused)
            continue;
        // Already imported outranks excluded: an excluded row whose id is recorded becomes
        // Imported. An excluded row that is not recorded keeps its state and reason and is not
        // compared with the ledger's entries.
        if (!row.transactionId.isEmpty() && recorded.contains(row.transactionId)) {
            row.state = PreviewRow::State::Imported;
            row.note.clear();
        } else if (row.state != PreviewRow::State::Excluded) {
            countSameEntries(row, sameEntries.count(row.entry.date, row.entry.direction, row.amountValue));
        }
        // Only new rows that have an item start checked; possible duplicates and excluded rows
        // wait for the user. Judging a row again sets its check afresh and overrides an earlier
        // choice.
        check(row, row.state == PreviewRow::State::New && !row.entry.item.isEmpty());
    }
    m_judged = end;
}

// same is the whole number of look-alikes, not an increase. The check is left alone, because
// judgeNext and markImported treat it differently.
void ImportPlan::countSameEntries(PreviewRow& row, int same)
{
    row.sameEntries = same;
    if (same > 0) {
        row.state = PreviewRow::State::PossibleDuplicate;
        row.note = QStringLiteral("账上已有 %1 条同日期、同方向、同金额的记录").arg(same);
    } else {
        row.state = PreviewRow::State::New;
        row.note.clear();
    }
}

ImportPlan ImportPlan::build(const Bill& bill, const Lists& lists, const QString& member,
                             const ImportRules& rules, Ledger& ledger)
{
    ImportPlan plan(bill, lists, member, rules);
    plan.m_rows.reserve(bill.rows.size());
    for (const BillRow& r : bill.rows)
        plan.addRow(r);
    plan.judgeNext(ledger, plan.size());
    return plan;
}

bool ImportPlan::isCheckable(int index) const
{
    const PreviewRow& r = m_rows.at(index);
    return canPickItem(index) && !r.entry.item.isEmpty();
}

// True only when the check really changed, and only then does the row count as picked by the user.
// Checking needs an item and a row that can still be imported; unchecking is open to any row.
bool ImportPlan::setChecked(int index, bool checked)
{
    PreviewRow& r = m_rows[index];
    if (r.checked == checked || (checked && !isCheckable(index)))
        return false;
    check(r, checked);
    r.checkPicked = true;
    return true;
}

// Excluded rows and possible duplicates pass, so the user can still give them an item and import
// them.
bool ImportPlan::canPickItem(int index) const
{
    const PreviewRow& r = m_rows.at(index);
    return r.state != PreviewRow::State::Refused && r.state != PreviewRow::State::Imported &&
           !r.entry.direction.isEmpty();
}

QStringList ImportPlan::itemsFor(int index) const
{
    return m_lists.itemsFor(m_rows.at(index).entry.direction);
}

// From here on applyRules leaves this row alone, even if the item picked is the one it already
// had.
bool ImportPlan::setItem(int index, const QString& item)
{
    if (!canPickItem(index))
        return false;
    PreviewRow& r = m_rows[index];
    r.itemPicked = true;
    changeItem(r, item);
    return true;
}

// A new row is checked at the moment it gets its first item. Swapping one item for another leaves
// the check as it is, so a row the user unchecked stays unchecked. Taking the item away unchecks
// the row, since a checked row must have one.
void ImportPlan::changeItem(PreviewRow& row, const QString& item)
{
    const bool hadItem = !row.entry.item.isEmpty();
    row.entry.item = item;
    if (item.isEmpty())
        check(row, false);
    else if (!hadItem && row.state == PreviewRow::State::New)
        check(row, true);
}

void ImportPlan::setMember(const QString& member)
{
    for (PreviewRow& r : m_rows)
        if (!r.memberFromBill)
            r.entry.member = member;
}

QString ImportPlan::ruleItem(const PreviewRow& row, const ImportRules& rules) const
{
    return rules.itemFor(row.entry.direction, row.ruleTexts, m_lists.itemsFor(row.entry.direction));
}

// Rows whose item the user picked are passed over. For the others, rules that yield no item clear
// the old one and with it the check.
void ImportPlan::applyRules(const ImportRules& rules)
{
    for (int i = 0; i < size(); ++i) {
        PreviewRow& r = m_rows[i];
        if (!r.itemPicked && canPickItem(i))
            changeItem(r, ruleItem(r, rules));
    }
}

void ImportPlan::keepChoicesOf(const ImportPlan& earlier)
{
    // Only rows the user touched carry anything; the same bill read again has
    // its rows in the same places, so a row is looked for there first.
    QHash<QString, int> index;
    for (int j = 0; j < earlier.size(); ++j) {
        const PreviewRow& old = earlier.m_rows.at(j);
        // Without a transaction id there is nothing to find the row by in the new plan, so its
        // choices are dropped.
        if ((!old.itemPicked && !old.checkPicked) || old.transactionId.isEmpty())
            continue;
        int i = j < size() && m_rows.at(j).transactionId == old.transactionId ? j : -1;
        if (i < 0) {
            // Built only when a row is first missing from its old place. Filling it from the last
            // row to the first lets the earliest win when ids repeat: if rows 3 and 7 share an id,
            // the entry ends as 3.
            if (index.isEmpty()) {
                index.reserve(size());
                for (int k = size() - 1; k >= 0; --k)
                    index.insert(m_rows.at(k).transactionId, k);
            }
            i = index.value(old.transactionId, -1);
            if (i < 0)
                continue;
        }
        // The item goes before the check, because setChecked refuses a row that has none. It is
        // carried over only if the list for the row's direction still offers it.
        if (old.itemPicked && itemsFor(i).contains(old.entry.item))
            setItem(i, old.entry.item);
        // A row that became a possible duplicate meanwhile starts unchecked.
        if (old.checkPicked && old.state == m_rows.at(i).state)
            setChecked(i, old.checked);
    }
}

namespace {

// Date, direction and amount (as the stored number): what makes entries look the same.
struct SameKey
{
    qint64 day;
    QString direction;
    double amount;
    bool operator==(const SameKey& o) const
    {
        return day == o.day && direction == o.direction && amount == o.amount;
    }
};

// Must hash the same fields that operator== compares; otherwise equal keys could have different
// hashes and markImported would miss look-alikes.
size_t qHash(const SameKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.day, key.direction, key.amount);
}

SameKey sameKey(const PreviewRow& row)
{
    return {row.entry.date.toJulianDay(), row.entry.direction, row.amountValue};
}

} // namespace

// Takes indexes of rows that are now in the ledger and brings the other rows up to date without
// asking the ledger again. If two imported rows share date, direction and amount with a new row
// that had no look-alikes, that row's count becomes 2 and it turns into an unchecked possible
// duplicate.
void ImportPlan::markImported(const QVector<int>& rows)
{
    QHash<SameKey, int> added;
    QSet<qint64> days;
    for (const int i : rows) {
        PreviewRow& row = m_rows[i];
        ++added[sameKey(row)];
        days.insert(row.entry.date.toJulianDay());
        row.state = PreviewRow::State::Imported;
        check(row, false);
        row.note.clear();
    }
    if (added.isEmpty())
        return;
    for (PreviewRow& row : m_rows) {
        // The rows just marked are Imported by now and so are not counted against themselves. The
        // day test spares most bills' remaining rows the building and hashing of a full key.
        if ((row.state != PreviewRow::State::New && row.state != PreviewRow::State::PossibleDuplicate) ||
            !days.contains(row.entry.date.toJulianDay()))
            continue;
        const int more = added.value(sameKey(row));
        if (more == 0)
            continue;
        const PreviewRow::State before = row.state;
        countSameEntries(row, row.sameEntries + more);
        // Only a row that has just turned into a possible duplicate loses its check. One that
        // already was, say with its count going from 1 to 3, keeps the check the user gave it
        // knowingly.
        if (row.state != before)
            check(row, false);
    }
}

// Only resets: the ledger is not read until judgeNext runs again, starting from row 0. Until then
// the checks stay as they were.
void ImportPlan::judgeAgain()
{
    for (PreviewRow& row : m_rows) {
        if (row.state == PreviewRow::State::Imported || row.state == PreviewRow::State::PossibleDuplicate) {
            row.state = PreviewRow::State::New;
            row.note.clear();
            row.sameEntries = 0;
        }
    }
    m_judged = 0;
}

// Goes through setChecked, so the rows it changes count as the user's choice and keepChoicesOf can
// carry them over. Possible duplicates are not checked here, and checks they already have stay.
void ImportPlan::checkNew()
{
    for (int i = 0; i < size(); ++i)
        if (m_rows.at(i).state == PreviewRow::State::New && isCheckable(i))
            setChecked(i, true);
}

void ImportPlan::uncheckAll()
{
    for (int i = 0; i < size(); ++i)
        setChecked(i, false);
}

int ImportPlan::checkedCount() const
{
    int count = 0;
    for (const PreviewRow& r : m_rows)
        count += r.checked ? 1 : 0;
    return count;
}

int ImportPlan::countOf(PreviewRow::State state) const
{
    int count = 0;
    for (const PreviewRow& r : m_rows)
        count += r.state == state ? 1 : 0;
    return count;
}

// The early return keeps a row from being counted twice. Checking an expense of 12.50 adds 1 to
// expenseCount and 12.50 to m_expenseSum; unchecking takes both away again. This works only while
// a row's direction and amount stay as addRow set them.
void ImportPlan::check(PreviewRow& row, bool checked)
{
    if (row.checked == checked)
        return;
    row.checked = checked;
    const bool income = row.entry.direction == kIncome;
    if (!income && row.entry.direction != kExpense)
        return;
    (income ? m_totals.incomeCount : m_totals.expenseCount) += checked ? 1 : -1;
    ExactSum amount;
    if (!amount.addDecimal(row.entry.amount)) {
        // Once a sum could not be kept, the running sums stay out of use and totals adds up the
        // checked rows itself.
        m_sumsHeld = false;
        return;
    }
    ExactSum& sum = income ? m_incomeSum : m_expenseSum;
    if (!(checked ? sum.add(amount) : sum.subtract(amount)))
        m_sumsHeld = false;
}

ImportPlan::Totals ImportPlan::totals() const
{
    // Kept as the checks change, so a check in a bill of a million rows costs no more than in one of ten.
    if (m_sumsHeld) {
        Totals totals = m_totals;
        totals.incomeSum = m_incomeSum.text();
        totals.expenseSum = m_expenseSum.text();
        return totals;
    }
    Totals totals;
    ExactSum income, expense;
    bool incomeHeld = true, expenseHeld = true;
    for (const PreviewRow& r : m_rows) {
        if (!r.checked)
            continue;
        if (r.entry.direction == kIncome) {
            ++totals.incomeCount;
            // addDecimal stands first so that it runs for each row, while an earlier failure still
            // sticks. Income and expense fail separately, so one that cannot be held does not hide
            // the other.
            incomeHeld = income.addDecimal(r.entry.amount) && incomeHeld;
        } else if (r.entry.direction == kExpense) {
            ++totals.expenseCount;
            expenseHeld = expense.addDecimal(r.entry.amount) && expenseHeld;
        }
    }
    totals.incomeSum = incomeHeld ? income.text() : ExactSum::cannotHoldText();
    totals.expenseSum = expenseHeld ? expense.text() : ExactSum::cannotHoldText();
    return totals;
}

QString ImportPlan::stateText(PreviewRow::State state)
{
    switch (state) {
    case PreviewRow::State::New:
        return QStringLiteral("新");
    case PreviewRow::State::PossibleDuplicate:
        return QStringLiteral("可能重复");
    case PreviewRow::State::Excluded:
        return QStringLiteral("不计收支");
    case PreviewRow::State::Imported:
        return QStringLiteral("已导入");
    case PreviewRow::State::Refused:
        return QStringLiteral("无法读取");
    }
    return {};
}

QString ImportPlan::totalsText(const Totals& totals)
{
    return QStringLiteral("收入 %1 笔，合计 %2 元；支出 %3 笔，合计 %4 元")
        .arg(totals.incomeCount)
        .arg(totals.incomeSum)
        .arg(totals.expenseCount)
        .arg(totals.expenseSum);
}

// Joins counterparty, goods and remark, leaving out what is already said: "星巴克" with "咖啡" gives
// "星巴克 咖啡", while "星巴克" with "星巴克咖啡" gives only the longer text.
QString ImportPlan::remarkFor(const BillRow& row)
{
    QStringList parts;
    const QString counterparty = row.counterparty.simplified();
    const QString goods = row.goods.simplified();
    if (!saysNothing(counterparty))
        parts.append(counterparty);
    if (!saysNothing(goods)) {
        // Tested first because parts is empty when the counterparty says nothing; the goods then
        // stand alone, and parts.first() below has an element to replace.
        if (parts.isEmpty())
            parts.append(goods);
        else if (goods.contains(counterparty))
            parts.first() = goods; // "星巴克" and "星巴克咖啡" say it once
        else if (!counterparty.contains(goods))
            parts.append(goods);
    }
    const QString remark = row.remark.simplified();
    if (!saysNothing(remark) && !parts.join(QLatin1Char(' ')).contains(remark))
        parts.append(remark);
    if (row.refunded.isEmpty())
        return cut(parts.join(QLatin1Char(' ')), kRemarkLength);
    // The refund is named whole; the rest gives way to it.
    const QString refund = QStringLiteral("（已退款 %1 元）").arg(row.refunded);
    // For a refund of 5.00 the note takes 12 units, so the rest is cut to kRemarkLength - 12 and
    // the whole stays within the limit.
    return cut(parts.join(QLatin1Char(' ')), kRemarkLength - int(refund.size())) + refund;
}
