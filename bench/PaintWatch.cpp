/*
 * Acts as an event filter on the watched widgets and counts their paint events in m_paints, which
 * runs parallel to m_widgets by index. Callers arm it, start the action and then wait, which spins
 * the event loop until no count is zero.
 */
#include "PaintWatch.h"

#include "LedgerError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

PaintWatch::PaintWatch(const QList<QWidget*>& widgets)
{
    for (QWidget* widget : widgets) {
        if (!widget)
            throw LedgerError(QStringLiteral("a widget to watch is missing"));
        m_widgets.append(widget);
        m_paints.append(0);
        widget->installEventFilter(this);
    }
}

PaintWatch::~PaintWatch()
{
    for (const QPointer<QWidget>& widget : std::as_const(m_widgets)) {
        // The QPointer turns null when its widget is deleted first, so the filter is removed from
        // living widgets alone.
        if (widget)
            widget->removeEventFilter(this);
    }
}

bool PaintWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        for (int i = 0; i < m_widgets.size(); ++i) {
            if (m_widgets[i] == watched)
                ++m_paints[i];
        }
    }
    return QObject::eventFilter(watched, event);
}

void PaintWatch::arm()
{
    QCoreApplication::processEvents();
    for (int& paints : m_paints)
        paints = 0;
}

bool PaintWatch::allPainted() const
{
    for (const int paints : m_paints) {
        if (paints == 0)
            return false;
    }
    return true;
}

void PaintWatch::waitForAll(const char* what, int timeoutMs)
{
    QElapsedTimer wait;
    wait.start();
    QCoreApplication::processEvents();
    while (!allPainted() && wait.elapsed() < timeoutMs)
        QCoreApplication::processEvents();
    // Checked again because the last pass may have painted after the deadline. A widget deleted
    // before painting keeps its zero and is reported as deleted.
    if (allPainted())
        return;
    QStringList missing;
    for (int i = 0; i < m_widgets.size(); ++i) {
        if (m_paints[i] == 0)
            missing << (m_widgets[i] ? m_widgets[i]->objectName() : QStringLiteral("(deleted)"));
    }
    throw LedgerError(
        QStringLiteral("%1: no paint of %2").arg(QLatin1String(what), missing.join(QStringLiteral(", "))));
}
