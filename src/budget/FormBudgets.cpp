#include "FormBudgets.h"

#include "AmountValidator.h"
#include "BudgetBarDelegate.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "MessageBoxes.h"
#include "TDataModule2.h"
#include "TextRules.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kEveryMonth = QStringLiteral("每月");
const QString kThisMonthOnly = QStringLiteral("仅本月");
const QColor kMissingColour(200, 0, 0);

// The list's entries less blank lines; a list that cannot be read adds its
// message to errors and gives no entries.
QStringList readList(const QString& path, QStringList& errors)
{
    QStringList entries;
    try {
        for (const QString& entry : ListFiles::readEntries(path)) {
            if (!TextRules::trimmed(entry).isEmpty())
                entries.append(entry);
        }
    } catch (const LedgerError& e) {
        errors.append(MessageBoxes::withFullStop(e.text()));
    }
    return entries;
}

QStandardItem* cell(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    item->setTextAlignment(alignment);
    return item;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* result = new QPushButton(text, parent);
    result->setObjectName(QLatin1String(name));
    result->setAutoDefault(false);
    return result;
}

} // namespace

FormBudgets::FormBudgets(TDataModule2& dataModule, const QString& programDir, QWidget* parent,
                         const QDate& firstMonth)
    : QDialog(parent), m_data(dataModule), m_programDir(programDir)
{
    setObjectName(QStringLiteral("FormBudgets"));
    setWindowTitle(QStringLiteral("预算"));
    resize(760, 480);

    m_previous = button(QStringLiteral("上个月"), "buttonPreviousMonth", this);
    m_next = button(QStringLiteral("下个月"), "buttonNextMonth", this);
    m_monthEdit = new QDateEdit(this);
    m_monthEdit->setObjectName(QStringLiteral("editMonth"));
    m_monthEdit->setDisplayFormat(QStringLiteral("yyyy-MM"));
    m_monthEdit->setCalendarPopup(true);
    auto* monthRow = new QHBoxLayout;
    monthRow->addWidget(new QLabel(QStringLiteral("月份："), this));
    monthRow->addWidget(m_previous);
    monthRow->addWidget(m_monthEdit);
    monthRow->addWidget(m_next);
    monthRow->addStretch();

    m_model = new QStandardItemModel(0, 7, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("项目"), QStringLiteral("成员"), QStringLiteral("重复"), QStringLiteral("预算"),
         QStringLiteral("已支出"), QStringLiteral("剩余"), QStringLiteral("进度")});
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("gridBudgets"));
    m_table->setModel(m_model);
    m_table->setItemDelegateForColumn(BarColumn, new BudgetBarDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(ItemColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(BarColumn, QHeaderView::Fixed);
    m_table->setColumnWidth(BarColumn, 140);

    m_item = new QComboBox(this);
    m_item->setObjectName(QStringLiteral("comboItem"));
    m_item->setMinimumWidth(160);
    m_member = new QComboBox(this);
    m_member->setObjectName(QStringLiteral("comboMember"));
    m_repeat = new QComboBox(this);
    m_repeat->setObjectName(QStringLiteral("comboRepeat"));
    m_repeat->addItems({kEveryMonth, kThisMonthOnly});
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("editAmount"));
    m_amount->setValidator(new AmountValidator(m_amount));
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(new QLabel(QStringLiteral("项目："), this));
    editRow->addWidget(m_item, 1);
    editRow->addWidget(new QLabel(QStringLiteral("成员："), this));
    editRow->addWidget(m_member);
    editRow->addWidget(new QLabel(QStringLiteral("重复："), this));
    editRow->addWidget(m_repeat);
    editRow->addWidget(new QLabel(QStringLiteral("金额："), this));
    editRow->addWidget(m_amount);

    m_new = button(QStringLiteral("新建"), "buttonNew", this);
    m_save = button(QStringLiteral("保存"), "buttonSave", this);
    m_delete = button(QStringLiteral("删除"), "buttonDelete", this);
    m_close = button(QStringLiteral("关闭"), "buttonClose", this);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    for (QPushButton* b : {m_new, m_save, m_delete, m_close})
        buttonRow->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(monthRow);
    layout->addWidget(m_table, 1);
    layout->addLayout(editRow);
    layout->addLayout(buttonRow);

    connect(m_previous, &QPushButton::clicked, this, [this] { setMonth(m_monthEdit->date().addMonths(-1)); });
    connect(m_next, &QPushButton::clicked, this, [this] { setMonth(m_monthEdit->date().addMonths(1)); });
    connect(m_monthEdit, &QDateEdit::dateChanged, this, [this] {
        if (month() != m_shownMonth)
            fillTable();
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &FormBudgets::rowChosen);
    connect(m_new, &QPushButton::clicked, this, &FormBudgets::newClicked);
    connect(m_save, &QPushButton::clicked, this, &FormBudgets::saveClicked);
    connect(m_delete, &QPushButton::clicked, this, &FormBudgets::deleteClicked);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    readLists();
    loadEditor({});
    setMonth(firstMonth.isValid() ? firstMonth : QDate::currentDate());
    if (m_shownMonth.isEmpty())
        fillTable();
}

void FormBudgets::open(TDataModule2& dataModule, const QString& programDir, QWidget* parent)
{
    FormBudgets window(dataModule, programDir, parent);
    window.exec();
}

QString FormBudgets::month() const
{
    return m_monthEdit->date().toString(QStringLiteral("yyyy-MM"));
}

void FormBudgets::setMonth(const QDate& anyDayOfMonth)
{
    m_monthEdit->setDate(QDate(anyDayOfMonth.year(), anyDayOfMonth.month(), 1));
}

void FormBudgets::readLists()
{
    QStringList errors;
    // A first-level item that the list holds only through its sub-items ("餐饮--早餐")
    // is offered as well, before its first sub-item: its budget counts them all.
    m_items.clear();
    for (const QString& entry :
         readList(ListFiles::listPath(m_programDir, ListFiles::kExpenseItems), errors)) {
        const qsizetype separator = entry.indexOf(QStringLiteral("--"));
        if (separator > 0 && !m_items.contains(entry.left(separator)))
            m_items.append(entry.left(separator));
        if (!m_items.contains(entry))
            m_items.append(entry);
    }
    m_members = readList(ListFiles::listPath(m_programDir, ListFiles::kMembers), errors);
    if (!errors.isEmpty())
        MessageBoxes::error(errors.join(QLatin1Char('\n')));
}

void FormBudgets::fillChoices(QComboBox* combo, const QString& first, const QStringList& entries,
                              const QString& chosen)
{
    combo->clear();
    combo->addItem(first);
    combo->addItems(entries);
    // A stored choice the list no longer holds stays visible, marked, so the row can be seen and deleted.
    if (!chosen.isEmpty() && chosen != first && !entries.contains(chosen)) {
        combo->addItem(chosen);
        combo->setItemData(combo->count() - 1, kMissingColour, Qt::ForegroundRole);
    }
    const int index =
        chosen.isEmpty() ? 0 : combo->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(index);
}

void FormBudgets::fillTable()
{
    m_shownMonth = month();
    try {
        m_lines = Budgets::monthReport(m_data.ledger(), m_shownMonth);
    } catch (const LedgerError& e) {
        m_lines.clear();
        MessageBoxes::error(e.text());
    }
    const QSignalBlocker block(m_table->selectionModel());
    m_model->setRowCount(0);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    int editedRow = -1;
    for (const Budgets::MonthLine& line : m_lines) {
        const Budgets::Budget& b = line.budget;
        QStandardItem* item = cell(b.item);
        if (b.item != Budgets::kAllExpenses && !m_items.contains(b.item)) {
            item->setForeground(kMissingColour);
            item->setToolTip(QStringLiteral("该项目已不在支出项目列表中"));
        }
        QStandardItem* member = cell(b.member);
        if (b.member != Budgets::kWholeFamily && !m_members.contains(b.member)) {
            member->setForeground(kMissingColour);
            member->setToolTip(QStringLiteral("该成员已不在成员列表中"));
        }
        QStandardItem* remaining = cell(line.remaining, right);
        if (line.share > 1.0)
            remaining->setForeground(kMissingColour);
        QStandardItem* bar = cell(QString());
        bar->setData(line.share, BudgetBarDelegate::kShareRole);
        bar->setToolTip(BudgetBarDelegate::percentText(line.share));
        m_model->appendRow({item, member, cell(b.month.isEmpty() ? kEveryMonth : kThisMonthOnly),
                            cell(b.amount, right), cell(line.spent, right), remaining, bar});
        if (b.id == m_editedId)
            editedRow = m_model->rowCount() - 1;
    }
    if (editedRow >= 0)
        m_table->selectRow(editedRow);
    else if (m_editedId != 0)
        loadEditor({});
}

void FormBudgets::rowChosen()
{
    const int row = m_table->currentIndex().row();
    if (row >= 0 && row < m_lines.size())
        loadEditor(m_lines.at(row).budget);
}

void FormBudgets::loadEditor(const Budgets::Budget& budget)
{
    m_editedId = budget.id;
    fillChoices(m_item, Budgets::kAllExpenses, m_items, budget.item);
    fillChoices(m_member, Budgets::kWholeFamily, m_members, budget.member);
    m_repeat->setCurrentIndex(budget.id != 0 && !budget.month.isEmpty() ? 1 : 0);
    m_amount->setText(budget.amount);
    m_delete->setEnabled(budget.id != 0);
}

Budgets::Budget FormBudgets::editedBudget() const
{
    Budgets::Budget budget;
    budget.id = m_editedId;
    budget.item = m_item->currentText();
    budget.member = m_member->currentText();
    budget.amount = TextRules::trimmed(m_amount->text());
    if (m_repeat->currentIndex() == 1)
        budget.month = m_shownMonth;
    // A one-month budget being changed keeps its own month.
    if (m_editedId != 0 && m_repeat->currentIndex() == 1) {
        for (const Budgets::MonthLine& line : m_lines) {
            if (line.budget.id == m_editedId && !line.budget.month.isEmpty())
                budget.month = line.budget.month;
        }
    }
    return budget;
}

void FormBudgets::newClicked()
{
    m_table->clearSelection();
    m_table->setCurrentIndex(QModelIndex());
    loadEditor({});
    m_amount->setFocus();
}

void FormBudgets::saveClicked()
{
    const Budgets::Budget budget = editedBudget();
    if (budget.item != Budgets::kAllExpenses && !m_items.contains(budget.item)) {
        MessageBoxes::note(QStringLiteral("“%1”已不在支出项目列表中，请选择列表中的项目。").arg(budget.item));
        return;
    }
    if (budget.member != Budgets::kWholeFamily && !m_members.contains(budget.member)) {
        MessageBoxes::note(QStringLiteral("“%1”已不在成员列表中，请选择列表中的成员。").arg(budget.member));
        return;
    }
    try {
        if (budget.id == 0)
            m_editedId = Budgets::add(m_data.ledger(), budget);
        else
            Budgets::update(m_data.ledger(), budget);
    } catch (const LedgerError& e) {
        if (e.kind() == LedgerError::Kind::Rule)
            MessageBoxes::note(MessageBoxes::withFullStop(e.text()));
        else
            MessageBoxes::error(e.text());
        return;
    }
    fillTable();
}

void FormBudgets::deleteClicked()
{
    if (m_editedId == 0)
        return;
    const auto answer =
        MessageBoxes::titled(MessageBoxes::applicationTitle(), QStringLiteral("确定删除这条预算吗？"),
                             MessageBoxes::Icon::Question,
                             {MessageBoxes::Button::Yes, MessageBoxes::Button::No}, MessageBoxes::Button::No);
    if (answer != MessageBoxes::Button::Yes)
        return;
    try {
        Budgets::remove(m_data.ledger(), m_editedId);
    } catch (const LedgerError& e) {
        MessageBoxes::error(e.text());
        return;
    }
    loadEditor({});
    fillTable();
}
