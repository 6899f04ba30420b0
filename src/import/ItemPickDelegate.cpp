/*
 * Draws item cells as closed drop-downs and puts a real combo box over a cell while it is being
 * edited. A left click goes through editorEvent to the view's edit(), which calls back into
 * createEditor and setEditorData. Picking an entry emits commitData, which leads to setModelData,
 * and then closeEditor.
 */
#include "ItemPickDelegate.h"

#include "Guard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QTimer>

ItemPickDelegate::ItemPickDelegate(int choicesRole, QAbstractItemView* view)
    : QStyledItemDelegate(view), m_choicesRole(choicesRole), m_view(view)
{
}

QWidget* ItemPickDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex& index) const
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->addItems(index.data(m_choicesRole).toStringList());
    // The signals are not const but createEditor is, hence the cast. commitData has to come before
    // closeEditor, since the pick is read from the combo box while it still exists.
    auto* self = const_cast<ItemPickDelegate*>(this);
    connect(combo, &QComboBox::activated, self, [self, combo] {
        guarded([&] {
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
    });
    // A click on the cell opens the list, as a click on a drop-down does.
    if (m_openedByClick)
        QTimer::singleShot(0, combo, [combo] { guarded([combo] { combo->showPopup(); }); });
    return combo;
}

void ItemPickDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = static_cast<QComboBox*>(editor);
    // A text missing from the list gives index -1, so nothing is selected and setModelData leaves
    // the model as it was.
    combo->setCurrentIndex(
        combo->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void ItemPickDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const
{
    const auto* combo = static_cast<const QComboBox*>(editor);
    if (combo->currentIndex() >= 0)
        model->setData(index, combo->currentText(), Qt::EditRole);
}

void ItemPickDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    // Fills the cell's text, font and colours from the model. The text is taken aside before it is
    // cleared, so it is drawn once, inside the box, and not also underneath it.
    initStyleOption(&cell, index);
    const QString text = cell.text;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The cell's background and selection as in the other columns, under the box.
    cell.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    QStyleOptionComboBox box;
    box.rect = option.rect;
    // Other state flags, such as selected or hovered, stay with the cell background and do not
    // reach the box.
    box.state = option.state & (QStyle::State_Enabled | QStyle::State_Active);
    box.palette = option.palette;
    box.fontMetrics = option.fontMetrics;
    box.direction = option.direction;
    box.frame = true;
    box.editable = false;
    // The style works out the field from the box's rectangle, direction and frame, so those are
    // set before this call, and the text is shortened to the width it gives.
    const QRect field =
        style->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxEditField, widget);
    box.currentText = option.fontMetrics.elidedText(text, Qt::ElideRight, field.width());
    painter->save();
    style->drawComplexControl(QStyle::CC_ComboBox, &box, painter, widget);
    style->drawControl(QStyle::CE_ComboBoxLabel, &box, painter, widget);
    painter->restore();
}

bool ItemPickDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // A cell that already has a widget over it, such as an open editor, is left to the base class,
    // so a second release does not start another edit.
    if (event->type() == QEvent::MouseButtonRelease && m_view && index.isValid() &&
        (index.flags() & Qt::ItemIsEditable) && !m_view->indexWidget(index)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint())) {
            // edit() creates the editor before it returns, so the flag reaches just that one.
            // Editors opened in other ways, such as by a key, do not drop their list by
            // themselves.
            m_openedByClick = true;
            m_view->edit(index);
            m_openedByClick = false;
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
