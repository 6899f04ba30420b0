#pragma once

#include "Recurrence.h"

#include <QDate>
#include <QString>
#include <QVector>

class Ledger;

// A rule of recurring entries (table dingqi): the entry it writes and its schedule.
struct RecurringRule
{
    qint64 id = 0; // 序号; 0 for a rule not yet stored
    QString direction;
    QString item;
    QString amount; // as typed: the amount rule
    QString member;
    QString flag = QStringLiteral("是");
    QString remark;
    Schedule schedule;
    QDate handledUpTo; // no occurrence on or before it is offered; invalid for none
};

// The rules store on the ledger. No widgets.
namespace RecurringRules {

// Oldest first. Throws LedgerError.
QVector<RecurringRule> list(Ledger& ledger);

// Throws LedgerError with the reason in Chinese when the rule cannot be stored:
// an empty item or member, an amount outside the amount rule, an interval below
// 1, a day or month out of range, no start, an end before the start, a count of 0.
void check(const RecurringRule& rule);

// Stores a new rule and returns its 序号. Throws LedgerError; nothing is stored then.
qint64 add(Ledger& ledger, const RecurringRule& rule);
// Stores the rule under its 序号. When its schedule changed, 已处理至 becomes the
// latest occurrence already recorded, so the new schedule never offers a date
// before what was handled. Throws LedgerError ("要修改的定期收支已不存在").
void update(Ledger& ledger, const RecurringRule& rule);
// Deletes the rule and its records in one transaction. Throws LedgerError.
void remove(Ledger& ledger, qint64 id);

} // namespace RecurringRules
