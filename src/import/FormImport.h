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
    void openFile(const QString& path);

    // Entries written by this window so far; the main window reloads the
    // journal and the balance line when it is not zero.
    int importedCount() const;

private:
    void buttonChooseFileClick();
    void buttonRulesClick();
    void buttonImportClick();
    void comboMemberActivated();
    void mappingChanged();

    void loadSettings();
    void setUpGrid();
    void showMappingPanel();
    ColumnMapping chosenMapping() const;
    // The generic CSV's rows under the chosen mapping, or none while it is incomplete.
    void applyMapping();
    // Judges the bill's rows again; the user's picks and checks may stay with their rows.
    void rebuildPreview(bool keepChoices);
    void rememberMapping();
    void showSummary();
    void showTotals();

    std::unique_ptr<Ui::FormImport> ui;
    TDataModule2& m_data;
    QString m_programDir;
    ImportPreviewModel* m_model = nullptr;
    ImportPlan::Lists m_lists;
    ImportRules m_rules;
    CsvTable m_table;
    Bill m_recognised; // as recognised; a generic CSV's rows wait for the mapping
    Bill m_bill;       // the rows the preview shows
    bool m_haveBill = false;
    int m_imported = 0;
};
