/*
 * Declares the Qt Test class for the journal writer. The test runner calls its private slots in
 * turn, and a slot whose name ends in _data only supplies the rows for its namesake.
 */
#pragma once

#include <QObject>

class JournalWriterTest final : public QObject
{
    Q_OBJECT
private slots:
    void addManyStoresTrimmedValuesAtTheEnd();
    void addManyGivenUpLeavesTheJournalUnchanged_data();
    void addManyGivenUpLeavesTheJournalUnchanged();
    void addManyOnABusyFileFailsAtOnce();
    void failedCommitRollsTheBatchBack();
    void rulesDecideWhatIsRefused_data();
    void rulesDecideWhatIsRefused();
    void everyWriteMovesTheKeptTotals();
    void deletedEntriesGoIntoTheBin_data();
    void deletedEntriesGoIntoTheBin();
    void restoreBringsEntriesBack_data();
    void restoreBringsEntriesBack();
    void removeAllEmptiesTheBin();
    void aFailedDeleteLeavesJournalAndBinAsTheyWere_data();
    void aFailedDeleteLeavesJournalAndBinAsTheyWere();
    void aLedgerWithoutTheBinGetsItAtTheFirstDelete();
};
