// The program's own start (src/main.cpp and App::run) with clocks, for finding
// where the start-up time goes when it is measured from outside
// (scripts/startup-outside.sh --trace puts it in place of zhangbu). Without
// ZB_START_TRACE it behaves as the program. With it, standard error gets each
// step of the start after Return and every event whose handling took 2 ms or
// more, in ms since Return reached the login window, each with the process's
// processor time since then.
#include "App.h"
#include "AppExit.h"
#include "ProgramStart.h"

#include <cstdio>
#include <ctime>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

namespace {

bool g_trace = false;
qint64 g_returnNs = -1;
qint64 g_returnCpuNs = 0;

qint64 clockNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void mark(const char* what)
{
    if (!g_trace || g_returnNs < 0)
        return;
    std::fprintf(stderr, "start-trace %9.1f ms (cpu %7.1f ms) %s\n",
                 (clockNs(CLOCK_MONOTONIC) - g_returnNs) / 1e6,
                 (clockNs(CLOCK_PROCESS_CPUTIME_ID) - g_returnCpuNs) / 1e6, what);
}

class TracingApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!g_trace)
            return QApplication::notify(receiver, event);
        const QEvent::Type type = event->type();
        if (g_returnNs < 0 && type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                g_returnNs = clockNs(CLOCK_MONOTONIC);
                g_returnCpuNs = clockNs(CLOCK_PROCESS_CPUTIME_ID);
            }
        }
        // Taken before the call: the receiver may be gone after it.
        const char* className = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        const qint64 startNs = clockNs(CLOCK_MONOTONIC);
        const qint64 startCpuNs = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 endNs = clockNs(CLOCK_MONOTONIC);
        if (g_returnNs >= 0 && endNs - startNs >= 2000000)
            std::fprintf(stderr,
                         "start-trace %9.1f ms .. %9.1f ms (cpu %7.1f ms) depth %d event %d to %s \"%s\"\n",
                         (startNs - g_returnNs) / 1e6, (endNs - g_returnNs) / 1e6,
                         (clockNs(CLOCK_PROCESS_CPUTIME_ID) - startCpuNs) / 1e6, m_depth, int(type),
                         className, qPrintable(name));
        return handled;
    }

private:
    int m_depth = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    g_trace = !qEnvironmentVariableIsEmpty("ZB_START_TRACE");
    TracingApplication application(argc, argv);
    App::setUpLook(application);
    ProgramStart start(QApplication::applicationDirPath());
    ProgramStart::Hooks hooks;
    hooks.loggedIn = [] { mark("login accepted (password checked), login window gone"); };
    hooks.dataOpened = [](TDataModule2&) { mark("data module open"); };
    hooks.beforeShow = [](TForm1&) { mark("main window built"); };
    switch (start.run(hooks)) {
    case ProgramStart::Outcome::Running:
        break;
    case ProgramStart::Outcome::Failed:
        return 1;
    case ProgramStart::Outcome::SecondCopy:
    case ProgramStart::Outcome::LoggedOut:
        return 0;
    }
    mark("main window shown (show() returned)");
    if (AppExit::requested())
        return 0;
    QTimer::singleShot(0, [] { mark("event loop running"); });
    return application.exec();
}
