/*
 * Runs long work while the window's events go on, on a second thread (onThread) or in timer slices
 * on the calling thread (inSteps). Both hold their caller in a local event loop until the work
 * ends. They share m_cancel, which stays set until resume, so every step started after a cancel
 * returns false at once. from and to give each step its share of one bar, which show moves forward
 * only.
 */
#include "ImportLongRun.h"

#include <exception>
#include <memory>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

// The dialog shows after this long, and the bar moves this often.
constexpr int kShowAfterMs = 500;
constexpr int kTickMs = 50;
// Work done here runs in slices this long, so the window never waits longer for its events.
constexpr int kSliceMs = 20;

} // namespace

ImportLongRun::ImportLongRun(QWidget* window) : m_window(window)
{
    dialog();
}

ImportLongRun::~ImportLongRun() = default;

QProgressDialog& ImportLongRun::dialog()
{
    if (!m_dialog) {
        m_dialog = std::make_unique<QProgressDialog>(QStringLiteral("正在读取账单…"), QStringLiteral("取消"),
                                                     0, kScale, m_window);
        m_dialog->setWindowTitle(m_window->windowTitle());
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(kShowAfterMs);
        // Otherwise the dialog would reset and hide itself on reaching kScale, although another
        // step may still follow.
        m_dialog->setAutoReset(false);
        m_dialog->setAutoClose(false);
        QObject::connect(m_dialog.get(), &QProgressDialog::canceled, m_dialog.get(),
                         [this] { m_cancel = true; });
        m_dialog->setValue(0);
    }
    return *m_dialog;
}

bool ImportLongRun::onThread(const std::function<void(const CsvTable::Progress&)>& work, int from, int to)
{
    if (m_cancel)
        return false;
    m_done = from;
    const CsvTable::Progress progress = [this, from, to](int permille) {
        // Runs as part of the work, so it only stores an atomic; the timer below moves the bar on
        // the calling thread. From 200 to 600, a permille of 500 gives 200 + 400 * 500 / 1000 =
        // 400.
        m_done = from + (to - from) * qBound(0, permille, 1000) / 1000;
        return !m_cancel;
    };
    std::exception_ptr failure;
    bool stopped = false;
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work(progress);
        } catch (const CsvTable::Stopped&) {
            stopped = true;
        } catch (...) {
            // An exception must not leave the thread's function, which would end the program; it
            // is carried over and thrown again after the wait.
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [this] { show(m_done); });
    tick.start(kTickMs);
    thread->start();
    loop.exec();
    // The loop also ends when the program quits: the work stops before anything goes.
    if (!thread->isFinished())
        m_cancel = true;
    // The thread's function uses this call's locals by reference, so it must have ended before
    // they are read or destroyed.
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
    return !stopped && !m_cancel;
}

bool ImportLongRun::inSteps(const std::function<int()>& step, int from, int to)
{
    if (m_cancel)
        return false;
    std::exception_ptr failure;
    bool done = false;
    QEventLoop loop;
    QTimer slice;
    QObject::connect(&slice, &QTimer::timeout, &loop, [&] {
        try {
            QElapsedTimer clock;
            clock.start();
            int reached = 0;
            // At least one step runs per slice, and the clock is asked only between steps, so a
            // single slow step can exceed kSliceMs.
            do
                reached = step();
            while (reached < kScale && !m_cancel && clock.elapsed() < kSliceMs);
            done = reached >= kScale;
            show(from + (to - from) * reached / kScale);
        } catch (...) {
            failure = std::current_exception();
        }
        if (done || failure || m_cancel)
            loop.quit();
    });
    // An interval of 0 fires again as soon as the waiting events have been handled.
    slice.start(0);
    loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    return done;
}

void ImportLongRun::hide()
{
    // Gone, timer and all; the next step makes it anew, to show after a moment again.
    m_dialog.reset();
}

void ImportLongRun::show(int value)
{
    if (value > dialog().value())
        dialog().setValue(value);
}
