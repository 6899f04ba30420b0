/*
 * Declares a Qt Test case whose private slots the test runner calls by itself, initTestCase first;
 * each _data slot supplies the rows for the test that shares its name.
 */
#pragma once

#include <QObject>

#include "LedgerFixture.h"

#include <memory>

class ImportedRowsTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tableIsMadeOnlyWhenAsked();
    void recordedReportsTheSourcesOwnIds();
    void recordedLooksUpManyIds();
    void aRowCannotBeRecordedTwice();
    void recordFollowsItsBatch();
    void clearForgetsEveryRecord();
    void emptyJournalForgetsImportedRows_data();
    void emptyJournalForgetsImportedRows();
    void sameEntryFinderComparesTheStoredNumber_data();
    void sameEntryFinderComparesTheStoredNumber();

private:
    // The journal the finder's cases ask about, made once.
    std::unique_ptr<LedgerFixture> m_journal;
    // Declared after m_journal, so it is destroyed before the fixture and its temporary folder.
    std::unique_ptr<Ledger> m_journalLedger;
};
