/*
 * Declares the Qt Test class for the ledger file; each _data slot feeds the slot of the same name,
 * and initTestCase fills the two members the shared cases use.
 */
#pragma once

#include <QObject>

#include "LedgerFixture.h"

#include <memory>

class LedgerTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void newLedgerHoldsTheThreeTablesAndItsSeedRows();
    void createLedgerRefusesAnExistingPath_data();
    void createLedgerRefusesAnExistingPath();
    void failedCreateLedgerLeavesNoFile_data();
    void failedCreateLedgerLeavesNoFile();
    void checksRefuseWhatTheColumnsCannotHold_data();
    void checksRefuseWhatTheColumnsCannotHold();
    void openFailsWithTheEngineTextAndCreatesNothing_data();
    void openFailsWithTheEngineTextAndCreatesNothing();
    void openWorksFromASecondConnectionWhileOneIsOpen();
    void balanceSumsAndJournalOrderUseTheIndexes_data();
    void balanceSumsAndJournalOrderUseTheIndexes();
    void dataModuleAddsMissingIndexes();

private:
    // One ledger for the table-driven cases that only add rows to it.
    std::unique_ptr<LedgerFixture> m_shared;
    // Declared after m_shared and therefore destroyed first, which closes the connection before
    // the fixture it came from goes.
    std::unique_ptr<Ledger> m_sharedLedger;
};
