/*
 * Declares the Qt Test case for reloading the journal after its own writes, foreign writes and
 * failed updates. The test runner finds the private slots by itself; the two _data slots feed the
 * tests named after them.
 */
#pragma once

#include <QObject>

class JournalReloadTest final : public QObject
{
    Q_OBJECT
private slots:
    void emptyJournalReloadsToNoRows();
    void sameDateEntriesComeTogetherNewestDateFirst();
    void ownWritesKeepTheSnapshotEqualToAFullReload();
    void writeByAnotherConnectionIsReadOnReload();
    void writeByAnotherStatementOnTheSameConnectionIsReadOnReload();
    void reloadAfterAQueryRestoresTheWholeJournal();
    void ownWritesFollowTheStatedOrderWithoutTheDateIndex();
    void storedWriteSurvivesAFailedSnapshotUpdate_data();
    void storedWriteSurvivesAFailedSnapshotUpdate();
    void storedWriteWithAFailedRereadIsNotAFailedWrite_data();
    void storedWriteWithAFailedRereadIsNotAFailedWrite();
};
