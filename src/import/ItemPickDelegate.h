#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// Edits a cell of its view with a drop-down of the texts the model gives for it
// under choicesRole (a QStringList); a pick is stored at once. There is one editor
// at a time, opened with its list by a click on the cell, and the other cells of
// the column are painted as drop-downs: a column of a hundred thousand rows holds
// no widget per row.
class ItemPickDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    ItemPickDelegate(int choicesRole, QAbstractItemView* view);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    int m_choicesRole;
    QAbstractItemView* m_view;
    bool m_openedByClick = false; // the editor being made shows its list at once
};
