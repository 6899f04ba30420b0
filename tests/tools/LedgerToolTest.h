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
    void resetPasswordReadsStdin();
    void terminalAsksTwiceWithoutEcho_data();
    void terminalAsksTwiceWithoutEcho();
    void badInputFailsWithOneLine_data();
    void badInputFailsWithOneLine();
    void createNeedsProgramBesideTool();
    void checkPrintsOkAndCount();
    void helpPrintsUsage();

private:
    QString tool() const;
    QTemporaryDir m_install;
};
