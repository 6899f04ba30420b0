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

// Adds the indexes to a ledger made elsewhere, all of them or none; a read-only
// file is left alone.
void ensureIndexes(Ledger& ledger);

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
