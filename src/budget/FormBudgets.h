#pragma once

#include "Budgets.h"

#include <QDate>
#include <QDialog>
#include <QStringList>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TDataModule2;

// The window 预算: a month's budgets with what was spent against them, and an
// editor row to add, change and delete budgets. Writes go straight to yusuan.
class FormBudgets final : public QDialog
{
    Q_OBJECT
public:
    // The table's columns.
    enum Column {
        ItemColumn,
        MemberColumn,
        RepeatColumn,
        BudgetColumn,
        SpentColumn,
        RemainingColumn,
        BarColumn
    };

    // Shows the month of the date given, this month for an invalid date.
    FormBudgets(TDataModule2& dataModule, const QString& programDir, QWidget* parent = nullptr,
                const QDate& firstMonth = QDate());

    // Opens the window modally (the menu item 更多... → 预算...).
    static void open(TDataModule2& dataModule, const QString& programDir, QWidget* parent);

    // The month shown, "yyyy-MM".
    QString month() const;
    void setMonth(const QDate& anyDayOfMonth);

private:
    void readLists();
    void fillTable();
    void rowChosen();
    void newClicked();
    void saveClicked();
    void deleteClicked();
    // The editor row as a budget (id of the row being changed, 0 for a new one).
    Budgets::Budget editedBudget() const;
    void loadEditor(const Budgets::Budget& budget);
    static void fillChoices(QComboBox* combo, const QString& first, const QStringList& entries,
                            const QString& chosen);

    TDataModule2& m_data;
    QString m_programDir;
    QStringList m_items;
    QStringList m_members;
    QList<Budgets::MonthLine> m_lines;
    qint64 m_editedId = 0;
    QString m_shownMonth;

    QDateEdit* m_monthEdit;
    QPushButton* m_previous;
    QPushButton* m_next;
    QTableView* m_table;
    QStandardItemModel* m_model;
    QComboBox* m_item;
    QComboBox* m_member;
    QComboBox* m_repeat;
    QLineEdit* m_amount;
    QPushButton* m_new;
    QPushButton* m_save;
    QPushButton* m_delete;
    QPushButton* m_close;
};
