#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>

class Dataset;

// The query page's filter: the four texts (trimmed) and the two calendar days.
struct JournalFilter
{
    QString direction;
    QString item;
    QString member;
    QString remark;
    QDate start;
    QDate end;
};

// A statement with the values of its named parameters, and the condition of
// its where clause alone.
struct JournalStatement
{
    QString sql;
    QVariantMap parameters;
    QString condition;
};

// The filtered search over the journal and its total, free of widgets.
namespace JournalQuery {

// "全部" in the item and member fields leaves that column unrestricted.
inline const QString kAll = QStringLiteral("全部");

// The filter with every text trimmed of blanks and control characters at both ends.
JournalFilter trimmed(JournalFilter filter);

// Direction, item and member all empty: the query does not run at all (the
// remark and the dates play no part in this).
bool runsNothing(const JournalFilter& filter);

// select * from shouzhi with one condition per restricting field, every text
// bound as "%" + text + "%" (typed "%" and "_" keep their pattern meaning),
// and the inclusive date range bound as "yyyy-MM-dd" texts; oldest date first,
// in 编号 order within a date.
JournalStatement statement(const JournalFilter& filter);

// Replaces the journal dataset's rows by the filter's result: counted at once,
// its rows read in blocks as the grid reaches them. When the engine refuses the
// statement the dataset stays closed and LedgerError carries its text.
void run(Dataset& journal, const JournalFilter& filter);

// The exact sum of 金额 over every row of the filter's result, which the journal
// dataset shows, in the general number form; the current row is left on the
// last row. The engine sums the amounts; only when one of them is not a stored
// number, or the sum fails, the rows are walked in their order, so an amount the
// sum cannot hold exactly (or no number at all) stops it: the current row goes
// to that row and LedgerError names its 编号.
QString total(Dataset& journal, const JournalFilter& filter);

// "累计：" + total + "元"
QString totalCaption(const QString& total);

} // namespace JournalQuery
