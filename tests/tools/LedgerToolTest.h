#pragma once

#include <QObject>
#include <QTemporaryDir>

// The zhangbu-ledger executable, run as a user runs it: a copy of the tool with
// its dist/ folder and a stand-in program beside it.
class LedgerToolTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void createReadsOneLineFromStdin_data();
    void createReadsOneLineFromStdin();
    void resetPasswordReadsStdin_data();
    void resetPasswordReadsStdin();
    void terminalAsksTwiceWithoutEcho_data();
    void terminalAsksTwiceWithoutEcho();
    void terminalAsksCodeWithoutEcho();
    void badInputFailsWithOneLine_data();
    void badInputFailsWithOneLine();
    void hostileKeySlotFile_data();
    void hostileKeySlotFile();
    void newRecoveryCodeReadsPassword_data();
    void newRecoveryCodeReadsPassword();
    void keyLinesOpenLedgerInShell_data();
    void keyLinesOpenLedgerInShell();
    void createNeedsProgramBesideTool();
    void checkPrintsOkAndCount_data();
    void checkPrintsOkAndCount();
    void helpPrintsUsage();
    void backupAndRestoreThroughTheTool_data();
    void backupAndRestoreThroughTheTool();
    void refusedBackupOrRestoreLeavesTheFolder_data();
    void refusedBackupOrRestoreLeavesTheFolder();

private:
    QString tool() const;
    QTemporaryDir m_install;
};
