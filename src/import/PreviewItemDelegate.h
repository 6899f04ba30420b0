#pragma once

#include <QStyledItemDelegate>

// Edits a preview row's item with a drop-down of its direction's items
// (ImportPreviewModel::ItemsRole); a pick is stored at once.
class PreviewItemDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
