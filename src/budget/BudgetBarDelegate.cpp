#include "BudgetBarDelegate.h"

#include <cmath>
#include <QPainter>

BudgetBarDelegate::BudgetBarDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QColor BudgetBarDelegate::barColor(double share)
{
    if (share > 1.0)
        return QColor(220, 53, 53);
    if (share > 0.8)
        return QColor(240, 150, 30);
    return QColor(60, 170, 80);
}

QString BudgetBarDelegate::percentText(double share)
{
    return QString::number(std::llround(share * 100)) + QLatin1Char('%');
}

void BudgetBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    QStyledItemDelegate::paint(painter, plain, QModelIndex());
    const QVariant value = index.data(kShareRole);
    if (!value.isValid())
        return;
    const double share = value.toDouble();
    const QRect frame = option.rect.adjusted(3, 3, -3, -3);
    painter->save();
    painter->setPen(QColor(170, 170, 170));
    painter->setBrush(Qt::white);
    painter->drawRect(frame.adjusted(0, 0, -1, -1));
    const int filled = int(std::lround(frame.width() * std::clamp(share, 0.0, 1.0)));
    if (filled > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(barColor(share));
        painter->drawRect(QRect(frame.left(), frame.top(), filled, frame.height()));
    }
    painter->setPen(Qt::black);
    painter->drawText(frame, Qt::AlignCenter, percentText(share));
    painter->restore();
}
