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
};
