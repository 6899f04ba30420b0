#pragma once

#include "RecurringRules.h"

#include <QDialog>
#include <QVector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class Ledger;

// "定期收支": the list of recurring rules and the one being edited below it.
class FormRecurring final : public QDialog
{
    Q_OBJECT
public:
    FormRecurring(Ledger& ledger, const QString& programDir, QWidget* parent = nullptr);
    ~FormRecurring() override;

private:
    void buttonNewClick();
    void buttonSaveClick();
    void buttonDeleteClick();
    void gridRulesSelect();
    void comboDirectionChange();
    void comboPeriodChange();
    void endModeChange();
    void fillGrid(qint64 selectId);
    void fillItems();
    void fillMembers();
    void showRule(const RecurringRule& rule);
    // The rule as the controls hold it; false (with a note shown) for what they cannot give.
    bool readRule(RecurringRule& rule);

    Ledger& m_ledger;
    QString m_programDir;
    QVector<RecurringRule> m_rules;
    qint64 m_editing = 0; // 序号 of the rule shown below, 0 for a new one

    QTableWidget* gridRules = nullptr;
    QComboBox* comboDirection = nullptr;
    QComboBox* comboItem = nullptr;
    QLineEdit* editAmount = nullptr;
    QComboBox* comboMember = nullptr;
    QLineEdit* editRemark = nullptr;
    QComboBox* comboFlag = nullptr;
    QComboBox* comboPeriod = nullptr;
    QLineEdit* editInterval = nullptr;
    QStackedWidget* stackWhen = nullptr;
    QLabel* labelIntervalUnit = nullptr;
    QSpinBox* spinDay = nullptr;
    QComboBox* comboWeekday = nullptr;
    QSpinBox* spinMonth = nullptr;
    QSpinBox* spinYearDay = nullptr;
    QDateEdit* dateStart = nullptr;
    QButtonGroup* groupEnd = nullptr;
    QRadioButton* radioEndNever = nullptr;
    QRadioButton* radioEndDate = nullptr;
    QRadioButton* radioEndCount = nullptr;
    QDateEdit* dateEnd = nullptr;
    QLineEdit* editCount = nullptr;
    QPushButton* buttonNew = nullptr;
    QPushButton* buttonSave = nullptr;
    QPushButton* buttonDelete = nullptr;
    QPushButton* buttonClose = nullptr;
};
