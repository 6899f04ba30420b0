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
};
