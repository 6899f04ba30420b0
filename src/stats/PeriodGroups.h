#pragma once

#include <QString>
#include <QVariantMap>
#include <vector>

class ColumnStore;
class Ledger;

// The rows of a statistics layout by period and group (member, item, or
// both), read a few periods at a time. A kept table tells how many rows each
// period gives (the daily figures' counts, or the monthly cells counted), so
// the row count is known at once and any shown row maps to its period and its
// place within the period; a block is the layout's own statement over that
// run of periods.
class PeriodGroups final
{
public:
    // countsSql gives each period key (a text, newest first) with its rows, for
    // the parameters (:direction). blockSql is the layout's statement with the
    // extra conditions KEY>=:low and KEY<=:high on the period key and a tail
    // "limit :limit offset :skip". Throws LedgerError when a period key is not
    // a text (no range could pick it).
    PeriodGroups(Ledger& ledger, const QString& countsSql, const QVariantMap& parameters, QString blockSql);

    int rowCount() const { return m_rowCount; }
    // A ColumnStore::RowSource: reads the block that holds shown row `row`.
    void readBlockAt(ColumnStore& store, int row) const;

    // Rows read at a jump; a walk down doubles each block up to kLongestBlock.
    static constexpr int kBlock = 128;
    static constexpr int kLongestBlock = 65536;

private:
    // The period (its index, newest first) that holds shown row `row`.
    std::size_t periodOf(int row) const;

    Ledger& m_ledger;
    QString m_blockSql;
    QVariantMap m_parameters;
    std::vector<QString> m_periods; // newest first
    std::vector<int> m_firstRow;    // the first shown row of each period
    int m_rowCount = 0;
};
