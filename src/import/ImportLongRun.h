#pragma once

#include "CsvTable.h"

#include <atomic>
#include <functional>
#include <memory>
#include <QProgressDialog>

// A long step of reading a bill while the window keeps answering: work on a
// thread of its own, or here in slices of a few milliseconds, with a progress
// dialog that shows after a moment and whose "取消" stops the work.
class ImportLongRun final
{
public:
    // The dialog's bar runs from 0 to kScale.
    static constexpr int kScale = 1000;

    explicit ImportLongRun(QWidget* window);
    ~ImportLongRun();
    ImportLongRun(const ImportLongRun&) = delete;
    ImportLongRun& operator=(const ImportLongRun&) = delete;

    void cancel() { m_cancel = true; }
    // Goes on after a cancel that asked for the work to start over.
    void resume() { m_cancel = false; }
    bool mapping = false; // the generic CSV's rows are read under the chosen mapping

    // Runs work on a thread of its own, told how far it came as the part [from,
    // to] of the dialog's bar; this thread's events run meanwhile. False when
    // cancelled; what the work threw is thrown here.
    bool onThread(const std::function<void(const CsvTable::Progress&)>& work, int from, int to);

    // Runs step here again and again, for a few milliseconds at a time before the
    // window's events run, until it returns kScale; step tells how far it came
    // (0 to kScale) and the bar shows it as the part [from, to]. False when
    // cancelled; what a step threw is thrown here.
    bool inSteps(const std::function<int()>& step, int from, int to);

    // The dialog steps aside while the window asks the user something.
    void hide();

private:
    QProgressDialog& dialog();
    void show(int value);

    QWidget* m_window;
    std::unique_ptr<QProgressDialog> m_dialog;
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_done{0};
};
