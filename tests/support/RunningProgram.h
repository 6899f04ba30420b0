#pragma once

#include "ProgramStart.h"

#include <memory>
#include <QString>

class TForm1;
class TDataModule2;
class TempProgramFolder;

// The real main window after a login on a temporary program folder, started by
// the program's own start-up order: the login answered through the modal
// window, the data module created, the window shown.
class RunningProgram final
{
public:
    explicit RunningProgram(const TempProgramFolder& folder,
                            const QString& password = QStringLiteral("abc123"));
    ~RunningProgram();

    bool started() const { return m_outcome == ProgramStart::Outcome::Running; }
    TForm1& form() { return *m_start.form(); }
    TDataModule2& data() { return *m_start.data(); }

    template <class T> T* find(const QString& name) const;

private:
    ProgramStart m_start;
    ProgramStart::Outcome m_outcome = ProgramStart::Outcome::Failed;
};

#include "TForm1.h"

template <class T> T* RunningProgram::find(const QString& name) const
{
    return m_start.form()->findChild<T*>(name);
}
