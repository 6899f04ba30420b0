/*
 * Works out a row's background and weight from row numbers alone, then lets the widget's style
 * draw the cell with them. The dataset is asked for its current row at each paint, so no copy has
 * to be kept in step.
 */
#include "RowPainter.h"

#include "Colors.h"
#include "Dataset.h"

#include <QApplication>
#include <QPainter>

RowPainter::RowPainter(Dataset* dataset, bool boldSelectedRow, QObject* parent)
    : QStyledItemDelegate(parent), m_dataset(dataset), m_boldSelectedRow(boldSelectedRow)
{
}

RowPainter::RowLook RowPainter::lookFor(int row, int currentRow, bool boldSelectedRow,
                                        const QColor& windowColour)
{
    // A negative row is not current, even when currentRow is -1 because there is no dataset.
    if (row >= 0 && row == currentRow)
        return {Colors::selectedRow, boldSelectedRow};
    // Row 1 is record 2 and gets the stripe; row 0 is record 1 and keeps the window colour.
    const bool evenRecord = row >= 0 && (row + 1) % 2 == 0;
    return {evenRecord ? Colors::evenRow : windowColour, false};
}

void RowPainter::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const int currentRow = m_dataset ? m_dataset->currentRow() : -1;
    const RowLook look =
        lookFor(index.row(), currentRow, m_boldSelectedRow, cell.palette.color(QPalette::Base));

    // The dataset's current row is the selection: no style highlight on top of it.
    cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    cell.backgroundBrush = look.background;
    cell.font.setBold(look.bold);
    // The metrics still belong to the font before setBold, so text would be measured too narrow.
    cell.fontMetrics = QFontMetrics(cell.font);
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::HighlightedText, QPalette::WindowText})
        cell.palette.setColor(role, Qt::black);

    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
}
