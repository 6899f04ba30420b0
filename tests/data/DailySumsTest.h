/*
 * Declares the slots Qt Test runs for the kept daily sums; a slot ending in _data supplies the
 * rows for its namesake.
 */
#pragma once

#include <QObject>

class DailySumsTest : public QObject
{
    Q_OBJECT
private slots:
    void everyWriteKeepsTheDaysAsTheJournalGroupsThem_data();
    void everyWriteKeepsTheDaysAsTheJournalGroupsThem();
    void anotherProgramsWriteMarksThemStale_data();
    void anotherProgramsWriteMarksThemStale();
    void anAmountNoSumHoldsLeavesThemToTheJournal();
    void aReadOnlyFileIsLeftAsItIs();
    void aBuildSortsNothing();
};
