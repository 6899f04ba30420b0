/*
 * Keeps a table view and a Dataset on the same current row, and shows the dataset's columns in a
 * preset order and width. Row changes travel both ways: gridRowChanged passes the grid's row to
 * the dataset, showDatasetRow brings the dataset's row to the grid, and m_syncing stops one from
 * setting off the other. m_modelChanging mutes the first direction while rows are inserted,
 * removed or reset. Around a reset, rememberColumns saves the layout before the header is rebuilt
 * and applyColumns puts it back afterwards.
 */
#include "DataGrid.h"

#include "Colors.h"
#include "Dataset.h"
#include "Guard.h"
#include "RowPainter.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScopedValueRollback>

DataGrid::DataGrid(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setSortingEnabled(false);
    setTabKeyNavigation(false);
    setFont(gridFont());

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    // Measured after setFont above, so the row height follows the grid font: a font 11 pixels high
    // gives 17 and is raised to 18, one 16 high gives 22.
    verticalHeader()->setDefaultSectionSize(qMax(18, fontMetrics().height() + 6));

    QHeaderView* titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setStretchLastSection(false);
    titles->setHighlightSections(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: %1; color: black;"
                                         " border: none; border-right: 1px solid gray;"
                                         " border-bottom: 1px solid gray; padding: 1px 3px; }")
                              .arg(Colors::moneyGreen.name()));
}

// The column widths were made for a 9-point font: at 11 pixels a bold date fits
// 70 pixels and a bold seven-character amount 50, the style's cell margins
// included, and the CJK face stays crisp.
QFont DataGrid::gridFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
    font.setPixelSize(11);
    return font;
}

void DataGrid::setDataset(Dataset* dataset)
{
    // Drops the old dataset's connections to this grid, so its later signals can't move the row or
    // raise the flag here.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (!dataset) {
        setModel(nullptr);
        return;
    }

    // While rows come and go the view moves its own current index; the dataset
    // sets its current row itself once the change is done. Connected before the
    // view's own handlers, so the flag is up before the view reacts.
    auto changing = [this] { m_modelChanging = true; };
    connect(dataset, &QAbstractItemModel::rowsAboutToBeInserted, this, changing);
    connect(dataset, &QAbstractItemModel::rowsAboutToBeRemoved, this, changing);
    // The layout has to be read now: the reset makes the header build its sections anew, and the
    // user's order and widths would be gone by modelReset.
    connect(dataset, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_modelChanging = true;
        rememberColumns();
    });

    // setModel gives the view a new selection model and leaves the old one to the caller, so it is
    // kept here to be deleted. The comparison spares it when setModel did not replace it.
    QItemSelectionModel* oldSelection = selectionModel();
    setModel(dataset);
    if (oldSelection && oldSelection != selectionModel())
        oldSelection->deleteLater();

    // Slots run in the order they were connected. Connected after setModel, these follow the
    // view's own handlers, so the flag drops once the view has finished moving its current index.
    auto changed = [this] { m_modelChanging = false; };
    connect(dataset, &QAbstractItemModel::rowsInserted, this, changed);
    connect(dataset, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(dataset, &QAbstractItemModel::modelReset, this, [this] {
        m_modelChanging = false;
        applyColumns();
        showDatasetRow(m_dataset ? m_dataset->currentRow() : -1);
    });
    // This connection belongs to the selection model that setModel just made, so it can't be made
    // any earlier.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { guarded([&] { gridRowChanged(current); }); });
    connect(dataset, &Dataset::currentRowChanged, this,
            [this](int row) { guarded([&] { showDatasetRow(row); }); });

    // Columns come first, because showDatasetRow needs a visible column to place the current index
    // in.
    applyColumns();
    showDatasetRow(dataset->currentRow());
}

void DataGrid::setPresetColumns(const QList<QPair<QString, int>>& columns)
{
    m_presetColumns = columns;
    applyColumns();
}

void DataGrid::setColumnWidthAt(int visualPosition, int width)
{
    // The position counts hidden columns too. One outside the header gives -1 and is ignored.
    const int logical = horizontalHeader()->logicalIndex(visualPosition);
    if (logical >= 0)
        setColumnWidth(logical, width);
}

void DataGrid::setRowPainter(bool boldSelectedRow)
{
    // The painter receives the dataset held at this moment, so setDataset has to come first. The
    // view does not own its delegate: the new one is installed before the old one is deleted, and
    // the view never points at a dead painter.
    auto* painter = new RowPainter(m_dataset, boldSelectedRow, this);
    setItemDelegate(painter);
    delete m_painter;
    m_painter = painter;
    viewport()->update();
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class reports a double-click with an index, and so just on a cell; the signal
    // without arguments is sent below the last row as well.
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

void DataGrid::showDatasetRow(int row)
{
    // Repaints before the early return: the row bar follows the dataset's current row, which has
    // also changed when the grid itself started the change and m_syncing is set.
    viewport()->update();
    if (m_syncing || !m_dataset || !selectionModel())
        return;
    // Setting the current index below fires currentRowChanged, and gridRowChanged then returns at
    // once. The rollback lowers the flag on every way out, exceptions included.
    QScopedValueRollback<bool> syncing(m_syncing, true);
    if (row < 0 || row >= m_dataset->rowCount()) {
        selectionModel()->clear();
        return;
    }
    // Keeps the user's column when the row moves, unless it is hidden or there was none.
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column < 0 || isColumnHidden(column))
        column = firstShownColumn();
    if (column < 0)
        return;
    const QModelIndex index = m_dataset->index(row, column);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void DataGrid::gridRowChanged(const QModelIndex& current)
{
    viewport()->update();
    if (m_syncing || m_modelChanging || !m_dataset || !current.isValid())
        return;
    // A click on row 4 while the dataset is at row 2 calls setCurrentRow(4); a currentRowChanged
    // sent back during that call just repaints.
    QScopedValueRollback<bool> syncing(m_syncing, true);
    m_dataset->setCurrentRow(current.row());
}

int DataGrid::firstShownColumn() const
{
    // Walks the header as displayed, not in field order: with sections shown as 2, 0, 1 and
    // section 2 hidden, the result is 0. It is -1 when no column is visible.
    const QHeaderView* titles = horizontalHeader();
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int logical = titles->logicalIndex(visual);
        if (!titles->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

// Before the dataset reopens, the columns as the user left them (order and
// widths) become the preset, so they stay for the rest of the run.
void DataGrid::rememberColumns()
{
    if (m_presetColumns.isEmpty() || !m_dataset || m_dataset->columnCount() == 0)
        return;
    const QHeaderView* titles = horizontalHeader();
    // A header out of step with the dataset would pair widths with the wrong field names, so the
    // old preset stays.
    if (titles->count() != m_dataset->columnCount())
        return;
    QList<QPair<QString, int>> shown;
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int logical = titles->logicalIndex(visual);
        if (titles->isSectionHidden(logical))
            continue;
        shown.append({m_dataset->fieldName(logical), titles->sectionSize(logical)});
    }
    // Fields of the preset that this result lacked keep their place at the end.
    for (const auto& column : std::as_const(m_presetColumns)) {
        // Names are compared without case, or "Date" and "DATE" would both enter the preset. With
        // A 50, B 70, C 40 preset, B dragged to the front at 90 and C absent from the result, the
        // new preset is B 90, A 50, C 40.
        bool present = false;
        for (const auto& s : std::as_const(shown))
            present = present || s.first.compare(column.first, Qt::CaseInsensitive) == 0;
        if (!present)
            shown.append(column);
    }
    m_presetColumns = shown;
}

void DataGrid::applyColumns()
{
    if (!m_dataset || m_presetColumns.isEmpty())
        return;
    QHeaderView* titles = horizontalHeader();
    const int count = m_dataset->columnCount();
    if (titles->count() != count)
        return;
    // Hiding everything first makes "hidden" mean "not placed yet" in the loop below, so a field
    // named twice in the preset is placed once, at its first mention.
    for (int logical = 0; logical < count; ++logical)
        setColumnHidden(logical, true);
    int position = 0;
    for (const auto& [name, width] : std::as_const(m_presetColumns)) {
        const int logical = m_dataset->fieldIndex(name);
        if (logical < 0 || !isColumnHidden(logical))
            continue;
        setColumnHidden(logical, false);
        // Slots below position are already filled and stay put, since the section moved comes from
        // that slot or further right. For fields 0, 1, 2 and a preset of 2 then 0, the order
        // becomes 2, 0, 1 and the second move changes nothing. A name the result lacks uses up no
        // slot.
        titles->moveSection(titles->visualIndex(logical), position++);
        setColumnWidth(logical, width);
    }
}
