/*
 * Lets a test deal with a window whose exec() blocks the caller: whenModal() is called before the
 * window opens, and its timer then fires inside that window's event loop. waitForActiveModal()
 * waits in place instead.
 */
#include "Modal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

void whenModal(std::function<void(QWidget*)> action, int timeoutMs)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, timeoutMs, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // Stopped before the action, which may process events and would otherwise let the
            // timer fire again.
            timer->stop();
            timer->deleteLater();
            action(modal);
            return;
        }
        if (clock.elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            QTest::qFail("no modal window appeared", __FILE__, __LINE__);
        }
    });
    timer->start();
}

bool waitForActiveModal(int timeoutMs)
{
    return QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, timeoutMs);
}
