#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Counts the paint events of a few widgets, so an action can be timed until
// what it changed has reached the screen. For a scroll area, watch its viewport.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(const QList<QWidget*>& widgets);
    ~PaintWatch() override;

    // Lets pending events run, then forgets every paint so far.
    void arm();
    // Processes events until every watched widget has painted since arm();
    // throws LedgerError naming what did not paint within the timeout.
    void waitForAll(const char* what, int timeoutMs = 20000);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool allPainted() const;

    QList<QPointer<QWidget>> m_widgets;
    QList<int> m_paints;
};
