/*
 * Lets the user edit the keyword rules and the default item of each direction, with one table and
 * one model per direction. The constructor reads the rules file and the item lists, gathers what
 * failed into one text for showEvent to report, and fills the tables and combo boxes before
 * connecting any signal. The add, delete and move handlers work on the tab in front and pass
 * through setCurrentRow, which also refreshes the buttons. Edits stay in the models and combo
 * boxes; m_rules changes only after buttonSaveClick has written a copy to the file.
 */
#include "FormImportRules.h"

#include "LedgerNames.h"
#include "ui_FormImportRules.h"

#include "Guard.h"
#include "ImportRulesModel.h"
#include "ItemPickDelegate.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "MessageBoxes.h"
#include "TextRules.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>

namespace {

const QString& kExpense = LedgerNames::kExpense;
const QString& kIncome = LedgerNames::kIncome;

// The list's entries less blank lines; a list that cannot be read adds its
// message to errors and gives no entries.
QStringList readItems(const QString& path, QStringList& errors)
{
    QStringList items;
    try {
        for (const QString& entry : ListFiles::readEntries(path)) {
            // Trimming only decides whether the line is blank; the entry is kept as read.
            if (!TextRules::trimmed(entry).isEmpty())
                items.append(entry);
        }
    } catch (const LedgerError& e) {
        // Caught per list, so one unreadable list does not keep the other from loading.
        errors.append(MessageBoxes::withFullStop(e.text()));
    }
    return items;
}

// An empty first choice (no item yet), the list's items, and the chosen item
// at the end when the list lacks it, so opening and saving never loses it.
void fillChoices(QComboBox* combo, const QStringList& items, const QString& chosen)
{
    combo->clear();
    combo->addItem(QString());
    combo->addItems(items);
    // With items A and B and chosen C, the combo holds blank, A, B, C, and C at index 3 is
    // selected below.
    if (!chosen.isEmpty() && !items.contains(chosen))
        combo->addItem(chosen);
    // An empty chosen finds the blank entry at index 0.
    combo->setCurrentIndex(combo->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

} // namespace

FormImportRules::FormImportRules(const QString& programDir, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::FormImportRules>()), m_programDir(programDir)
{
    ui->setupUi(this);

    QStringList errors;
    try {
        // Must come before setUpTable and fillChoices, which read m_rules.
        m_rules = ImportRules::load(ListFiles::listPath(programDir, ImportRules::kFile));
    } catch (const LedgerError& e) {
        errors.append(MessageBoxes::withFullStop(e.text()));
    }
    const QStringList expenseItems =
        readItems(ListFiles::listPath(programDir, ListFiles::kExpenseItems), errors);
    const QStringList incomeItems =
        readItems(ListFiles::listPath(programDir, ListFiles::kIncomeItems), errors);
    m_loadError = errors.join(QLatin1Char('\n'));

    setUpTable(kExpense, expenseItems);
    setUpTable(kIncome, incomeItems);
    fillChoices(ui->comboDefaultExpense, expenseItems, m_rules.defaultItem(kExpense));
    fillChoices(ui->comboDefaultIncome, incomeItems, m_rules.defaultItem(kIncome));

    // Qt does not support exceptions leaving a slot, so the handlers run inside guarded.
    connect(ui->buttonAdd, &QPushButton::clicked, this, [this] { guarded([this] { buttonAddClick(); }); });
    connect(ui->buttonDelete, &QPushButton::clicked, this,
            [this] { guarded([this] { buttonDeleteClick(); }); });
    connect(ui->buttonUp, &QPushButton::clicked, this, [this] { guarded([this] { buttonUpClick(); }); });
    connect(ui->buttonDown, &QPushButton::clicked, this, [this] { guarded([this] { buttonDownClick(); }); });
    connect(ui->buttonSave, &QPushButton::clicked, this, [this] { guarded([this] { buttonSaveClick(); }); });
    // Nothing to roll back: the edits never reached m_rules.
    connect(ui->buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    const auto updateGuarded = [this] { guarded([this] { updateButtons(); }); };
    connect(ui->tabsDirection, &QTabWidget::currentChanged, this, updateGuarded);
    // Only after setUpTable: setModel gives a view a new selection model, and a connection to an
    // earlier one would miss the changes.
    for (QTableView* t : {ui->tableExpense, ui->tableIncome})
        connect(t->selectionModel(), &QItemSelectionModel::currentChanged, this, updateGuarded);
    updateButtons();
}

// Defined here, where ui_FormImportRules.h makes the Ui type complete; unique_ptr cannot delete it
// in the header.
FormImportRules::~FormImportRules() = default;

void FormImportRules::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, such as restoring a minimised window, and
    // is not the first showing.
    if (event->spontaneous() || m_loadError.isEmpty())
        return;
    // After exec() has started, so the box sits over the window rather than before it.
    const QString text = m_loadError;
    // Cleared so that a later show stays silent; the lambda carries its own copy of the text.
    m_loadError.clear();
    QTimer::singleShot(0, this, [text] { guarded([&] { MessageBoxes::error(text); }); });
}

QString FormImportRules::currentDirection() const
{
    return ui->tabsDirection->currentWidget() == ui->tabIncome ? kIncome : kExpense;
}

QTableView* FormImportRules::table(const QString& direction) const
{
    return direction == kIncome ? ui->tableIncome : ui->tableExpense;
}

ImportRulesModel* FormImportRules::model(const QString& direction) const
{
    return direction == kIncome ? m_incomeModel : m_expenseModel;
}

void FormImportRules::setUpTable(const QString& direction, const QStringList& items)
{
    auto* rules = new ImportRulesModel(items, this);
    rules->setRules(m_rules.rules(direction));
    (direction == kIncome ? m_incomeModel : m_expenseModel) = rules;
    QTableView* t = table(direction);
    t->setModel(rules);
    // The item column is edited only through its drop-down of the direction's items.
    t->setItemDelegateForColumn(ImportRulesModel::Item,
                                new ItemPickDelegate(ImportRulesModel::ChoicesRole, t));
    setCurrentRow(direction, 0);
}

void FormImportRules::setCurrentRow(const QString& direction, int row)
{
    QTableView* t = table(direction);
    // A row out of range, such as 0 in an empty list or -1 after the last rule is deleted, leaves
    // the current index alone.
    if (row >= 0 && row < model(direction)->rowCount())
        t->setCurrentIndex(model(direction)->index(row, ImportRulesModel::Keyword));
    // Called even when the index did not change, because the buttons also depend on the number of
    // rows.
    updateButtons();
}

void FormImportRules::updateButtons()
{
    const QTableView* t = table(currentDirection());
    const QModelIndex current = t->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    ui->buttonDelete->setEnabled(row >= 0);
    ui->buttonUp->setEnabled(row > 0);
    // Testing row first also keeps model() unused while the table in front has no model yet, as
    // can happen during the first setUpTable. With 3 rows, Down is on for rows 0 and 1 and off for
    // row 2.
    ui->buttonDown->setEnabled(row >= 0 && row + 1 < t->model()->rowCount());
}

void FormImportRules::buttonAddClick()
{
    const QString direction = currentDirection();
    ImportRulesModel* rules = model(direction);
    const int row = rules->rowCount();
    rules->insertRows(row, 1);
    // Makes the new keyword cell current, which is the cell edit() opens below.
    setCurrentRow(direction, row);
    QTableView* t = table(direction);
    t->setFocus();
    t->edit(t->currentIndex());
}

void FormImportRules::buttonDeleteClick()
{
    const QString direction = currentDirection();
    const QModelIndex current = table(direction)->currentIndex();
    if (!current.isValid())
        return;
    // Taken before the removal, since a plain QModelIndex is no longer valid once the model's rows
    // change.
    const int row = current.row();
    ImportRulesModel* rules = model(direction);
    rules->removeRows(row, 1);
    // The rule that moved up into the gap becomes current, or the new last one: deleting row 2 of
    // 3 gives min(2, 1) = 1.
    setCurrentRow(direction, qMin(row, rules->rowCount() - 1));
}

void FormImportRules::buttonUpClick()
{
    moveCurrent(-1);
}

void FormImportRules::buttonDownClick()
{
    moveCurrent(1);
}

void FormImportRules::moveCurrent(int by)
{
    const QString direction = currentDirection();
    const QModelIndex current = table(direction)->currentIndex();
    ImportRulesModel* rules = model(direction);
    const int row = current.isValid() ? current.row() : -1;
    const int to = row + by;
    // The row is tested on its own because without a current row, moving down gives -1 + 1 = 0,
    // which looks like a valid destination. Qt counts the destination as it was before the move:
    // row 1 going down has to = 2 and is inserted before row 3.
    if (row < 0 || to < 0 || to >= rules->rowCount())
        return;
    // Before the row at the destination when moving up, after it when moving down.
    rules->moveRows({}, row, 1, {}, by < 0 ? to : to + 1);
    // The selection follows the rule, so repeated clicks carry the same one further.
    setCurrentRow(direction, to);
}

void FormImportRules::buttonSaveClick()
{
    // Changes go into a copy: if saving fails, m_rules keeps its old value and the window stays
    // open with the edits.
    ImportRules next = m_rules;
    next.setRules(kExpense, m_expenseModel->rules());
    next.setRules(kIncome, m_incomeModel->rules());
    next.setDefaultItem(kExpense, ui->comboDefaultExpense->currentText());
    next.setDefaultItem(kIncome, ui->comboDefaultIncome->currentText());
    try {
        next.save(ListFiles::listPath(m_programDir, ImportRules::kFile));
    } catch (const LedgerError& e) {
        MessageBoxes::error(e.text());
        return;
    }
    // Set before accept(), so rules() already gives the saved rules when the caller resumes.
    m_rules = next;
    accept();
}
