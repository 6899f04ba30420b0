/*
 * Shows the recurring entries that have come due in a modal grid and turns the user's answer into
 * one write. The constructor lays out m_found row by row, so a grid row and the occurrence at the
 * same index belong together. "记账" pairs each occurrence with its check box and amount text, reads
 * the item lists again and hands the batch to DueEntries::write. Success sets m_written, informs
 * the undo stack and closes the dialog, while a refused rule leaves it open for correction.
 */
#include "FormDueEntries.h"

#include "Guard.h"
#include "JournalWriter.h"
#include "ListFiles.h"
#include "MessageBoxes.h"
#include "TextRules.h"
#include "UndoStack.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The values double as column indexes. Columns is the count, 7, and Date marks where the text
// cells begin, after the check box.
enum Column { Write, Date, Direction, Item, Amount, Member, Remark, Columns };

} // namespace

FormDueEntries::FormDueEntries(const DueEntries::Found& found, JournalWriter& writer, UndoStack& undo,
                               const QString& programDir, QWidget* parent)
    : QDialog(parent), m_found(found), m_writer(writer), m_undo(undo), m_programDir(programDir)
{
    setObjectName(QStringLiteral("FormDueEntries"));
    setWindowTitle(QStringLiteral("到期的定期收支"));
    setModal(true);

    auto* intro =
        new QLabel(QStringLiteral("以下定期收支已到期。勾选的将记账，未勾选的将跳过，以后不再提示。"), this);
    intro->setObjectName(QStringLiteral("labelIntro"));
    labelNotOffered = new QLabel(this);
    labelNotOffered->setObjectName(QStringLiteral("labelNotOffered"));
    if (m_found.notOffered > 0)
        labelNotOffered->setText(
            QStringLiteral("另有 %1 条更早的到期记录已不再提示（每条定期收支最多提示最近 %2 条）。")
                .arg(m_found.notOffered)
                .arg(DueEntries::kMostPerRule));
    labelNotOffered->setVisible(m_found.notOffered > 0);

    gridDue = new QTableWidget(int(m_found.due.size()), Columns, this);
    gridDue->setObjectName(QStringLiteral("gridDue"));
    gridDue->setHorizontalHeaderLabels(
        {QStringLiteral("记账"), QStringLiteral("日期"), QStringLiteral("方向"), QStringLiteral("项目"),
         QStringLiteral("金额"), QStringLiteral("成员"), QStringLiteral("备注")});
    gridDue->verticalHeader()->hide();
    gridDue->horizontalHeader()->setStretchLastSection(true);
    // These triggers apply to the whole grid; which cells can be edited is decided by the item
    // flags set below.
    gridDue->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    DueEntries::ItemLists lists;
    // Stays false-safe for the marking below: without lists that were read, no row is painted red.
    bool listsRead = true;
    try {
        lists = readLists();
    } catch (const LedgerError&) {
        listsRead = false; // said at "记账", where the lists are read again
    }
    for (int row = 0; row < m_found.due.size(); ++row) {
        const EntryValues& values = m_found.due.at(row).values;
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        check->setCheckState(Qt::Checked);
        gridDue->setItem(row, Write, check);
        const QStringList cells = {TextRules::dateText(values.date),
                                   values.direction,
                                   values.item,
                                   values.amount,
                                   values.member,
                                   values.remark};
        // The texts start at Date, so Amount, column 4, takes cells.at(3). The order of cells must
        // follow the enum.
        for (int column = Date; column < Columns; ++column) {
            auto* cell = new QTableWidgetItem(cells.at(column - Date));
            // A new table item is editable by default, so leaving out ItemIsEditable locks the
            // other columns and Amount keeps the default.
            if (column != Amount)
                cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            else
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            gridDue->setItem(row, column, cell);
        }
        // An item no longer on its list: marked, and refused at "记账".
        if (listsRead && !DueEntries::itemListed(values, lists)) {
            gridDue->item(row, Item)->setForeground(Qt::red);
            gridDue->item(row, Item)->setToolTip(QStringLiteral("这个项目已不在收支项目中"));
        }
    }
    gridDue->resizeColumnsToContents();

    buttonWriteDue = new QPushButton(QStringLiteral("记账"), this);
    buttonWriteDue->setObjectName(QStringLiteral("buttonWriteDue"));
    buttonWriteDue->setDefault(true);
    buttonLater = new QPushButton(QStringLiteral("稍后"), this);
    buttonLater->setObjectName(QStringLiteral("buttonLater"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttonWriteDue);
    buttons->addWidget(buttonLater);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(labelNotOffered);
    layout->addWidget(gridDue, 1);
    layout->addLayout(buttons);
    resize(760, 420);

    connectGuarded(buttonWriteDue, &QPushButton::clicked, this, &FormDueEntries::buttonWriteDueClick);
    connect(buttonLater, &QPushButton::clicked, this, &QDialog::reject);
}

FormDueEntries::~FormDueEntries() = default;

// Reads the files afresh on each call, so the check at "记账" uses the lists as they are then, not
// as they were when the dialog opened. Income comes first, then expense.
DueEntries::ItemLists FormDueEntries::readLists() const
{
    return {ListFiles::readEntries(ListFiles::listPath(m_programDir, ListFiles::kIncomeItems)),
            ListFiles::readEntries(ListFiles::listPath(m_programDir, ListFiles::kExpenseItems))};
}

void FormDueEntries::buttonWriteDueClick()
{
    QVector<DueEntries::Choice> choices;
    for (int row = 0; row < m_found.due.size(); ++row) {
        // Starts from the stored occurrence and replaces only the amount, the one value the grid
        // lets the user change. The rows are not sorted, so the index still matches m_found.
        DueEntries::Choice choice{m_found.due.at(row),
                                  gridDue->item(row, Write)->checkState() == Qt::Checked};
        choice.due.values.amount = gridDue->item(row, Amount)->text();
        choices.append(choice);
    }
    QVector<qint64> keys;
    try {
        keys = DueEntries::write(m_writer, choices, readLists());
    } catch (const LedgerError& error) {
        // A broken rule is something the user can correct here, so it becomes a note and the
        // dialog stays open. Other kinds leave this method for the guarded connection.
        if (error.kind() != LedgerError::Kind::Rule)
            throw;
        MessageBoxes::note(MessageBoxes::withFullStop(error.text()));
        return;
    }
    // Reached only once the write has returned, and set even without keys, since skip records
    // count as written too. Only returned keys go to the undo stack.
    m_written = true;
    if (!keys.isEmpty())
        m_undo.dueWritten(keys);
    accept();
}
