/*
 * Declares a Qt Test class: private slots run one by one as tests, with init before and cleanup
 * after each, and a slot ending in _data fills the table for its namesake.
 */
#pragma once

#include <memory>
#include <QObject>

class MessageBoxRecorder;
class TempProgramFolder;

class FormImportRulesTest final : public QObject
{
    Q_OBJECT
public:
    FormImportRulesTest();
    /* Defined out of line, since unique_ptr can delete m_folder and m_boxes only where their
       forward-declared types are complete. */
    ~FormImportRulesTest() override;

private slots:
    void init();
    void cleanup();
    void showsTheRulesOfTheFile();
    void editedRulesAreSavedInTheirOrder();
    void cancelLeavesTheFileAsItWas();
    void execEndsAcceptedOnSave();
    void saveFailureShowsTheErrorAndStaysOpen_data();
    void saveFailureShowsTheErrorAndStaysOpen();
    void unreadableFilesAreReportedOnceWhenShown_data();
    void unreadableFilesAreReportedOnceWhenShown();
    void aClickOnAnItemOpensItsList();
    void manyRulesOpenWithoutAWidgetPerRule();
    void aHugeKeywordIsShownShortenedAndSavedWhole();

private:
    QString rulesPath() const;

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
};
