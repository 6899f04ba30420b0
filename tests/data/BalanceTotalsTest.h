/*
 * Declares a Qt Test class whose private slots run as tests; otherWritersMarkTheTotalsStale_data
 * supplies the data rows for the slot it is named after.
 */
#pragma once

#include <QObject>

class BalanceTotalsTest final : public QObject
{
    Q_OBJECT
private slots:
    void ownWritesKeepTheTotalsCurrent();
    void randomWritesFromBothSidesMatchTheOnDemandSum();
    void otherWritersMarkTheTotalsStale_data();
    void otherWritersMarkTheTotalsStale();
    void aNewOpeningDateCountsAgain();
    void aFailedTotalsUpdateWritesNoEntry();
    void aLedgerFromBeforeGetsItsTotals();
    void aStoredAmountItCannotHoldFails();
};
