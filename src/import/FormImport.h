#pragma once

#include "Bill.h"
#include "CsvTable.h"
#include "ImportPlan.h"
#include "ImportRules.h"

#include <functional>
#include <memory>
#include <QDialog>

class BillSource;
class ImportHistoryPanel;
class ImportLongRun;
class ImportPreviewModel;
class TDataModule2;

namespace Ui {
class FormImport;
}

// The modal window "导入账单": pick a bill (a CSV, a WeChat Pay workbook, or
// the ZIP either came in, with its password), check the preview, import the
// checked rows into the journal in one transaction; undo an earlier import.
class FormImport final : public QDialog
{
    Q_OBJECT
public:
    FormImport(TDataModule2& data, const QString& programDir, QWidget* parent = nullptr);
    ~FormImport() override;

    // Reads the bill into the preview; what the "选择文件..." button does after
    // its file dialog, and what dropping a file on the window does. A ZIP asks
    // which of its bills to read when it holds several, and its password when
    // it is locked (again after a wrong one). A file that cannot be read is
    // reported in a message box. The file is read on a thread of its own and
    // judged against the ledger in short steps, so the window stays alive, with
    // a progress dialog that can cancel after a moment; returns once the preview
    // shows the bill, the read failed (the bill shown before stays) or was cancelled.
    void openFile(const QString& path);

    // The questions a ZIP asks; tests answer them instead of the boxes.
    // The password of the ZIP named fileName; again after a wrong one. False: the user gave up.
    using PasswordQuestion = std::function<bool(const QString& fileName, bool again, QString& password)>;
    // Which of the ZIP's bills to read: an index into names, or -1 when the user gave up.
    using BillQuestion = std::function<int(const QString& fileName, const QStringList& names)>;
    void setQuestions(PasswordQuestion password, BillQuestion bill);

    // Entries written by this window so far.
    int importedCount() const;
    // Whether this window wrote or deleted entries (an import, or an undone
    // one): the main window then reloads the journal and the balance line.
    bool journalChanged() const;

    // Closing while a bill is read cancels the read first.
    void reject() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buttonChooseFileClick();
    void buttonRulesClick();
    void buttonImportClick();
    void buttonUndoImportClick();
    void comboMemberActivated();
    void mappingChanged();

    void loadSettings();
    void setUpGrid();
    void showMappingPanel();
    void enableMappingChoices();
    ColumnMapping chosenMapping() const;
    // Reads the chosen bill of the source into the preview; false when the read
    // was cancelled. Throws what the read throws (a wrong password among them).
    bool readBill(BillSource& source, int entry, const QString& password, const QString& shownPath,
                  ImportLongRun& run);
    // The generic CSV's rows under the chosen mapping, or none while it is
    // incomplete; the user's picks and checks stay with their rows. A pick made
    // while the rows are read starts the read over.
    void applyMapping(ImportLongRun& run);
    // Judges the plan's rows against the ledger in steps; false when cancelled.
    bool judge(ImportPlan& plan, ImportLongRun& run, int from);
    // Shows a judged plan made for this member, keeping the choices of the one
    // shown before when asked.
    void showPlan(ImportPlan plan, const QString& member, bool keepChoices);
    void showCancelled();
    void showRows(ImportPlan plan);
    void rememberMapping();
    void showSummary();
    void showTotals();
    void showImports();
    // The shown preview judged again after an undo: its rows may be new again.
    void judgeShownAgain();
    // Runs a step that reads while no other does, then closes the window when
    // a close was asked meanwhile.
    void runAlone(const std::function<void(ImportLongRun&)>& step);

    std::unique_ptr<Ui::FormImport> ui;
    TDataModule2& m_data;
    QString m_programDir;
    ImportPreviewModel* m_model = nullptr;
    ImportHistoryPanel* m_history = nullptr;
    ImportPlan::Lists m_lists;
    ImportRules m_rules;
    PasswordQuestion m_askPassword;
    BillQuestion m_askBill;
    // A generic CSV's records wait here for the mapping; a known bill's go
    // straight into the preview and are not kept.
    CsvTable m_table;
    Bill m_recognised;    // the bill without its rows: source, path, header
    QString m_chosenFile; // the file the user picked (a ZIP's name, not its entry's)
    bool m_haveBill = false;
    bool m_cancelled = false; // the last read of the shown bill was cancelled
    int m_imported = 0;
    bool m_undone = false;          // an earlier import was undone here
    ImportLongRun* m_run = nullptr; // while a bill is read
    bool m_remap = false;           // the mapping changed while its rows were read
    bool m_closeWhenDone = false;
};
