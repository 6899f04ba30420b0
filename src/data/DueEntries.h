#pragma once

#include "EntryStore.h"

#include <QDate>
#include <QStringList>
#include <QVector>

class JournalWriter;
class Ledger;

// The occurrences of the recurring rules that are due and not yet recorded, and
// the writing of those the user confirmed. No widgets.
namespace DueEntries {

// After a long absence only the latest this many occurrences of a rule are offered.
constexpr int kMostPerRule = 24;

struct Due
{
    qint64 rule = 0;
    int index = 0;      // the occurrence's place among the rule's, from 1
    int count = 0;      // the rule's instalments; 0 when it has no count
    EntryValues values; // dated on the occurrence; the remark ends in "第 3/12 期" for an instalment
};

struct Found
{
    QVector<Due> due;      // by date, then by rule
    qint64 notOffered = 0; // earlier occurrences left out by kMostPerRule
};

// Everything due up to `today`: on or after a rule's start, after its 已处理至,
// within its end, and not recorded in dingqijilu. Per rule one indexed query.
// Throws LedgerError.
Found find(Ledger& ledger, const QDate& today);

// The item lists an entry's item must be on.
struct ItemLists
{
    QStringList income;
    QStringList expense;
};

struct Choice
{
    Due due;
    bool write = true; // false: recorded as "跳过"
};

// Writes the chosen entries and records every occurrence ("记账" with the entry's
// 编号, or "跳过") in one transaction through the writer (Rules::Strict). Refuses
// all, naming it, for an entry whose item is not on its list, an amount outside
// the amount rule, or an occurrence recorded already. Returns the written
// entries' 编号. Throws LedgerError; nothing is written then.
QVector<qint64> write(JournalWriter& writer, const QVector<Choice>& choices, const ItemLists& lists);

// True when the item (trimmed) is on the direction's list.
bool itemListed(const EntryValues& values, const ItemLists& lists);

} // namespace DueEntries
