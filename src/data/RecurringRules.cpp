/*
 * Stores the rules of recurring income and expense in table dingqi and reads them back. A rule on
 * its way in is checked, trimmed and then bound by one routine that serves both the insert and the
 * update, so their column order must stay the same. Optional parts of the schedule are written as
 * null and read back as the defaults used in memory. Changing or removing a rule also involves its
 * records in dingqijilu, within one write transaction.
 */
#include "RecurringRules.h"

#include "EntryStore.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "TextRules.h"

#include <sqlcipher/sqlite3.h>

namespace {

const char* periodCode(Schedule::Period period)
{
    switch (period) {
    case Schedule::Period::Month:
        return "月";
    case Schedule::Period::Week:
        return "周";
    case Schedule::Period::Year:
        return "年";
    }
    return "月";
}

// The reverse of periodCode(); any text other than the week and year codes reads as a month.
Schedule::Period periodOf(const QString& code)
{
    if (code == QStringLiteral("周"))
        return Schedule::Period::Week;
    if (code == QStringLiteral("年"))
        return Schedule::Period::Year;
    return Schedule::Period::Month;
}

RecurringRule trimmedRule(const RecurringRule& rule)
{
    // Borrows the journal's own trimming by passing the rule as an entry dated at its start. The
    // flag is not copied back, so it stays exactly as given and check() accepts no blanks around
    // it.
    const EntryValues values = EntryStore::trimmed(
        {rule.schedule.start, rule.direction, rule.item, rule.amount, rule.member, rule.flag, rule.remark});
    RecurringRule result = rule;
    result.direction = values.direction;
    result.item = values.item;
    result.amount = values.amount;
    result.member = values.member;
    result.remark = values.remark;
    return result;
}

bool sameSchedule(const Schedule& a, const Schedule& b)
{
    // The month counts for yearly rules only. For other periods it is stored as null and read back
    // as 1, so comparing it would report a change where the schedule has none.
    return a.period == b.period && a.interval == b.interval && a.day == b.day &&
           (a.period != Schedule::Period::Year || a.month == b.month) && a.start == b.start &&
           a.end == b.end && a.count == b.count;
}

// Fills parameters 1 to 13 in the column order of both the INSERT and the UPDATE; a change of
// order here must be made in both statements.
void bindRule(Statement& statement, const RecurringRule& rule)
{
    const Schedule& s = rule.schedule;
    statement.bind(1, rule.direction);
    statement.bind(2, rule.item);
    statement.bind(3, EntryStore::amountValue(rule.amount));
    statement.bind(4, rule.member);
    statement.bind(5, rule.flag);
    statement.bind(6, rule.remark);
    statement.bind(7, QString::fromUtf8(periodCode(s.period)));
    statement.bind(8, s.interval);
    statement.bind(9, s.day);
    // A month is stored for yearly rules only, and a missing end or count becomes null. list()
    // turns a null month back into 1 and a null count into 0, which means no limit.
    statement.bind(10, s.period == Schedule::Period::Year ? QVariant(s.month) : QVariant());
    statement.bind(11, TextRules::dateText(s.start));
    statement.bind(12, s.end.isValid() ? QVariant(TextRules::dateText(s.end)) : QVariant());
    statement.bind(13, s.count > 0 ? QVariant(s.count) : QVariant());
}

} // namespace

namespace RecurringRules {

QVector<RecurringRule> list(Ledger& ledger)
{
    Statement read(ledger,
                   QStringLiteral("SELECT 序号, 方向, 项目, 金额, 成员, 是否必须, 备注, 周期, 间隔, 日, 月, "
                                  "开始日期, 结束日期, 次数, 已处理至 FROM dingqi ORDER BY 序号"));
    QVector<RecurringRule> rules;
    while (read.step()) {
        RecurringRule rule;
        rule.id = read.columnInt(0);
        rule.direction = read.columnText(1);
        rule.item = read.columnText(2);
        // The column is read as a number, while the rule holds its amount as text, so it is
        // formatted again and may differ from what was typed.
        rule.amount = TextRules::withoutExponent(TextRules::formatNumber(read.columnDouble(3)));
        rule.member = read.columnText(4);
        rule.flag = read.columnText(5);
        rule.remark = read.columnText(6);
        rule.schedule.period = periodOf(read.columnText(7));
        rule.schedule.interval = int(read.columnInt(8));
        rule.schedule.day = int(read.columnInt(9));
        rule.schedule.month = read.columnType(10) == SQLITE_NULL ? 1 : int(read.columnInt(10));
        rule.schedule.start = TextRules::parseDate(read.columnText(11));
        rule.schedule.end = TextRules::parseDate(read.columnText(12));
        rule.schedule.count = read.columnType(13) == SQLITE_NULL ? 0 : int(read.columnInt(13));
        rule.handledUpTo = TextRules::parseDate(read.columnText(14));
        rules.append(rule);
    }
    return rules;
}

// Throws at the first rule broken and changes nothing. It tests a trimmed copy, so an item of
// blanks alone counts as empty; callers must trim again for what they write.
void check(const RecurringRule& raw)
{
    const RecurringRule rule = trimmedRule(raw);
    const Schedule& s = rule.schedule;
    if (rule.direction != QStringLiteral("收") && rule.direction != QStringLiteral("支"))
        throw LedgerError(QStringLiteral("方向必须是“收”或“支”"));
    if (rule.item.isEmpty())
        throw LedgerError(QStringLiteral("项目不能为空"));
    if (rule.member.isEmpty())
        throw LedgerError(QStringLiteral("成员不能为空"));
    if (rule.amount.isEmpty())
        throw LedgerError(QStringLiteral("金额不能为空"));
    // The value is dropped: the call matters here only if it throws on an amount it cannot take.
    // bindRule() makes the same conversion when writing.
    EntryStore::amountValue(rule.amount);
    if (rule.flag != QStringLiteral("是") && rule.flag != QStringLiteral("否"))
        throw LedgerError(QStringLiteral("是否必须只能是“是”或“否”"));
    if (s.interval < 1)
        throw LedgerError(QStringLiteral("间隔至少为 1"));
    // Day 31 is accepted for monthly and yearly rules even where a month is shorter, since
    // Recurrence moves it to the month's last day.
    const int lastDay = s.period == Schedule::Period::Week ? 7 : 31;
    if (s.day < 1 || s.day > lastDay)
        throw LedgerError(s.period == Schedule::Period::Week ? QStringLiteral("星期无效")
                                                             : QStringLiteral("日必须在 1 到 31 之间"));
    if (s.period == Schedule::Period::Year && (s.month < 1 || s.month > 12))
        throw LedgerError(QStringLiteral("月必须在 1 到 12 之间"));
    if (!s.start.isValid())
        throw LedgerError(QStringLiteral("开始日期无效"));
    // An end on the start day itself is allowed, and an invalid end means there is none.
    if (s.end.isValid() && s.end < s.start)
        throw LedgerError(QStringLiteral("结束日期不能早于开始日期"));
    if (s.count < 0)
        throw LedgerError(QStringLiteral("期数至少为 1"));
}

qint64 add(Ledger& ledger, const RecurringRule& raw)
{
    check(raw);
    const RecurringRule rule = trimmedRule(raw);
    Statement insert(
        ledger,
        QStringLiteral("INSERT INTO dingqi (方向, 项目, 金额, 成员, 是否必须, 备注, 周期, 间隔, 日, 月, "
                       "开始日期, 结束日期, 次数) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    bindRule(insert, rule);
    insert.step();
    // Read straight after the insert, since a later insert on the same connection would replace
    // the value.
    return ledger.lastInsertRowId();
}

void update(Ledger& ledger, const RecurringRule& raw)
{
    check(raw);
    const RecurringRule rule = trimmedRule(raw);
    ledger.inWriteTransaction([&] {
        // Read inside the transaction, so the schedule compared below is the one this write
        // replaces. `before` points into this vector, which must outlive it.
        const QVector<RecurringRule> stored = list(ledger);
        const RecurringRule* before = nullptr;
        for (const RecurringRule& candidate : stored) {
            if (candidate.id == rule.id)
                before = &candidate;
        }
        // Without this test the UPDATE would match no row and the edit would be lost without an
        // error.
        if (!before)
            throw LedgerError(QStringLiteral("要修改的定期收支已不存在"));
        Statement write(
            ledger, QStringLiteral("UPDATE dingqi SET 方向 = ?, 项目 = ?, 金额 = ?, 成员 = ?, 是否必须 = ?, "
                                   "备注 = ?, 周期 = ?, 间隔 = ?, 日 = ?, 月 = ?, 开始日期 = ?, "
                                   "结束日期 = ?, 次数 = ? WHERE 序号 = ?"));
        bindRule(write, rule);
        write.bind(14, rule.id);
        write.step();
        // An edit of the amount, item or remark alone leaves 已处理至 as it was.
        if (!sameSchedule(before->schedule, rule.schedule)) {
            // The latest record, or what was handled already when that is later.
            Statement handled(
                ledger, QStringLiteral("UPDATE dingqi SET 已处理至 = (SELECT max(d) FROM (SELECT max(日期) "
                                       "AS d FROM dingqijilu WHERE 规则 = ?1 UNION ALL SELECT 已处理至 "
                                       "FROM dingqi WHERE 序号 = ?1)) WHERE 序号 = ?1"));
            // ?1 stands in all three places, so one bind is enough. max() skips nulls: with no
            // records the old date stays, and with neither the column remains null. Records up to
            // 2024-05-05 and a handled date of 2024-03-31 give 2024-05-05.
            handled.bind(1, rule.id);
            handled.step();
        }
    });
}

void remove(Ledger& ledger, qint64 id)
{
    // One transaction for both deletes, so a failure cannot leave a rule stripped of its records.
    // An id that matches nothing deletes nothing and raises no error here.
    ledger.inWriteTransaction([&] {
        Statement records(ledger, QStringLiteral("DELETE FROM dingqijilu WHERE 规则 = ?"));
        records.bind(1, id);
        records.step();
        Statement rule(ledger, QStringLiteral("DELETE FROM dingqi WHERE 序号 = ?"));
        rule.bind(1, id);
        rule.step();
    });
}

} // namespace RecurringRules
