/*
 * Declares the ledger backup tests as private slots, which Qt Test runs in this order, calling a
 * _data slot first to supply the rows of its test.
 */
#pragma once

#include <QObject>

class LedgerBackupsTest final : public QObject
{
    Q_OBJECT
private slots:
    void writtenCopyIsListedAndOpensWithTheKey();
    void copyUnderAWriterIsOneState();
    void thinningKeepsTheNewestOfEachPeriod_data();
    void thinningKeepsTheNewestOfEachPeriod();
    void badBackupFolderIsToldAndLeavesNothing_data();
    void badBackupFolderIsToldAndLeavesNothing();
    void damagedCopyIsListedAndRefused_data();
    void damagedCopyIsListedAndRefused();
    void newerCopyIsListedAndRefused();
    void restorePutsTheCopyBackAndKeepsTheOldLedger();
};
