/*
 * Shows the deleted entries in a read-only table and lets the user restore some or forget all.
 * RecycleBin does the work on the ledger; Model only holds the list last read, and fillGrid()
 * reads it anew after each change so that grid rows and entries keep the same numbering. Restored
 * keys also go to the journal's undo stack, and m_journalChanged tells the caller to reread. The
 * close button ends the dialog with reject(), so the caller must ask journalChanged() and not the
 * dialog's result.
 */
#include "FormRecycleBin.h"

#include "Guard.h"
#include "MessageBoxes.h"
#include "TDataModule2.h"
#include "TextRules.h"

#include <iterator>
#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The binned entries as the grid shows them, one row each.
class FormRecycleBin::Model final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The swap has to lie between the two reset calls: they make the view drop its old indexes and
    // selection and read the new rows.
    void setEntries(QVector<RecycleBin::Entry> entries)
    {
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
    }
    const QVector<RecycleBin::Entry>& entries() const { return m_entries; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A table has no child rows, so a valid parent must give 0 here and in columnCount().
        return parent.isValid() ? 0 : int(m_entries.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : kColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_entries.size())
            return {};
        if (role == Qt::TextAlignmentRole && index.column() == kAmountColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        const RecycleBin::Entry& entry = m_entries.at(index.row());
        switch (index.column()) {
        case 0:
            return entry.deletedAt;
        case 1:
            // An entry without a valid date shows a blank cell.
            return entry.values.date.isValid() ? TextRules::dateText(entry.values.date) : QString();
        case 2:
            return entry.values.direction;
        case 3:
            return entry.values.item;
        case kAmountColumn:
            return entry.values.amount;
        case 5:
            return entry.values.member;
        default:
            return entry.values.remark;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The range test also guards the index into captions; whatever it turns away gets the base
        // class's answer.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
            return QAbstractTableModel::headerData(section, orientation, role);
        static const char* const captions[kColumns] = {"删除时间", "日期", "方向", "项目",
                                                       "金额",     "成员", "备注"};
        return QString::fromUtf8(captions[section]);
    }

private:
    static constexpr int kColumns = 7;
    static constexpr int kAmountColumn = 4;
    QVector<RecycleBin::Entry> m_entries;
};

// m_undo is a reference into the data module's journal, so the data module must outlive this
// window.
FormRecycleBin::FormRecycleBin(TDataModule2& dataModule, QWidget* parent)
    : QDialog(parent), m_bin(dataModule.ledger(), dataModule.writer()),
      m_undo(dataModule.journal().undoStack())
{
    setObjectName(QStringLiteral("FormRecycleBin"));
    setWindowTitle(QStringLiteral("回收站"));
    setModal(true);

    m_model = new Model(this);
    gridBin = new QTableView(this);
    gridBin->setObjectName(QStringLiteral("gridBin"));
    gridBin->setModel(m_model);
    gridBin->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridBin->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gridBin->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridBin->verticalHeader()->hide();
    gridBin->horizontalHeader()->setStretchLastSection(true);
    // Six widths for seven columns: the last one, the remark, stretches over the space left.
    const int widths[] = {140, 90, 50, 120, 80, 60};
    for (int column = 0; column < int(std::size(widths)); ++column)
        gridBin->setColumnWidth(column, widths[column]);
    buttonRestore = new QPushButton(QStringLiteral("恢复"), this);
    buttonRestore->setObjectName(QStringLiteral("buttonRestore"));
    buttonEmptyBin = new QPushButton(QStringLiteral("清空回收站"), this);
    buttonEmptyBin->setObjectName(QStringLiteral("buttonEmptyBin"));
    buttonClose = new QPushButton(QStringLiteral("关闭"), this);
    buttonClose->setObjectName(QStringLiteral("buttonClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonEmptyBin);
    buttons->addStretch(1);
    buttons->addWidget(buttonRestore);
    buttons->addWidget(buttonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gridBin, 1);
    layout->addLayout(buttons);
    resize(720, 400);

    connectGuarded(buttonRestore, &QPushButton::clicked, this, &FormRecycleBin::buttonRestoreClick);
    connectGuarded(buttonEmptyBin, &QPushButton::clicked, this, &FormRecycleBin::buttonEmptyBinClick);
    connect(buttonClose, &QPushButton::clicked, this, &QDialog::reject);
    fillGrid();
}

FormRecycleBin::~FormRecycleBin() = default;

void FormRecycleBin::fillGrid()
{
    m_model->setEntries(m_bin.list());
    buttonEmptyBin->setEnabled(m_model->rowCount() > 0);
}

void FormRecycleBin::buttonRestoreClick()
{
    QVector<qint64> keys;
    // selectedRows() gives one index for each selected row, not one per cell, so a key is
    // collected once. The row number leads straight into entries(), which holds as long as the
    // grid is filled only through setEntries().
    for (const QModelIndex& row : gridBin->selectionModel()->selectedRows())
        keys << m_model->entries().at(row.row()).binKey;
    if (keys.isEmpty()) {
        MessageBoxes::note(QStringLiteral("请先选中要恢复的记录。"));
        return;
    }
    // A failed restore changes nothing (one transaction): the guard's error box tells it.
    const QVector<qint64> restored = m_bin.restore(keys);
    // Only the keys that restore() reports back reach the undo stack, not those asked for. The
    // flag is never reset, so one successful restore counts until the window goes.
    if (!restored.isEmpty()) {
        m_journalChanged = true;
        m_undo.restored(restored);
    }
    fillGrid();
}

// No is the preselected answer, so a hasty Enter keeps the bin. The journal's entries are not
// touched, hence neither m_journalChanged nor the undo stack is involved.
void FormRecycleBin::buttonEmptyBinClick()
{
    const auto answer = MessageBoxes::titled(
        MessageBoxes::applicationTitle(), QStringLiteral("清空回收站后，其中的记录将无法恢复。确定清空吗？"),
        MessageBoxes::Icon::Question, {MessageBoxes::Button::Yes, MessageBoxes::Button::No},
        MessageBoxes::Button::No);
    if (answer != MessageBoxes::Button::Yes)
        return;
    m_bin.empty();
    fillGrid();
}
