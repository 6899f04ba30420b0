/*
 * Qt Test runs these private slots in the order they are declared. A slot ending in _data fills a
 * table, and the slot of the same name without the suffix then runs once for each row, so the two
 * must be renamed together. The two slots without such a partner, on kept lists and on fresh
 * database keys, run just once.
 */
#pragma once

#include <QObject>

// ProgramFolder in-process: create in both layouts, the key-slot file's
// commands (reset-password, new-recovery-code, key) and check.
class ProgramFolderTest final : public QObject
{
    Q_OBJECT
private slots:
    void createMakesUsableFolder_data();
    void createMakesUsableFolder();
    void defaultListsAreGbkWithCrLf_data();
    void defaultListsAreGbkWithCrLf();
    void createRefusesExistingLedger_data();
    void createRefusesExistingLedger();
    void createFailureLeavesNoTrace_data();
    void createFailureLeavesNoTrace();
    void createKeepsExistingLists();
    void databaseKeysAreFreshAndPlain();
    void resetPasswordChangesLogin_data();
    void resetPasswordChangesLogin();
    void resetPasswordRefuses_data();
    void resetPasswordRefuses();
    void checkLedger_data();
    void checkLedger();
    void nothingInFolderOpensLedger_data();
    void nothingInFolderOpensLedger();
    void nothingInFolderOpensShell_data();
    void nothingInFolderOpensShell();
    void readKeySlotsTellsLayout_data();
    void readKeySlotsTellsLayout();
    void resetSealedPassword_data();
    void resetSealedPassword();
    void unsealRefuses_data();
    void unsealRefuses();
    void newRecoveryCodeReplacesOnlyTheCode_data();
    void newRecoveryCodeReplacesOnlyTheCode();
    void shellKeyLines_data();
    void shellKeyLines();
};
