#pragma once

#include "MessageBoxRecorder.h"
#include "RunningProgram.h"
#include "TempProgramFolder.h"

#include <memory>
#include <QAction>
#include <QTest>

// What the window tests share: a temporary program folder, the recorder that
// answers every message box, and the real program started on the folder, its
// controls found by their given names. A test class derives from it and makes
// the folder in init() and lets everything go in cleanup().
class ProgramFixture
{
protected:
    enum class BoxesOfTheStart { Kept, Cleared };

    void makeFolder()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }
    // The program after a login on the folder; fails the test when it does not run.
    void start(BoxesOfTheStart boxes = BoxesOfTheStart::Kept)
    {
        m_program = std::make_unique<RunningProgram>(*m_folder);
        QVERIFY(m_program->started());
        if (boxes == BoxesOfTheStart::Cleared)
            m_boxes->clear();
    }
    void closeAll()
    {
        m_program.reset();
        m_boxes.reset();
        m_folder.reset();
    }

    template <class T> T* w(const char* name) const { return m_program->find<T>(QLatin1String(name)); }
    void trigger(const char* action) const { w<QAction>(action)->trigger(); }

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<RunningProgram> m_program;
};
