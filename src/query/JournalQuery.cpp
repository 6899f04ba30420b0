#include "JournalQuery.h"

#include "Dataset.h"
#include "ExactSum.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "Logging.h"
#include "TextRules.h"

#include <optional>
#include <QStringList>
#include <sqlcipher/sqlite3.h>

namespace JournalQuery {
namespace {

const QString kAmount = QStringLiteral("金额");
const QString kKey = QStringLiteral("编号");

// "饭" becomes "%饭%", a match anywhere in the column. An empty text becomes "%%", which matches
// every text, even an empty one, but not NULL.
QString containing(const QString& text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

int requireColumn(const Dataset& journal, const QString& name)
{
    const int column = journal.fieldIndex(name);
    if (column < 0)
        throw LedgerError(QStringLiteral("查询结果中没有“%1”列").arg(name));
    return column;
}

// Adds one stored amount; false when it is no number or the sum cannot hold it.
bool addAmount(ExactSum& sum, const QVariant& amount)
{
    // Integers go in as decimal text because a double holds whole numbers exactly only up to 2^53.
    // An invalid variant falls to the default and is refused.
    switch (amount.typeId()) {
    case QMetaType::Double:
        return sum.add(amount.toDouble());
    case QMetaType::LongLong:
        return sum.addDecimal(QString::number(amount.toLongLong()));
    case QMetaType::QString:
        return sum.addDecimal(TextRules::trimmed(amount.toString()));
    default:
        return false;
    }
}

} // namespace

JournalFilter trimmed(JournalFilter filter)
{
    filter.direction = TextRules::trimmed(filter.direction);
    filter.item = TextRules::trimmed(filter.item);
    filter.member = TextRules::trimmed(filter.member);
    filter.remark = TextRules::trimmed(filter.remark);
    return filter;
}

bool runsNothing(const JournalFilter& filter)
{
    // "全部" is not empty, so a filter with "全部" as item and member still runs and lists the whole
    // date range.
    return filter.direction.isEmpty() && filter.item.isEmpty() && filter.member.isEmpty();
}

JournalStatement statement(const JournalFilter& filter)
{
    QStringList conditions;
    QVariantMap parameters;
    const auto restrict = [&](const QString& column, const QString& name, const QString& text) {
        conditions << QStringLiteral("%1 like :%2").arg(column, name);
        parameters.insert(name, containing(text));
    };
    if (!filter.direction.isEmpty())
        restrict(QStringLiteral("方向"), QStringLiteral("direction"), filter.direction);
    // An item cleared to "" still restricts: it drops the entries with no item.
    if (filter.item != kAll)
        restrict(QStringLiteral("项目"), QStringLiteral("item"), filter.item);
    if (filter.member != kAll)
        restrict(QStringLiteral("成员"), QStringLiteral("member"), filter.member);
    if (!filter.remark.isEmpty())
        restrict(QStringLiteral("备注"), QStringLiteral("remark"), filter.remark);
    conditions << QStringLiteral("日期>=:start") << QStringLiteral("日期<=:end");
    parameters.insert(QStringLiteral("start"), TextRules::dateText(filter.start));
    parameters.insert(QStringLiteral("end"), TextRules::dateText(filter.end));
    const QString condition = conditions.join(QStringLiteral(" and "));
    // The date index hands the rows out in this order, so the order costs no sorting.
    return {QStringLiteral("select * from shouzhi where ") + condition +
                QStringLiteral(" order by 日期, 编号"),
            parameters, condition};
}

void run(Dataset& journal, const JournalFilter& filter)
{
    const JournalStatement query = statement(filter);
    journal.runSelection(query.sql, query.condition, query.parameters);
}

namespace {

// The engine's exact sum of the result's amounts, when every one is a stored
// number (a real or an integer, which the walk below adds alike); otherwise or
// when the sum fails, nothing.
std::optional<QString> engineTotal(Ledger& ledger, const JournalStatement& query)
{
    try {
        Statement sum(ledger, QStringLiteral("select exact_sum_text(金额), "
                                             "count(*) - count(case when typeof(金额) in ('real', 'integer') "
                                             "then 1 end) from shouzhi where ") +
                                  query.condition);
        for (auto it = query.parameters.cbegin(); it != query.parameters.cend(); ++it)
            sum.bind(it.key(), it.value());
        if (!sum.step() || sum.columnInt(1) != 0)
            return std::nullopt;
        ExactSum exact;
        // No rows give null, which is the sum 0.
        if (sum.columnType(0) != SQLITE_NULL && !exact.addDecimal(sum.columnText(0)))
            return std::nullopt;
        return exact.text();
    } catch (const LedgerError& error) {
        qCInfo(zbData).noquote() << "the query's total is added row by row:" << error.text();
        return std::nullopt;
    }
}

// Adds the rows' amounts in their order; the first that cannot be added stops it.
QString walkedTotal(Dataset& journal)
{
    const int amount = requireColumn(journal, kAmount);
    const int rows = journal.recordCount();
    ExactSum sum;
    for (int row = 0; row < rows; ++row) {
        if (!addAmount(sum, journal.value(row, amount))) {
            const int key = requireColumn(journal, kKey);
            journal.setCurrentRow(row);
            throw LedgerError(QStringLiteral("编号为 %1 的记录，金额“%2”无法累计")
                                  .arg(journal.displayText(row, key), journal.displayText(row, amount)));
        }
    }
    journal.setCurrentRow(rows - 1);
    return sum.text();
}

} // namespace

QString total(Dataset& journal, const JournalFilter& filter)
{
    const std::optional<QString> summed = engineTotal(journal.ledger(), statement(filter));
    if (!summed)
        return walkedTotal(journal);
    journal.setCurrentRow(journal.recordCount() - 1);
    return *summed;
}

QString totalCaption(const QString& total)
{
    return QStringLiteral("累计：") + total + QStringLiteral("元");
}

} // namespace JournalQuery
