#pragma once

#include "ImportRules.h"

#include <memory>
#include <QDialog>
#include <QStringList>

class QTableWidget;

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
    QTableWidget* table(const QString& direction) const;
    const QStringList& items(const QString& direction) const;
    void fillTable(const QString& direction, const QVector<ItemRule>& rules, int currentRow);
    QVector<ItemRule> tableRules(const QString& direction) const;
    void moveCurrent(int by);

    std::unique_ptr<Ui::FormImportRules> ui;
    QString m_programDir;
    ImportRules m_rules;
    QStringList m_expenseItems, m_incomeItems;
    QString m_loadError; // shown once, when the window is first shown
};
