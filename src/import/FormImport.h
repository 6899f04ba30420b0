#pragma once

#include "Bill.h"
#include "CsvTable.h"
#include "ImportPlan.h"
#include "ImportRules.h"

#include <memory>
#include <QDialog>

class ImportPreviewModel;
class TDataModule2;

namespace Ui {
class FormImport;
}

// The modal window "导入账单": pick a bill, check the preview, import the
// checked rows into the journal in one transaction.
class FormImport final : public QDialog
{
    Q_OBJECT
public:
    FormImport(TDataModule2& data, const QString& programDir, QWidget* parent = nullptr);
    ~FormImport() override;

    // Reads the bill into the preview; what the "选择文件..." button does after
    // its file dialog. A file that cannot be read is reported in a message box.
    // The file is read on a thread of its own and judged against the ledger in
    // short steps, so the window stays alive, with a progress dialog that can
    // cancel after a moment; returns once the preview shows the bill, the read
    // failed (the bill shown before stays) or was cancelled.
    void openFile(const QString& path);

    // Entries written by this window so far; the main window reloads the
    // journal and the balance line when it is not zero.
    int importedCount() const;

    // Closing while a bill is read cancels the read first.
    void reject() override;

private:
    class LongRun;

    void buttonChooseFileClick();
    void buttonRulesClick();
    void buttonImportClick();
    void comboMemberActivated();
    void mappingChanged();

    void loadSettings();
    void setUpGrid();
    void showMappingPanel();
    ColumnMapping chosenMapping() const;
    // The generic CSV's rows under the chosen mapping, or none while it is
    // incomplete; the user's picks and checks stay with their rows. A pick made
    // while the rows are read starts the read over.
    void applyMapping(LongRun& run);
    // Judges the plan's rows against the ledger in steps; false when cancelled.
    bool judge(ImportPlan& plan, LongRun& run, int from);
    // Shows a judged plan made for this member, keeping the choices of the one
    // shown before when asked.
    void showPlan(ImportPlan plan, const QString& member, bool keepChoices);
    void showCancelled();
    void showRows(ImportPlan plan);
    void rememberMapping();
    void showSummary();
    void showTotals();

    std::unique_ptr<Ui::FormImport> ui;
    TDataModule2& m_data;
    QString m_programDir;
    ImportPreviewModel* m_model = nullptr;
    ImportPlan::Lists m_lists;
    ImportRules m_rules;
    // A generic CSV's records wait here for the mapping; a known bill's go
    // straight into the preview and are not kept.
    CsvTable m_table;
    Bill m_recognised; // the bill without its rows: source, path, header
    bool m_haveBill = false;
    bool m_cancelled = false; // the last read of the shown bill was cancelled
    int m_imported = 0;
    LongRun* m_run = nullptr; // while a bill is read
    bool m_remap = false;     // the mapping changed while its rows were read
    bool m_closeWhenDone = false;
};
