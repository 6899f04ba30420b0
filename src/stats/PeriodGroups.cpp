/*
 * Maps shown rows to periods and reads the rows block by block on demand. The constructor runs the
 * counting statement once and keeps each period's key and first row. From these, readBlockAt turns
 * a row range into a key range plus an offset, and passes the bound statement to the ColumnStore.
 */
#include "PeriodGroups.h"

#include "ColumnStore.h"
#include "Ledger.h"
#include "LedgerError.h"

#include <algorithm>
#include <climits>
#include <sqlcipher/sqlite3.h>

namespace {

void bindAll(Statement& statement, const QVariantMap& parameters)
{
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        statement.bind(it.key(), it.value());
}

} // namespace

PeriodGroups::PeriodGroups(Ledger& ledger, const QString& countsSql, const QVariantMap& parameters,
                           QString blockSql)
    : m_ledger(ledger), m_blockSql(std::move(blockSql)), m_parameters(parameters)
{
    Statement periods(ledger, countsSql);
    bindAll(periods, parameters);
    qint64 rows = 0;
    while (periods.step()) {
        if (periods.columnType(0) != SQLITE_TEXT)
            throw LedgerError(QStringLiteral("统计的时间不是文本"));
        const qint64 count = periods.columnInt(1);
        // Periods without rows are left out, so m_firstRow rises strictly, as the binary search in
        // periodOf needs.
        if (count <= 0)
            continue;
        m_periods.push_back(periods.columnText(0));
        m_firstRow.push_back(int(rows));
        rows += count;
        if (rows > INT_MAX)
            throw LedgerError(QStringLiteral("统计结果的行数超出范围"));
    }
    m_rowCount = int(rows);
}

std::size_t PeriodGroups::periodOf(int row) const
{
    // Finds the first period starting after the row, then steps back one. With first rows 0, 3 and
    // 8, row 4 stops at 8 (index 2) and gives period 1.
    const auto after = std::upper_bound(m_firstRow.cbegin(), m_firstRow.cend(), row);
    return std::size_t(std::max<std::ptrdiff_t>(0, after - m_firstRow.cbegin() - 1));
}

void PeriodGroups::readBlockAt(ColumnStore& store, int row) const
{
    if (m_periods.empty())
        throw LedgerError(QStringLiteral("数据集的第 %1 行未能读入").arg(row + 1));
    int runFirst = 0;
    int runEnd = 0;
    store.unheldRun(row, runFirst, runEnd);
    int first = 0;
    int end = 0;
    // Row 0 has no block before it to double, so it is not treated as walking down.
    if (row == runFirst && runFirst > 0) {
        // Walking down: each block twice the last.
        first = row;
        end =
            std::min(runEnd, first + std::clamp(2 * store.blockSizeBefore(runFirst), kBlock, kLongestBlock));
    } else if (row == runEnd - 1 && runEnd < m_rowCount) {
        // Walking up: the block that ends here.
        end = runEnd;
        first = std::max(runFirst, end - kBlock);
    } else {
        // A jump centres the block on the row, then moves its start back if the run ends early:
        // row 1000 in a run ending at 1010 gives 882 to 1010.
        first = std::max(runFirst, row - kBlock / 2);
        end = std::min(runEnd, first + kBlock);
        first = std::max(runFirst, end - kBlock);
    }
    const std::size_t newest = periodOf(first);
    const std::size_t oldest = periodOf(end - 1);
    Statement rows(m_ledger, m_blockSql);
    bindAll(rows, m_parameters);
    // Keys run newest first, so the block's last row gives the lower bound and its first row the
    // upper.
    rows.bind(QStringLiteral("low"), m_periods[oldest]);
    rows.bind(QStringLiteral("high"), m_periods[newest]);
    rows.bind(QStringLiteral("limit"), end - first);
    // The offset counts from the start of the newest period in the range: if that period begins at
    // row 3 and the block at row 4, one row is skipped.
    rows.bind(QStringLiteral("skip"), first - m_firstRow[newest]);
    store.addBlock(rows, first, end - first, false);
}
