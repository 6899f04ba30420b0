/*
 * Lays out a line of labels again from their designed places each time, so repeated calls do not
 * drift. arrange measures the texts, positions computes the x values, and a resize of the first
 * label's parent triggers it.
 */
#include "LabelRow.h"

#include <QEvent>
#include <QLabel>

LabelRow::LabelRow(const QList<QLabel*>& labels, const QList<int>& gaps, QObject* parent)
    : QObject(parent), m_gaps(gaps)
{
    for (QLabel* label : labels) {
        m_labels.append(label);
        m_designedX.append(label->x());
        m_centreY.append(label->geometry().center().y());
    }
    // Missing gaps become 0, so positions can index one for each label.
    m_gaps.resize(m_labels.size());
    if (!labels.isEmpty() && labels.first()->parentWidget())
        labels.first()->parentWidget()->installEventFilter(this);
}

QList<int> LabelRow::positions(const QList<int>& designed, const QList<int>& widths, const QList<int>& gaps,
                               int right)
{
    const qsizetype count = designed.size();
    QList<int> x(count);
    for (qsizetype i = 0; i < count; ++i)
        x[i] = i == 0 ? designed[0] : qMax(designed[i], x[i - 1] + widths[i - 1] + gaps[i]);
    if (count == 0 || x.last() + widths.last() <= right)
        return x;

    // Designed 10 and 100, widths 120 and 50, gap 8, right 180: the forward pass gives 10 and 138,
    // ending at 188. Drawn back, they stand at 130 and 2.
    int limit = right;
    for (qsizetype i = count - 1; i >= 0; --i) {
        x[i] = qMin(x[i], limit - widths[i]);
        limit = x[i] - gaps[i];
    }
    // A line wider than its parent starts at 0 and runs past the right edge.
    for (qsizetype i = 0; i < count; ++i)
        x[i] = i == 0 ? qMax(x[0], 0) : qMax(x[i], x[i - 1] + widths[i - 1] + gaps[i]);
    return x;
}

void LabelRow::arrange()
{
    QList<int> widths;
    int right = 0;
    for (const QPointer<QLabel>& label : std::as_const(m_labels)) {
        // Once one label is gone, the line stays as it is.
        if (!label)
            return;
        const QMargins margins = label->contentsMargins();
        const int textWidth = label->fontMetrics().horizontalAdvance(label->text()) + margins.left() +
                              margins.right() + 2 * label->margin();
        // A word-wrapped label's hint can be narrower than its text on one line.
        widths.append(qMax(label->sizeHint().width(), textWidth));
        right = label->parentWidget() ? label->parentWidget()->width() : 0;
    }
    const QList<int> x = positions(m_designedX, widths, m_gaps, right);
    for (qsizetype i = 0; i < m_labels.size(); ++i) {
        const int height = m_labels[i]->sizeHint().height();
        // Undoes QRect::center: y 20 and height 15 have centre 27, and 27 - 7 is 20 again.
        m_labels[i]->setGeometry(x[i], m_centreY[i] - (height - 1) / 2, widths[i], height);
    }
}

bool LabelRow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && !m_labels.isEmpty() && m_labels.first() &&
        watched == m_labels.first()->parentWidget())
        arrange();
    return false;
}
