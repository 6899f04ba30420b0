#pragma once

#include <QObject>

class ListFilesTest final : public QObject
{
    Q_OBJECT
private slots:
    void readFollowsTheLineRules_data();
    void readFollowsTheLineRules();
    void readDecodesGbk();
    void readOfAMissingFileNamesIt();
    void saveWritesGbkWithCrLf_data();
    void saveWritesGbkWithCrLf();
    void savedTextReadsBackAsTheSameEntries();
    void saveRefusesTextGbkCannotHold_data();
    void saveRefusesTextGbkCannotHold();
    void saveToAReadOnlyFileFailsAndLeavesIt();
    void saveIntoAMissingFolderFails();
    void itemFileForFollowsTheDirection_data();
    void itemFileForFollowsTheDirection();
    void listPathJoinsTheProgramFolder_data();
    void listPathJoinsTheProgramFolder();
};
