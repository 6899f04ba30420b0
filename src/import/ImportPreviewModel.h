#pragma once

#include "ImportPlan.h"

#include <QAbstractTableModel>

// The preview grid's rows: one per bill row, a check box in the first column,
// the item editable where the row takes one. Rows that cannot be imported are grey.
class ImportPreviewModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Import, Date, Direction, Item, Amount, Member, Remark, State, ColumnCount };
    // The items a row may take (QStringList), for the item editor.
    static constexpr int ItemsRole = Qt::UserRole + 1;

    explicit ImportPreviewModel(QObject* parent = nullptr);

    // Shows this plan; returns the one shown before.
    ImportPlan setPlan(ImportPlan plan);
    const ImportPlan& plan() const { return m_plan; }

    void setMember(const QString& member);
    void applyRules(const ImportRules& rules);
    void checkNew();
    void uncheckAll();
    // See ImportPlan::markImported.
    void markImported(const QVector<int>& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void rowsChanged(int first, int last);
    void allRowsChanged(int firstColumn, int lastColumn);
    QVariant displayText(int row, int column) const;

    ImportPlan m_plan;
};
