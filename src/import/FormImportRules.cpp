/*
 * Edits the keyword rules and default items of the two directions and writes them to the rules
 * file. The constructor loads the rules and item lists, then copies them into one table per
 * direction and two combo boxes; from then on those widgets hold the working state and m_rules
 * stays as loaded. Adding, deleting and moving a row share one path: tableRules reads the table
 * back into a list, the list is changed, and fillTable rebuilds the table with a given current
 * row. Saving collects both tables and the defaults into a copy, which replaces m_rules once the
 * file is written.
 */
#include "FormImportRules.h"

#include "ui_FormImportRules.h"

#include "Guard.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "MessageBoxes.h"
#include "TextRules.h"

#include <QComboBox>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>

namespace {

const QString kExpense = QStringLiteral("支");
const QString kIncome = QStringLiteral("收");

// The list's entries less blank lines; a list that cannot be read adds its
// message to errors and gives no entries.
QStringList readItems(const QString& path, QStringList& errors)
{
    QStringList items;
    try {
        for (const QString& entry : ListFiles::readEntries(path)) {
            if (!TextRules::trimmed(entry).isEmpty())
                items.append(entry);
        }
    } catch (const LedgerError& e) {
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
    if (!chosen.isEmpty() && !items.contains(chosen))
        combo->addItem(chosen);
    // An empty chosen finds the blank entry at index 0; the case-sensitive match keeps apart items
    // that differ in case alone.
    combo->setCurrentIndex(combo->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

} // namespace

FormImportRules::FormImportRules(const QString& programDir, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::FormImportRules>()), m_programDir(programDir)
{
    ui->setupUi(this);

    // The three files are tried one by one, so a failure of one leaves the others usable. The item
    // lists must be read before the tables are filled, since fillTable puts them into the combo
    // box of each row.
    QStringList errors;
    try {
        m_rules = ImportRules::load(ListFiles::listPath(programDir, ImportRules::kFile));
    } catch (const LedgerError& e) {
        errors.append(MessageBoxes::withFullStop(e.text()));
    }
    m_expenseItems = readItems(ListFiles::listPath(programDir, ListFiles::kExpenseItems), errors);
    m_incomeItems = readItems(ListFiles::listPath(programDir, ListFiles::kIncomeItems), errors);
    m_loadError = errors.join(QLatin1Char('\n'));

    for (const QString& direction : {kExpense, kIncome})
        fillTable(direction, m_rules.rules(direction), m_rules.rules(direction).isEmpty() ? -1 : 0);
    fillChoices(ui->comboDefaultExpense, m_expenseItems, m_rules.defaultItem(kExpense));
    fillChoices(ui->comboDefaultIncome, m_incomeItems, m_rules.defaultItem(kIncome));

    connect(ui->buttonAdd, &QPushButton::clicked, this, [this] { guarded([this] { buttonAddClick(); }); });
    connect(ui->buttonDelete, &QPushButton::clicked, this,
            [this] { guarded([this] { buttonDeleteClick(); }); });
    connect(ui->buttonUp, &QPushButton::clicked, this, [this] { guarded([this] { buttonUpClick(); }); });
    connect(ui->buttonDown, &QPushButton::clicked, this, [this] { guarded([this] { buttonDownClick(); }); });
    connect(ui->buttonSave, &QPushButton::clicked, this, [this] { guarded([this] { buttonSaveClick(); }); });
    connect(ui->buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    const auto updateGuarded = [this] { guarded([this] { updateButtons(); }); };
    // Switching the tab changes which table the buttons act on, so it refreshes them just as a new
    // current row does.
    connect(ui->tabsDirection, &QTabWidget::currentChanged, this, updateGuarded);
    for (QTableWidget* t : {ui->tableExpense, ui->tableIncome})
        connect(t, &QTableWidget::currentCellChanged, this, updateGuarded);
    updateButtons();
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header merely
// declares that type.
FormImportRules::~FormImportRules() = default;

void FormImportRules::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, as after a restore from minimised, and
    // are not the first opening.
    QDialog::showEvent(event);
    if (event->spontaneous() || m_loadError.isEmpty())
        return;
    // After exec() has started, so the box sits over the window rather than before it.
    const QString text = m_loadError;
    // Emptied before the box is queued, so a later show reports nothing; the lambda keeps its own
    // copy of the text.
    m_loadError.clear();
    QTimer::singleShot(0, this, [text] { guarded([&] { MessageBoxes::error(text); }); });
}

QString FormImportRules::currentDirection() const
{
    return ui->tabsDirection->currentWidget() == ui->tabIncome ? kIncome : kExpense;
}

QTableWidget* FormImportRules::table(const QString& direction) const
{
    return direction == kIncome ? ui->tableIncome : ui->tableExpense;
}

const QStringList& FormImportRules::items(const QString& direction) const
{
    return direction == kIncome ? m_incomeItems : m_expenseItems;
}

// Rebuilds the table from a list instead of patching rows, so keywords and combo boxes stay in
// step. A currentRow outside the list, such as -1, leaves no row current.
void FormImportRules::fillTable(const QString& direction, const QVector<ItemRule>& rules, int currentRow)
{
    QTableWidget* t = table(direction);
    t->setRowCount(0);
    t->setRowCount(int(rules.size()));
    for (int row = 0; row < rules.size(); ++row) {
        // setItem and setCellWidget hand ownership to the table, which is why nothing here deletes
        // the items or the combo box.
        t->setItem(row, 0, new QTableWidgetItem(rules.at(row).keyword));
        // The item column is edited only through its combo box.
        auto* behind = new QTableWidgetItem;
        behind->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        t->setItem(row, 1, behind);
        auto* combo = new QComboBox;
        combo->setEditable(false);
        fillChoices(combo, items(direction), rules.at(row).item);
        t->setCellWidget(row, 1, combo);
    }
    if (currentRow >= 0 && currentRow < rules.size())
        t->setCurrentCell(currentRow, 0);
    updateButtons();
}

// Reads the rows as they stand on screen, in order, unfinished ones included: a missing keyword or
// choice becomes an empty string.
QVector<ItemRule> FormImportRules::tableRules(const QString& direction) const
{
    QTableWidget* t = table(direction);
    QVector<ItemRule> rules;
    for (int row = 0; row < t->rowCount(); ++row) {
        const QTableWidgetItem* keyword = t->item(row, 0);
        const auto* combo = qobject_cast<const QComboBox*>(t->cellWidget(row, 1));
        rules.append({keyword ? keyword->text() : QString(), combo ? combo->currentText() : QString()});
    }
    return rules;
}

// With three rows, row 0 can move down but not up and row 2 up but not down; with no current row
// (-1) the three buttons are off.
void FormImportRules::updateButtons()
{
    const QTableWidget* t = table(currentDirection());
    const int row = t->currentRow();
    ui->buttonDelete->setEnabled(row >= 0);
    ui->buttonUp->setEnabled(row > 0);
    ui->buttonDown->setEnabled(row >= 0 && row + 1 < t->rowCount());
}

void FormImportRules::buttonAddClick()
{
    const QString direction = currentDirection();
    QVector<ItemRule> rules = tableRules(direction);
    rules.append(ItemRule{});
    fillTable(direction, rules, int(rules.size()) - 1);
    QTableWidget* t = table(direction);
    t->setFocus();
    // Fetched after fillTable, because the refill replaced the items the table held before.
    t->editItem(t->item(t->currentRow(), 0));
}

void FormImportRules::buttonDeleteClick()
{
    const QString direction = currentDirection();
    QVector<ItemRule> rules = tableRules(direction);
    const int row = table(direction)->currentRow();
    if (row < 0 || row >= rules.size())
        return;
    rules.removeAt(row);
    // The row that follows becomes current: deleting row 1 of 3 keeps row 1, deleting row 2 gives
    // qMin(2, 1) = 1, and deleting a lone row gives -1.
    fillTable(direction, rules, qMin(row, int(rules.size()) - 1));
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
    QVector<ItemRule> rules = tableRules(direction);
    const int row = table(direction)->currentRow();
    const int to = row + by;
    // The test on row is needed as well as those on to: with no current row, moving down gives to
    // = -1 + 1 = 0, which looks valid.
    if (row < 0 || to < 0 || to >= rules.size())
        return;
    std::swap(rules[row], rules[to]);
    fillTable(direction, rules, to);
}

void FormImportRules::buttonSaveClick()
{
    // Changes a copy, so a failed save leaves m_rules as it was and the window open with the edits
    // still in its widgets.
    ImportRules next = m_rules;
    next.setRules(kExpense, tableRules(kExpense));
    next.setRules(kIncome, tableRules(kIncome));
    next.setDefaultItem(kExpense, ui->comboDefaultExpense->currentText());
    next.setDefaultItem(kIncome, ui->comboDefaultIncome->currentText());
    try {
        next.save(ListFiles::listPath(m_programDir, ImportRules::kFile));
    } catch (const LedgerError& e) {
        MessageBoxes::error(e.text());
        return;
    }
    m_rules = next;
    accept();
}
