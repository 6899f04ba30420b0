/*
 * Edits the ledger's recurring rules in a modal dialog: a read-only grid lists them and one set of
 * editors below holds the selected rule or a new one. m_editing links the two, with 0 making a
 * save add a rule and another value making it update the rule with that id. Rules come from the
 * ledger through fillGrid into m_rules, whose indexes match the grid rows, and through showRule
 * into the editors. They go back through readRule, a rule check and the add or update, after which
 * the grid is filled again.
 */
#include "FormRecurring.h"

#include "Guard.h"
#include "ListFiles.h"
#include "MessageBoxes.h"
#include "PickerFill.h"
#include "Recurrence.h"
#include "TextRules.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Sets the object name and returns the same pointer with its concrete type, so a control can be
// created, named and stored in one expression.
template <class T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Monday comes first because a weekly schedule holds its day as index + 1: 周一 is 1 and 周日 is 7.
// The texts are UTF-8 bytes and need fromUtf8.
const char* const kWeekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};

// A whole number typed in a field; 0 for an empty or other text.
int wholeNumber(const QString& text)
{
    bool ok = false;
    // toInt also refuses "1.5" and a number too large for an int. The resulting 0 lies below the
    // minimum of 1 that readRule asks of the interval and the count, so such input ends in its
    // note.
    const int value = TextRules::trimmed(text).toInt(&ok);
    return ok ? value : 0;
}

} // namespace

FormRecurring::FormRecurring(Ledger& ledger, const QString& programDir, QWidget* parent)
    : QDialog(parent), m_ledger(ledger), m_programDir(programDir)
{
    setObjectName(QStringLiteral("FormRecurring"));
    setWindowTitle(QStringLiteral("定期收支"));
    setModal(true);

    gridRules = named(new QTableWidget(0, 8, this), "gridRules");
    gridRules->setHorizontalHeaderLabels(
        {QStringLiteral("方向"), QStringLiteral("项目"), QStringLiteral("金额"), QStringLiteral("成员"),
         QStringLiteral("备注"), QStringLiteral("周期"), QStringLiteral("开始"), QStringLiteral("结束")});
    gridRules->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridRules->setSelectionMode(QAbstractItemView::SingleSelection);
    gridRules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridRules->verticalHeader()->hide();
    gridRules->horizontalHeader()->setStretchLastSection(true);

    comboDirection = named(new QComboBox(this), "comboDirection");
    // showRule selects by position: index 0 is 支 and index 1 is 收.
    comboDirection->addItems({QStringLiteral("支"), QStringLiteral("收")});
    comboItem = named(new QComboBox(this), "comboItem");
    // Editable so that showRule can display a stored item through setEditText even when the list
    // file does not contain it.
    comboItem->setEditable(true);
    editAmount = named(new QLineEdit(this), "editAmount");
    comboMember = named(new QComboBox(this), "comboMember");
    comboMember->setEditable(true);
    editRemark = named(new QLineEdit(this), "editRemark");
    comboFlag = named(new QComboBox(this), "comboFlag");
    comboFlag->addItems({QStringLiteral("是"), QStringLiteral("否")});

    comboPeriod = named(new QComboBox(this), "comboPeriod");
    // The order must equal the numeric values of Schedule::Period, because showRule and readRule
    // cast between the index and the enum. The pages of stackWhen and the units in
    // comboPeriodChange follow the same order.
    comboPeriod->addItems({QStringLiteral("按月"), QStringLiteral("按周"), QStringLiteral("按年")});
    editInterval = named(new QLineEdit(QStringLiteral("1"), this), "editInterval");
    editInterval->setMaximumWidth(50);
    stackWhen = named(new QStackedWidget(this), "stackWhen");
    // As high as its spin boxes: the taller form beside it must not stretch this row.
    stackWhen->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    spinDay = named(new QSpinBox(this), "spinDay");
    spinDay->setRange(1, 31);
    comboWeekday = named(new QComboBox(this), "comboWeekday");
    for (const char* day : kWeekdays)
        comboWeekday->addItem(QString::fromUtf8(day));
    spinMonth = named(new QSpinBox(this), "spinMonth");
    spinMonth->setRange(1, 12);
    spinYearDay = named(new QSpinBox(this), "spinYearDay");
    spinYearDay->setRange(1, 31);
    // Appends one page to stackWhen with each widget followed by its label. Both lists must have
    // the same length, since they are paired by index, and the calls below must come in the order
    // of comboPeriod.
    auto page = [this](QList<QWidget*> widgets, QList<QString> labels) {
        auto* holder = new QWidget(stackWhen);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < widgets.size(); ++i) {
            // The layout moves the widget from the dialog to the page's holder, so it is shown and
            // hidden with that page.
            row->addWidget(widgets.at(i));
            row->addWidget(new QLabel(labels.at(i), holder));
        }
        row->addStretch(1);
        stackWhen->addWidget(holder);
    };
    page({spinDay}, {QStringLiteral("日（超过当月天数时为月末）")});
    page({comboWeekday}, {QString()});
    page({spinMonth, spinYearDay}, {QStringLiteral("月"), QStringLiteral("日")});

    dateStart = named(new QDateEdit(QDate::currentDate(), this), "dateStart");
    dateStart->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateStart->setCalendarPopup(true);
    radioEndNever = named(new QRadioButton(QStringLiteral("不结束"), this), "radioEndNever");
    radioEndDate = named(new QRadioButton(QStringLiteral("结束于"), this), "radioEndDate");
    radioEndCount = named(new QRadioButton(QStringLiteral("共"), this), "radioEndCount");
    groupEnd = new QButtonGroup(this);
    groupEnd->addButton(radioEndNever);
    groupEnd->addButton(radioEndDate);
    groupEnd->addButton(radioEndCount);
    radioEndNever->setChecked(true);
    dateEnd = named(new QDateEdit(QDate::currentDate().addYears(1), this), "dateEnd");
    dateEnd->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateEnd->setCalendarPopup(true);
    editCount = named(new QLineEdit(this), "editCount");
    editCount->setMaximumWidth(60);

    buttonNew = named(new QPushButton(QStringLiteral("新建"), this), "buttonNew");
    buttonSave = named(new QPushButton(QStringLiteral("保存"), this), "buttonSave");
    buttonDelete = named(new QPushButton(QStringLiteral("删除"), this), "buttonDelete");
    buttonClose = named(new QPushButton(QStringLiteral("关闭"), this), "buttonClose");

    auto* entry = new QFormLayout;
    entry->addRow(QStringLiteral("方向"), comboDirection);
    entry->addRow(QStringLiteral("项目"), comboItem);
    entry->addRow(QStringLiteral("金额"), editAmount);
    entry->addRow(QStringLiteral("成员"), comboMember);
    entry->addRow(QStringLiteral("备注"), editRemark);
    entry->addRow(QStringLiteral("是否必须"), comboFlag);
    auto* every = new QHBoxLayout;
    every->addWidget(comboPeriod);
    every->addWidget(new QLabel(QStringLiteral("每"), this));
    every->addWidget(editInterval);
    labelIntervalUnit = named(new QLabel(this), "labelIntervalUnit");
    every->addWidget(labelIntervalUnit);
    every->addStretch(1);
    auto* ending = new QHBoxLayout;
    ending->addWidget(radioEndNever);
    ending->addWidget(radioEndDate);
    ending->addWidget(dateEnd);
    ending->addWidget(radioEndCount);
    ending->addWidget(editCount);
    ending->addWidget(new QLabel(QStringLiteral("期"), this));
    ending->addStretch(1);
    auto* when = new QFormLayout;
    // Each label beside its field: a wide field must not push its label onto a line of its own.
    when->setRowWrapPolicy(QFormLayout::DontWrapRows);
    entry->setRowWrapPolicy(QFormLayout::DontWrapRows);
    when->addRow(QStringLiteral("周期"), every);
    when->addRow(QStringLiteral("日期"), stackWhen);
    when->addRow(QStringLiteral("开始"), dateStart);
    when->addRow(QStringLiteral("结束"), ending);
    auto* editors = new QHBoxLayout;
    editors->addLayout(entry, 1);
    editors->addLayout(when, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonNew);
    buttons->addWidget(buttonSave);
    buttons->addWidget(buttonDelete);
    buttons->addStretch(1);
    buttons->addWidget(buttonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gridRules, 1);
    layout->addLayout(editors);
    layout->addLayout(buttons);
    resize(820, 520);

    connectGuarded(buttonNew, &QPushButton::clicked, this, &FormRecurring::buttonNewClick);
    connectGuarded(buttonSave, &QPushButton::clicked, this, &FormRecurring::buttonSaveClick);
    connectGuarded(buttonDelete, &QPushButton::clicked, this, &FormRecurring::buttonDeleteClick);
    connect(buttonClose, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(gridRules, &QTableWidget::itemSelectionChanged, this, &FormRecurring::gridRulesSelect);
    // activated fires only on a choice by the user, so showRule can set the direction from code
    // and has to call fillItems itself.
    connectGuarded(comboDirection, &QComboBox::activated, this, &FormRecurring::comboDirectionChange);
    // This signal also follows changes made from code, but not when the index stays the same.
    connectGuarded(comboPeriod, &QComboBox::currentIndexChanged, this, &FormRecurring::comboPeriodChange);
    // Fires for the button switched off as well as for the one switched on, so endModeChange runs
    // twice per change; it only reads the current state, so the repeat does no harm.
    connectGuarded(groupEnd, &QButtonGroup::buttonToggled, this, &FormRecurring::endModeChange);

    // The members must be listed before buttonNewClick, which preselects the first of them. Its
    // showRule call also fills the items.
    guarded([this] {
        fillMembers();
        fillGrid(0);
        buttonNewClick();
    });
}

FormRecurring::~FormRecurring() = default;

// The direction decides which file is read, so comboDirection must be set before this is called.
void FormRecurring::fillItems()
{
    const QString path =
        ListFiles::listPath(m_programDir, ListFiles::itemFileFor(comboDirection->currentText()));
    PickerFill::show(comboItem, PickerFill::read(comboItem, path));
}

void FormRecurring::fillMembers()
{
    const QString path = ListFiles::listPath(m_programDir, ListFiles::kMembers);
    PickerFill::show(comboMember, PickerFill::read(comboMember, path));
}

// Reads the rules again into m_rules and rebuilds the grid from them, selecting the rule with
// selectId. Passing 0 selects nothing, as 0 stands for a rule not yet stored. The editors are left
// alone, so the caller brings them up to date.
void FormRecurring::fillGrid(qint64 selectId)
{
    m_rules = RecurringRules::list(m_ledger);
    // Without the blocker, the selection changes below would reach gridRulesSelect and load a rule
    // into the editors halfway through the rebuild.
    const QSignalBlocker blocker(gridRules);
    gridRules->setRowCount(int(m_rules.size()));
    int selectRow = -1;
    for (int row = 0; row < m_rules.size(); ++row) {
        const RecurringRule& rule = m_rules.at(row);
        const QStringList cells = {rule.direction,
                                   rule.item,
                                   rule.amount,
                                   rule.member,
                                   rule.remark,
                                   Recurrence::describe(rule.schedule),
                                   TextRules::dateText(rule.schedule.start),
                                   Recurrence::describeEnd(rule.schedule)};
        for (int column = 0; column < cells.size(); ++column)
            gridRules->setItem(row, column, new QTableWidgetItem(cells.at(column)));
        if (rule.id == selectId)
            selectRow = row;
    }
    // A selection belongs to a row position, and after a reload that row may hold another rule.
    gridRules->clearSelection();
    if (selectRow >= 0)
        gridRules->selectRow(selectRow);
}

// Loads a rule into the editors and makes it the one that save and delete act on. The direction
// goes in first, then its item list, and only then the item text, so that filling the list cannot
// replace the text.
void FormRecurring::showRule(const RecurringRule& rule)
{
    m_editing = rule.id;
    comboDirection->setCurrentIndex(rule.direction == QStringLiteral("收") ? 1 : 0);
    fillItems();
    comboItem->setEditText(rule.item);
    editAmount->setText(rule.amount);
    if (!rule.member.isEmpty())
        comboMember->setEditText(rule.member);
    editRemark->setText(rule.remark);
    comboFlag->setCurrentIndex(rule.flag == QStringLiteral("否") ? 1 : 0);
    const Schedule& s = rule.schedule;
    comboPeriod->setCurrentIndex(int(s.period));
    editInterval->setText(QString::number(s.interval));
    // Schedule::day means a day of the month or a weekday depending on the period, so only the
    // matching editor takes it and the others fall back to their first value. A weekly rule with
    // day 3 selects index 2, 周三, and both day spin boxes show 1.
    spinDay->setValue(s.period == Schedule::Period::Month ? s.day : 1);
    comboWeekday->setCurrentIndex(s.period == Schedule::Period::Week ? s.day - 1 : 0);
    spinMonth->setValue(s.month);
    spinYearDay->setValue(s.period == Schedule::Period::Year ? s.day : 1);
    dateStart->setDate(s.start.isValid() ? s.start : QDate::currentDate());
    // A count takes precedence over an end date; with neither, the rule runs without end.
    if (s.count > 0) {
        radioEndCount->setChecked(true);
        editCount->setText(QString::number(s.count));
    } else if (s.end.isValid()) {
        radioEndDate->setChecked(true);
        dateEnd->setDate(s.end);
        editCount->clear();
    } else {
        radioEndNever->setChecked(true);
        editCount->clear();
    }
    // Called directly because the signals stay silent when the period or end mode is already the
    // one set, which would leave the page, the unit and the enabled fields unset on first display.
    comboPeriodChange();
    endModeChange();
    buttonDelete->setEnabled(m_editing != 0);
}

// Rejects only numbers the controls cannot supply; the rule's own conditions are left to
// RecurringRules::check. On false the rule is partly filled and must be dropped.
bool FormRecurring::readRule(RecurringRule& rule)
{
    rule.id = m_editing;
    rule.direction = comboDirection->currentText();
    rule.item = comboItem->currentText();
    rule.amount = editAmount->text();
    rule.member = comboMember->currentText();
    rule.remark = editRemark->text();
    rule.flag = comboFlag->currentText();
    Schedule& s = rule.schedule;
    s.period = Schedule::Period(comboPeriod->currentIndex());
    // An empty text, "0" and "1.5" come back as 0 and are refused just below.
    s.interval = wholeNumber(editInterval->text());
    if (s.interval < 1) {
        MessageBoxes::note(QStringLiteral("间隔必须是不小于 1 的整数。"));
        return false;
    }
    switch (s.period) {
    case Schedule::Period::Month:
        s.day = spinDay->value();
        break;
    case Schedule::Period::Week:
        s.day = comboWeekday->currentIndex() + 1;
        break;
    case Schedule::Period::Year:
        // The month is stored for yearly rules only; with the other periods the schedule keeps the
        // value it was built with.
        s.month = spinMonth->value();
        s.day = spinYearDay->value();
        break;
    }
    s.start = dateStart->date();
    // An invalid date stands for no end date. With the count reset to 0 below, at most one of the
    // two limits is set, whatever the disabled fields still contain.
    s.end = radioEndDate->isChecked() ? dateEnd->date() : QDate();
    s.count = 0;
    if (radioEndCount->isChecked()) {
        s.count = wholeNumber(editCount->text());
        if (s.count < 1) {
            MessageBoxes::note(QStringLiteral("期数必须是不小于 1 的整数。"));
            return false;
        }
    }
    return true;
}

// Sends a default rule through showRule, so a new rule takes the same path as a stored one. This
// relies on a default RecurringRule having id 0, which makes the next save add it.
void FormRecurring::buttonNewClick()
{
    RecurringRule rule;
    rule.direction = QStringLiteral("支");
    rule.schedule.start = QDate::currentDate();
    rule.schedule.day = QDate::currentDate().day();
    // This does signal gridRulesSelect, which returns at once on an empty selection.
    gridRules->clearSelection();
    showRule(rule);
    // showRule has just put the new rule's empty item into the box, so the first list entry is
    // chosen afterwards; -1 means no choice when the list is empty.
    comboItem->setCurrentIndex(comboItem->count() > 0 ? 0 : -1);
    if (comboMember->count() > 0)
        comboMember->setCurrentIndex(0);
}

void FormRecurring::buttonSaveClick()
{
    RecurringRule rule;
    if (!readRule(rule))
        return;
    try {
        // Checked before the ledger is touched, so a refusal leaves both the stored rule and the
        // typed values as they were. Errors from the add or update itself are not caught here and
        // go to the guarded connection.
        RecurringRules::check(rule);
    } catch (const LedgerError& error) {
        MessageBoxes::note(MessageBoxes::withFullStop(error.text()));
        return;
    }
    // The comma expression runs the update and then yields m_editing, so both branches give the id
    // to select.
    const qint64 id = m_editing == 0 ? RecurringRules::add(m_ledger, rule)
                                     : (RecurringRules::update(m_ledger, rule), m_editing);
    fillGrid(id);
    // Shows the rule as it was read back from the ledger. For an added rule this also moves
    // m_editing from 0 to the new id, so saving again updates it instead of adding a second one.
    // showRule does not change m_rules, so the loop stays valid.
    for (const RecurringRule& stored : m_rules) {
        if (stored.id == id)
            showRule(stored);
    }
}

void FormRecurring::buttonDeleteClick()
{
    if (m_editing == 0) {
        MessageBoxes::note(QStringLiteral("请先选中要删除的定期收支。"));
        return;
    }
    // "No" is the preselected answer, and anything other than "Yes" leaves the rule in place.
    const MessageBoxes::Button answer = MessageBoxes::titled(
        MessageBoxes::applicationTitle(), QStringLiteral("确定要删除这条定期收支吗？已记的账不受影响。"),
        MessageBoxes::Icon::Question, {MessageBoxes::Button::Yes, MessageBoxes::Button::No},
        MessageBoxes::Button::No);
    if (answer != MessageBoxes::Button::Yes)
        return;
    RecurringRules::remove(m_ledger, m_editing);
    fillGrid(0);
    // m_editing still names the removed rule at this point; starting a new one sets it back to 0.
    buttonNewClick();
}

void FormRecurring::gridRulesSelect()
{
    // Whole rows and single selection make this one range at most. Its top row indexes m_rules
    // directly, because the grid is filled in that order and not sorted.
    const QList<QTableWidgetSelectionRange> ranges = gridRules->selectedRanges();
    if (ranges.isEmpty())
        return;
    const int row = ranges.first().topRow();
    if (row >= 0 && row < m_rules.size())
        showRule(m_rules.at(row));
}

void FormRecurring::comboDirectionChange()
{
    fillItems();
}

void FormRecurring::comboPeriodChange()
{
    stackWhen->setCurrentIndex(comboPeriod->currentIndex());
    // "每 2 个月", "每 2 周", "每 2 年".
    static const char* const kUnits[] = {"个月", "周", "年"};
    // qBound keeps the array index valid even for -1, the index of a combo box without a
    // selection.
    labelIntervalUnit->setText(QString::fromUtf8(kUnits[qBound(0, comboPeriod->currentIndex(), 2)]));
}

// Derives both states from the radio buttons alone, so it may be called at any time. A disabled
// field keeps its value, and readRule ignores it.
void FormRecurring::endModeChange()
{
    dateEnd->setEnabled(radioEndDate->isChecked());
    editCount->setEnabled(radioEndCount->isChecked());
}
