/*
 * Works out which occurrences of the recurring rules still await a decision, and turns the user's
 * decisions into journal entries. find() cuts a rule's schedule to its unhandled dates, keeps the
 * latest of them and drops those with a row in dingqijilu. A Due comes back to write() inside a
 * Choice; write() checks the chosen ones first, then adds the entries and a dingqijilu row for
 * every choice, skipped ones included. Those rows are what the next find() reads, so both
 * functions must identify an occurrence alike: by rule id and the date as TextRules::dateText
 * gives it.
 */
#include "DueEntries.h"

#include "JournalWriter.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "RecurringRules.h"
#include "TextRules.h"

#include <algorithm>
#include <QSet>

namespace {

QString withInstalment(const QString& remark, int index, int count)
{
    if (count <= 0)
        return remark;
    // Remark "房租" with index 3 of 12 becomes "房租 第 3/12 期"; an empty remark gives the part alone,
    // without a leading space.
    const QString part = QStringLiteral("第 %1/%2 期").arg(index).arg(count);
    return remark.isEmpty() ? part : remark + QLatin1Char(' ') + part;
}

// "第 2 行（2026-03-05 支 房租）": the row of the window, as the user sees it.
QString rowName(const DueEntries::Due& due, int position)
{
    // The texts go in through one arg() call, so a "%3" typed into an item is not taken for a
    // placeholder.
    return QStringLiteral("第 %1 行（%2 %3 %4）")
        .arg(position + 1)
        .arg(TextRules::dateText(due.values.date), due.values.direction, due.values.item);
}

} // namespace

namespace DueEntries {

Found find(Ledger& ledger, const QDate& today)
{
    Found found;
    // The records of one rule in a date range, and (only when the window is
    // capped) the count of those before it: two ranges of the primary key.
    Statement recorded(
        ledger, QStringLiteral("SELECT 日期 FROM dingqijilu WHERE 规则 = ? AND 日期 >= ? AND 日期 <= ?"));
    Statement recordedEarlier(
        ledger, QStringLiteral("SELECT count(*) FROM dingqijilu WHERE 规则 = ? AND 日期 >= ? AND 日期 < ?"));
    for (const RecurringRule& rule : RecurringRules::list(ledger)) {
        const Schedule& schedule = rule.schedule;
        QDate from = schedule.start;
        // Start 2026-01-10 handled up to 2026-03-10 continues from 2026-03-11; a handled date
        // before the start changes nothing.
        if (rule.handledUpTo.isValid() && rule.handledUpTo >= from)
            from = rule.handledUpTo.addDays(1);
        if (!from.isValid() || from > today)
            continue;
        const qint64 total = Recurrence::countBetween(schedule, from, today);
        if (total == 0)
            continue;
        // The window of the latest kMostPerRule occurrences; what lies before it is only counted.
        const qint64 before = std::max<qint64>(0, total - kMostPerRule);
        QVector<Occurrence> window;
        if (before == 0) {
            window = Recurrence::between(schedule, from, today);
        } else {
            // Walk back from today in growing steps until the window holds enough.
            QDate windowStart = today;
            qint64 days = 32;
            // With more than kMostPerRule occurrences since `from`, this ends at `from` at the
            // latest. A monthly rule looks back 32, 64, 128, 256, 512, then 1024 days, where about
            // 33 occurrences are found and the surplus is cut off below.
            while (Recurrence::countBetween(schedule, windowStart, today) < kMostPerRule &&
                   windowStart > from) {
                windowStart = std::max(from, today.addDays(-days));
                days *= 2;
            }
            window = Recurrence::between(schedule, windowStart, today);
            if (window.size() > kMostPerRule)
                window = window.mid(window.size() - kMostPerRule);
        }
        if (window.isEmpty())
            continue;
        const QString windowFrom = TextRules::dateText(window.first().date);
        // The statements are prepared once and serve every rule, so each is reset before new
        // values are bound.
        recorded.reset();
        recorded.bind(1, rule.id);
        recorded.bind(2, windowFrom);
        recorded.bind(3, TextRules::dateText(today));
        QSet<QString> done;
        while (recorded.step())
            done.insert(recorded.columnText(0));
        if (before > 0) {
            recordedEarlier.reset();
            recordedEarlier.bind(1, rule.id);
            recordedEarlier.bind(2, TextRules::dateText(from));
            recordedEarlier.bind(3, windowFrom);
            const qint64 recordedBefore = recordedEarlier.step() ? recordedEarlier.columnInt(0) : 0;
            // With 30 occurrences, 6 lie before the window; if 2 of those are recorded, 4 are
            // reported as not offered. The floor of 0 holds when there are more records than
            // scheduled dates.
            found.notOffered += std::max<qint64>(0, before - recordedBefore);
        }
        for (const Occurrence& occurrence : window) {
            if (done.contains(TextRules::dateText(occurrence.date)))
                continue;
            Due due;
            due.rule = rule.id;
            due.index = occurrence.index;
            due.count = schedule.count;
            // Filled by position: the order must follow the fields of EntryValues.
            due.values = {occurrence.date,
                          rule.direction,
                          rule.item,
                          rule.amount,
                          rule.member,
                          rule.flag,
                          withInstalment(rule.remark, occurrence.index, schedule.count)};
            found.due.append(due);
        }
    }
    // Stable, so entries of one date stay in the order of the rule list.
    std::stable_sort(found.due.begin(), found.due.end(),
                     [](const Due& a, const Due& b) { return a.values.date < b.values.date; });
    return found;
}

bool itemListed(const EntryValues& values, const ItemLists& lists)
{
    const QString direction = TextRules::trimmed(values.direction);
    // Any direction other than "收" is looked up among the expenses.
    const QStringList& list = direction == QStringLiteral("收") ? lists.income : lists.expense;
    const QString item = TextRules::trimmed(values.item);
    return std::any_of(list.begin(), list.end(),
                       [&](const QString& entry) { return TextRules::trimmed(entry) == item; });
}

QVector<qint64> write(JournalWriter& writer, const QVector<Choice>& choices, const ItemLists& lists)
{
    // Checked before the batch starts, and for chosen entries only: a skipped occurrence may have
    // an item that is no longer listed.
    for (int position = 0; position < choices.size(); ++position) {
        const Choice& choice = choices.at(position);
        if (!choice.write)
            continue;
        if (!itemListed(choice.due.values, lists))
            throw LedgerError(
                QStringLiteral("项目“%1”已不在收支项目中（%2），没有记账。"
                               "请先在“收支项目维护”中添加它，或不勾选这一条。")
                    .arg(TextRules::trimmed(choice.due.values.item), rowName(choice.due, position)));
        if (!TextRules::isAmountText(TextRules::trimmed(choice.due.values.amount)))
            throw LedgerError(QStringLiteral("%1 的金额“%2”不是有效的金额，没有记账。")
                                  .arg(rowName(choice.due, position), choice.due.values.amount));
    }
    QVector<qint64> keys;
    writer.addMany(JournalWriter::Rules::Strict, [&](JournalWriter::Batch& batch) {
        Ledger& ledger = batch.ledger();
        Statement seen(ledger, QStringLiteral("SELECT 1 FROM dingqijilu WHERE 规则 = ? AND 日期 = ?"));
        Statement record(
            ledger, QStringLiteral("INSERT INTO dingqijilu (规则, 日期, 结果, 编号) VALUES (?, ?, ?, ?)"));
        for (int position = 0; position < choices.size(); ++position) {
            const Choice& choice = choices.at(position);
            const QString date = TextRules::dateText(choice.due.values.date);
            // Looked up on the batch's own connection, so an occurrence that stands twice in
            // `choices` is also refused: the second finds the row inserted for the first.
            seen.reset();
            seen.bind(1, choice.due.rule);
            seen.bind(2, date);
            if (seen.step())
                throw LedgerError(QStringLiteral("%1 这一条定期收支已经处理过，没有再次记账。")
                                      .arg(rowName(choice.due, position)));
            // Stays null for a skipped occurrence. The entry is added before its record because
            // the record carries the entry's key.
            QVariant key;
            if (choice.write) {
                const qint64 added = batch.add(choice.due.values);
                keys << added;
                key = added;
            }
            record.reset();
            record.bind(1, choice.due.rule);
            record.bind(2, date);
            record.bind(3, choice.write ? QStringLiteral("记账") : QStringLiteral("跳过"));
            record.bind(4, key);
            record.step();
        }
        return true;
    });
    // In the order of `choices` but without the skipped ones, so positions in the two lists need
    // not match.
    return keys;
}

} // namespace DueEntries
