/*
 * Declares the Qt Test slots that run BalanceSummary on ledgers of their own; a slot ending in
 * _data fills the table for the slot of the same name without it, which then runs once for each
 * row.
 */
#pragma once

#include <QObject>

class BalanceSummaryTest final : public QObject
{
    Q_OBJECT
private slots:
    void computeSumsSinceTheOpeningDate_data();
    void computeSumsSinceTheOpeningDate();
    void computeStopsAtTheFirstMissingValue_data();
    void computeStopsAtTheFirstMissingValue();
    void computeUsesTheGivenDateAndTheStoredAmount();
    void computeLeavesTheStatisticsDatasetWithTheIncomeSum();
    void computeSumsARandomLedgerExactly();
    void computeSumsThroughTheCoveringIndex();
    void computeFailsOnAStoredAmountItCannotHold_data();
    void computeFailsOnAStoredAmountItCannotHold();
    void computeFailsOnAnOpeningAmountItCannotHold();
    void readOpeningFieldsStopsAtTheFirstNull_data();
    void readOpeningFieldsStopsAtTheFirstNull();
};
