#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QLabel;

// Labels on one line of their parent, each as wide as its text. They keep their
// designed places while the texts fit; a longer text pushes the labels after it
// to the right, and when the line would pass the parent's right edge the labels
// before it close up to the left as far as needed.
class LabelRow final : public QObject
{
    Q_OBJECT
public:
    // The labels' present geometry is their designed place. gaps[i] is the least
    // space before label i (gaps[0] is not used). Rearranges when the parent resizes.
    LabelRow(const QList<QLabel*>& labels, const QList<int>& gaps, QObject* parent = nullptr);

    // Sizes each label to its text and places the line.
    void arrange();

    // The x of each label from its designed x and its width: forward, no label
    // left of its designed x or closer than its gap; then, when the last one
    // passes right, drawn back from the right edge, never left of 0.
    static QList<int> positions(const QList<int>& designed, const QList<int>& widths, const QList<int>& gaps,
                                int right);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QLabel>> m_labels;
    QList<int> m_designedX;
    QList<int> m_centreY;
    QList<int> m_gaps;
};
