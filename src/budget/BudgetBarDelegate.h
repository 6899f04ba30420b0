#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// Paints a budget row's share spent as a bar with its percentage: green up to
// 80 %, orange past 80 %, red past 100 %. The share comes from kShareRole.
class BudgetBarDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kShareRole = Qt::UserRole + 1;

    explicit BudgetBarDelegate(QObject* parent = nullptr);

    // The bar's colour for a share (0.5 = half the budget spent).
    static QColor barColor(double share);
    // "90%": the share as a whole percentage.
    static QString percentText(double share);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
