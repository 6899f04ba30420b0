#pragma once

#include "Dataset.h"

#include <QColor>
#include <QPointer>
#include <QStyledItemDelegate>

// Paints a grid's data cells: the dataset's current row on a light green bar
// (bold where asked), the other rows striped light blue and window colour by
// record number, black text everywhere. Colour never depends on a cell's value.
class RowPainter final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    struct RowLook
    {
        QColor background;
        bool bold = false;
    };

    RowPainter(Dataset* dataset, bool boldSelectedRow, QObject* parent = nullptr);

    // row and currentRow count from 0; the record number of a row is row + 1.
    static RowLook lookFor(int row, int currentRow, bool boldSelectedRow, const QColor& windowColour);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QPointer<Dataset> m_dataset;
    bool m_boldSelectedRow;
};
