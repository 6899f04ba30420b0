#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

class Ledger;

namespace Schema {

// The three tables with CHECK constraints that refuse what the columns cannot
// hold, and the indexes the program's statements need.
QString tablesDdl();
QString indexesDdl();

// The ledger's schema version, kept in PRAGMA user_version. Every earlier
// version of the program left it at 0, whatever tables it had made.
inline constexpr int kVersion = 6;

// The tables the program keeps beside the three of the journal: the kept balance
// totals (yue) with their triggers, the kept row count (hangshu) with its
// triggers, and the imported bill rows (daoru) with the imports they came in
// (daorupici), and the recycle bin of deleted entries (huishouzhan).
QString keptTotalsDdl();
QString keptCountDdl();
QString importedRowsDdl();
QString recycleBinDdl();
// The household's plans: the recurring entries (dingqi) with the occurrences
// already written or skipped (dingqijilu), and the monthly budgets (yusuan).
QString plansDdl();
// The kept monthly sums of the statistics (tongjihuizong), with the one-row state
// (tongjihuizongzhuangtai) its triggers mark stale; made stale, built at first use.
QString monthlySumsDdl();
// The kept sums and group counts per day and direction (tongjiri), with the
// one-row state (tongjirizhuangtai) its triggers mark stale; made stale, built at first use.
QString dailySumsDdl();

// The ledger's version (PRAGMA user_version). Throws LedgerError.
int version(Ledger& ledger);

// Brings the ledger to kVersion through the steps after its version, all in one
// transaction, so a file is never left half-migrated. A read-only file is left
// as it is (the program then works without what it lacks); a ledger of a newer
// version is refused with a message saying so. Throws LedgerError.
void migrate(Ledger& ledger);

struct Seed
{
    QString loginPassword; // stored in hash form
    QDate openingDate = QDate::currentDate();
    double openingAmount = 0;
    QString openingRemark;
};

// Makes a new keyed ledger with one row in userpwd and in chushijine. Refuses a
// path that exists already, so nothing is ever overwritten. Throws LedgerError.
void createLedger(const QString& path, const QByteArray& key, const Seed& seed);

} // namespace Schema
