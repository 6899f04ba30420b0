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

// The exact sums of the journal per month, direction, item and member, kept in
// table tongjihuizong so the statistics by month and year read a few cells instead
// of every entry. Like the kept balance totals (BalanceTotals): the program's own
// writes move the cells inside their transaction; any other write fires a
// trigger that marks the table stale, and the next statistics read builds it
// again from the journal.
class MonthlySums final : public KeptFigures
{
public:
    explicit MonthlySums(Ledger& ledger);
    ~MonthlySums();
    MonthlySums(const MonthlySums&) = delete;
    MonthlySums& operator=(const MonthlySums&) = delete;

    // True when the kept cells match the journal: current already, or built
    // again now in one transaction. False when the ledger has no such table, the
    // file is read-only or busy, or an amount cannot be summed exactly (then it
    // is not tried again until the journal changes); the statistics then sum the
    // journal itself.
    bool ensureCurrent();

    // The statement that builds the cells of one direction and item (bound as
    // :direction and :item, null matching null) from the journal.
    static QString rebuildStatement();

    // The journal writer's calls, all inside its write's transaction: the state
    // read once, each row before and after it is written (0 and a new 编号 for
    // an insert), and the table marked current at the end, only when it was
    // current before and every row could be taken exactly.
    void beginWrites() override;
    void beforeWrite(qint64 key) override;
    void afterWrite(qint64 key) override;
    // Every entry was deleted: no cell is left.
    void cleared() override;
    void endWrites() override;

private:
    struct Row;

    // Builds every cell from the journal, one direction and item at a time.
    void rebuild();
    Row readRow(qint64 key);
    bool move(const Row& row, int sign);

    Ledger& m_ledger;
    KeptTable m_table;
    bool m_active = false;
    std::unique_ptr<Row> m_before;
    // Prepared once for the many rows of a batch.
    std::unique_ptr<Statement> m_readRow, m_readCell, m_removeCell, m_writeCell;
};
