/*
 * Declares the monthly sums tests as private slots, which Qt Test runs by itself, each _data slot
 * feeding its namesake.
 */
#pragma once

#include <QObject>

class MonthlySumsTest : public QObject
{
    Q_OBJECT
private slots:
    void everyWriteKeepsTheCellsAsABuildWould_data();
    void everyWriteKeepsTheCellsAsABuildWould();
    void anotherConnectionsWriteMarksThemStale_data();
    void anotherConnectionsWriteMarksThemStale();
    void anAmountNoSumHoldsLeavesThemToTheJournal();
    void aReadOnlyFileIsLeftAsItIs();
    void aBuildSortsOneItemAtATime();
};
