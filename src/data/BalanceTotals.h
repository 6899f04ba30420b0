#pragma once

#include "ExactSum.h"
#include "KeptFigures.h"

#include <optional>
#include <QDate>
#include <QString>

class Ledger;

// The exact income and expense since the opening date, kept in table yue so the
// balance line needs no scan of the journal. The program's own writes to
// shouzhi update the totals inside their own transaction; any other write (an
// import batch, another program on the file, a tool) fires a trigger that marks
// them stale, and the next read sums the journal again and stores the result.
// Triggers see writes made while the program was closed as well, which a
// change counter of the running connection cannot.
class BalanceTotals final : public KeptFigures
{
public:
    // A direction's exact sum; none when it has no entry since the date.
    struct Sums
    {
        std::optional<ExactSum> expense;
        std::optional<ExactSum> income;
    };

    explicit BalanceTotals(Ledger& ledger);

    // The sums of entries dated on or after `from`: stored ones when they are
    // current and counted from that date, else summed (exact_sum over the
    // covering index) and stored. Throws LedgerError; a stored amount the sum
    // cannot hold gives the exact sum's own text naming its 编号.
    Sums read(const QDate& from);

    // The statement that sums one direction (:d) since a date (:a).
    static QString sumStatement();

    // The journal writer's calls, all inside its write's transaction: the stored
    // totals read once, each row before and after it is written (0 and a new
    // 编号 for an insert), and the totals moved by the differences stored at the
    // end. Totals that were stale, or a row they cannot take exactly, leave them
    // stale (the triggers have marked them so) for the next read to sum.
    void beginWrites() override;
    void beforeWrite(qint64 key) override;
    void afterWrite(qint64 key) override;
    // Every entry was deleted: both totals are zero.
    void cleared() override;
    void endWrites() override;

private:
    struct Row
    {
        bool exists = false;
        QString date;
        QString direction;
        ExactSum amount;
        bool readable = true; // the amount can be held exactly
    };
    struct Stored
    {
        bool valid = false;
        QString from;
        qint64 expenseCount = 0, incomeCount = 0;
        ExactSum expense, income;
    };

    bool hasTable();
    std::optional<Stored> readStored();
    Stored sumJournal(const QString& from);
    void store(const Stored& stored);
    Row readRow(qint64 key);

    Ledger& m_ledger;
    std::optional<bool> m_hasTable;
    Row m_before;
    std::optional<Stored> m_pending;
};
