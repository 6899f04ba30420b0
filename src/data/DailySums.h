#pragma once

#include "ExactSum.h"
#include "KeptFigures.h"
#include "KeptTable.h"

#include <memory>
#include <optional>
#include <QString>
#include <QtGlobal>

class Ledger;
class Statement;

// The journal per day and direction, kept in table tongjiri so the statistics
// by day know their row counts at once and read the day sums without grouping
// every entry: the entries, those with an amount, their exact sum, and how many
// groups the day has by item, by member and by both. Like the kept monthly sums
// (MonthlySums): the program's own writes move the rows inside their
// transaction; any other write fires a trigger that marks the table stale, and
// the next read builds it again from the journal.
class DailySums final : public KeptFigures
{
public:
    explicit DailySums(Ledger& ledger);
    ~DailySums();
    DailySums(const DailySums&) = delete;
    DailySums& operator=(const DailySums&) = delete;

    // True when the kept rows match the journal: current already, or built
    // again now in one transaction. False when the ledger has no such table, the
    // file is read-only or busy, or an amount cannot be summed exactly (then it
    // is not tried again until the journal changes).
    bool ensureCurrent();

    // The statement that gives each day and direction's entries, those with an
    // amount and their exact sum, in the order of the index (方向, 日期, 金额).
    static QString rebuildStatement();

    // The journal writer's calls, all inside its write's transaction: the state
    // read once, each row before and after it is written (0 and a new 编号 for
    // an insert), and the table marked current at the end, only when it was
    // current before and every row could be taken exactly.
    void beginWrites() override;
    void beforeWrite(qint64 key) override;
    void afterWrite(qint64 key) override;
    // Every entry was deleted: no row is left.
    void cleared() override;
    void endWrites() override;

private:
    struct Row;

    // Builds every row from the journal in three walks over its indexes.
    void rebuild();
    // The row of this 编号 as the journal holds it now, with whether it is the
    // only entry of its day and direction with its item, member, and both.
    Row readRow(qint64 key);
    bool onlyOne(std::unique_ptr<Statement>& statement, const QString& sql, const Row& row,
                 std::initializer_list<int> parts);
    bool move(const Row& row, int sign);

    Ledger& m_ledger;
    KeptTable m_table;
    bool m_active = false;
    std::unique_ptr<Row> m_before;
    // Prepared once for the many rows of a batch.
    std::unique_ptr<Statement> m_readRow, m_sameItem, m_sameMember, m_sameGroup, m_readDay, m_removeDay,
        m_updateDay, m_insertDay;
};
