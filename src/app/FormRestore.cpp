/*
 * Lists the ledger's backup copies and puts the chosen one in the ledger's place. fillGrid() reads
 * the copies into m_copies and shows them in the same order, so a grid row number is also an index
 * into that list; sorting the grid alone would break this. Only an intact copy can be selected,
 * and the button's state and its handler test this again. A successful restore sets m_restored and
 * accepts, while a failed one refills the list and leaves the window open.
 */
#include "FormRestore.h"

#include "Guard.h"
#include "LedgerError.h"
#include "Logging.h"
#include "MessageBoxes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

FormRestore::FormRestore(const QString& ledgerPath, const QByteArray& key, QWidget* parent)
    : QDialog(parent), m_ledgerPath(ledgerPath), m_key(key)
{
    setObjectName(QStringLiteral("FormRestore"));
    setWindowTitle(QStringLiteral("从备份恢复"));
    setModal(true);

    auto* intro = new QLabel(
        QStringLiteral("程序每天第一次启动时自动备份账簿。选择一份完好的备份，点击“恢复”："), this);
    intro->setObjectName(QStringLiteral("labelRestoreIntro"));
    intro->setWordWrap(true);
    gridBackups = new QTableWidget(0, 4, this);
    gridBackups->setObjectName(QStringLiteral("gridBackups"));
    gridBackups->setHorizontalHeaderLabels(
        {QStringLiteral("日期"), QStringLiteral("记录数"), QStringLiteral("大小"), QStringLiteral("状态")});
    gridBackups->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridBackups->setSelectionMode(QAbstractItemView::SingleSelection);
    gridBackups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridBackups->verticalHeader()->hide();
    gridBackups->horizontalHeader()->setStretchLastSection(true);
    gridBackups->setColumnWidth(0, 150);
    gridBackups->setColumnWidth(1, 80);
    gridBackups->setColumnWidth(2, 80);
    buttonRestore = new QPushButton(QStringLiteral("恢复"), this);
    buttonRestore->setObjectName(QStringLiteral("buttonRestore"));
    buttonClose = new QPushButton(QStringLiteral("关闭"), this);
    buttonClose->setObjectName(QStringLiteral("buttonClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttonRestore);
    buttons->addWidget(buttonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(gridBackups, 1);
    layout->addLayout(buttons);
    resize(460, 340);

    connectGuarded(buttonRestore, &QPushButton::clicked, this, &FormRestore::buttonRestoreClick);
    connect(buttonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(gridBackups, &QTableWidget::itemSelectionChanged, this, &FormRestore::selectionChanged);
    fillGrid();
}

QString FormRestore::stateText(LedgerBackups::State state)
{
    switch (state) {
    case LedgerBackups::State::Intact:
        return QStringLiteral("完好");
    case LedgerBackups::State::Newer:
        return QStringLiteral("版本较新");
    // Damaged leaves the switch for the shared return, so a value outside the three named states
    // would also read as damaged.
    case LedgerBackups::State::Damaged:
        break;
    }
    return QStringLiteral("已损坏");
}

QString FormRestore::sizeText(qint64 bytes)
{
    constexpr qint64 kib = 1024;
    // Kilobytes are rounded up, so a file of 1 byte shows as "1 KB" and only an empty one as "0
    // KB". From 1048576 bytes on it is megabytes with one decimal: 1572864 gives "1.5 MB".
    if (bytes < kib * kib)
        return QStringLiteral("%1 KB").arg((bytes + kib - 1) / kib);
    return QStringLiteral("%1 MB").arg(double(bytes) / double(kib * kib), 0, 'f', 1);
}

void FormRestore::fillGrid()
{
    // Every copy is opened and checked: a wait cursor while that runs.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_copies = LedgerBackups::list(LedgerBackups::folderFor(m_ledgerPath), m_key);
    QApplication::restoreOverrideCursor();
    // Deletes the old cells but keeps the column captions, which clear() would remove as well.
    gridBackups->clearContents();
    gridBackups->setRowCount(int(m_copies.size()));
    for (int row = 0; row < m_copies.size(); ++row) {
        const LedgerBackups::Copy& copy = m_copies[row];
        const bool intact = copy.state == LedgerBackups::State::Intact;
        // A damaged copy gets an empty count, while a newer one still shows its number of entries.
        const QStringList cells{copy.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                copy.state == LedgerBackups::State::Damaged ? QString()
                                                                            : QString::number(copy.entries),
                                sizeText(copy.size), stateText(copy.state)};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // A damaged or newer copy is shown but cannot be chosen.
            item->setFlags(intact ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
            if (column == 1 || column == 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The grid takes ownership of the item here.
            gridBackups->setItem(row, column, item);
        }
    }
    // Called directly because filling the grid need not change the selection: on the first fill
    // nothing was selected before or after, no signal comes, and the button would stay enabled.
    selectionChanged();
}

void FormRestore::selectionChanged()
{
    const QList<QTableWidgetItem*> chosen = gridBackups->selectedItems();
    // The selection is a single row, so its first cell is enough to find the copy. The empty test
    // must come first, as first() on an empty list is not allowed.
    buttonRestore->setEnabled(!chosen.isEmpty() &&
                              m_copies.value(chosen.first()->row()).state == LedgerBackups::State::Intact);
}

void FormRestore::buttonRestoreClick()
{
    const QList<QTableWidgetItem*> chosen = gridBackups->selectedItems();
    if (chosen.isEmpty())
        return;
    // Taken by value, so state and path stay those of the row the user chose while the question is
    // open.
    const LedgerBackups::Copy copy = m_copies.value(chosen.first()->row());
    if (copy.state != LedgerBackups::State::Intact)
        return;
    // No is the preselected answer, so Enter alone does not replace the ledger.
    const auto answer =
        MessageBoxes::titled(MessageBoxes::applicationTitle(),
                             QStringLiteral("用所选备份替换当前账簿吗？当前账簿会先另存为一份备份。"),
                             MessageBoxes::Icon::Question,
                             {MessageBoxes::Button::Yes, MessageBoxes::Button::No}, MessageBoxes::Button::No);
    if (answer != MessageBoxes::Button::Yes)
        return;
    try {
        LedgerBackups::restore(m_ledgerPath, m_key, copy.path, LedgerBackups::folderFor(m_ledgerPath));
    } catch (const LedgerError& error) {
        qCWarning(zbData).noquote() << "restore failed:" << error.text();
        MessageBoxes::note(QStringLiteral("不能从备份恢复：%1").arg(error.text()));
        // A copy of the current ledger may have been written before the failure.
        fillGrid();
        return;
    }
    // Set before accept(), because slots connected to the dialog's accepted signal run inside that
    // call and may ask restored().
    m_restored = true;
    accept();
}
