/*
 * Declares a QObject test class whose private slots Qt Test runs as test functions. A slot ending
 * in _data only fills the table for the slot with the rest of its name, so the two names must be
 * changed together or the test loses its rows.
 */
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
    void saveRefusesTextItCannotKeep_data();
    void saveRefusesTextItCannotKeep();
    void saveToAReadOnlyFileFailsAndLeavesIt();
    void saveIntoAMissingFolderFails();
    void readOfAFolderOrAnUnreadableFileFails_data();
    void readOfAFolderOrAnUnreadableFileFails();
    void cacheReadsAgainOnlyAChangedFile_data();
    void cacheReadsAgainOnlyAChangedFile();
    void cacheForgetsAFileItCannotRead();
    void itemFileForFollowsTheDirection_data();
    void itemFileForFollowsTheDirection();
    void listPathJoinsTheProgramFolder_data();
    void listPathJoinsTheProgramFolder();
};
