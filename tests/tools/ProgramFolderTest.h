/*
 * Declares Qt Test slots, which the framework finds by name: a slot ending in _data fills a table
 * of rows, and the slot of the same name without that ending then runs once for each row.
 */
#pragma once

#include <QObject>

// ProgramFolder in-process: create, reset-password and check.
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
};
