#pragma once

#include "Dataset.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QTableView>

class RowPainter;

// The read-only data grid of a dataset: whole-row single selection kept in step
// with the dataset's current row, preset columns (field, width) or every column
// of the result, money-green titles, fixed row height (usable as a promoted
// widget in designer forms).
class DataGrid final : public QTableView
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    // The font of every data grid, titles included.
    static QFont gridFont();

    void setDataset(Dataset* dataset);
    Dataset* dataset() const { return m_dataset; }

    // Shows only these fields, in this order, with these widths in pixels; kept
    // (with the user's own moves and widths) each time the dataset reopens.
    // An empty list shows every column of the result.
    void setPresetColumns(const QList<QPair<QString, int>>& columns);
    QList<QPair<QString, int>> presetColumns() const { return m_presetColumns; }

    // Width of the column shown at this position, for grids without preset columns.
    void setColumnWidthAt(int visualPosition, int width);

    // Installs the row painter; the journal grid paints its current row in bold.
    void setRowPainter(bool boldSelectedRow);

signals:
    // A double-click anywhere in the grid, also below the last row.
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void showDatasetRow(int row);
    void gridRowChanged(const QModelIndex& current);
    void rememberColumns();
    void applyColumns();
    int firstShownColumn() const;

    QPointer<Dataset> m_dataset;
    QPointer<RowPainter> m_painter;
    QList<QPair<QString, int>> m_presetColumns;
    bool m_syncing = false;
    bool m_modelChanging = false;
};
