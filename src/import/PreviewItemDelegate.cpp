/*
 * Gives a preview row's item cell a combo box filled from the model's list for that row. The pick
 * travels from the activated signal through commitData to setModelData.
 */
#include "PreviewItemDelegate.h"

#include "Guard.h"
#include "ImportPreviewModel.h"

#include <QComboBox>

QWidget* PreviewItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const
{
    auto* combo = new QComboBox(parent);
    combo->addItems(index.data(ImportPreviewModel::ItemsRole).toStringList());
    auto* self = const_cast<PreviewItemDelegate*>(this);
    // Commit comes before close, because setModelData reads the combo box.
    QObject::connect(combo, &QComboBox::activated, self, [self, combo] {
        guarded([&] {
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
    });
    return combo;
}

void PreviewItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = static_cast<QComboBox*>(editor);
    // An item not in the list gives -1, which setModelData takes as nothing to store.
    combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
}

void PreviewItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const
{
    auto* combo = static_cast<QComboBox*>(editor);
    if (combo->currentIndex() >= 0)
        model->setData(index, combo->currentText(), Qt::EditRole);
}
