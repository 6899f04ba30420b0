#include "AppExit.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace AppExit {
namespace {

std::function<void()>& currentObserver()
{
    static std::function<void()> observer;
    return observer;
}

bool& quitRequested()
{
    static bool requestedFlag = false;
    return requestedFlag;
}

} // namespace

void quit()
{
    if (currentObserver()) {
        currentObserver()();
        return;
    }
    quitRequested() = true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // exit() ends the loops that run now; the queued quit ends the main loop
    // should it start only later.
    QCoreApplication::exit(0);
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool requested()
{
    return quitRequested();
}

void setObserver(std::function<void()> observer)
{
    currentObserver() = std::move(observer);
}

} // namespace AppExit
