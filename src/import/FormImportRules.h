#pragma once

#include "ImportRules.h"

#include <memory>
#include <QDialog>
#include <QStringList>

class ImportRulesModel;
class QTableView;

namespace Ui {
class FormImportRules;
}

// The modal window "项目规则": the ordered "关键词 → 项目" rules of each
// direction and the default items, edited and saved to opt/import-rules.ini.
class FormImportRules final : public QDialog
{
    Q_OBJECT
public:
    // Loads the rules file and the item lists (opt/xmz.dll, opt/xms.dll) of the
    // program folder. A file that cannot be read leaves its rules or items empty
    // and is reported in one error box when the window is first shown.
    explicit FormImportRules(const QString& programDir, QWidget* parent = nullptr);
    ~FormImportRules() override;

    // The rules as saved when the window was accepted.
    const ImportRules& rules() const { return m_rules; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buttonAddClick();
    void buttonDeleteClick();
    void buttonUpClick();
    void buttonDownClick();
    void buttonSaveClick();
    void updateButtons();

    // "支" for the expense tab, "收" for the income tab.
    QString currentDirection() const;
    QTableView* table(const QString& direction) const;
    ImportRulesModel* model(const QString& direction) const;
    // The table shows its model's rules through one item editor at a time, never a
    // widget per rule, so a list of a hundred thousand rules opens as a short one.
    void setUpTable(const QString& direction, const QStringList& items);
    void setCurrentRow(const QString& direction, int row);
    void moveCurrent(int by);

    std::unique_ptr<Ui::FormImportRules> ui;
    QString m_programDir;
    ImportRules m_rules;
    ImportRulesModel* m_expenseModel = nullptr;
    ImportRulesModel* m_incomeModel = nullptr;
    QString m_loadError; // shown once, when the window is first shown
};
