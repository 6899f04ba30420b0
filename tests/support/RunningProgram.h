#pragma once

#include <memory>
#include <QString>

class TForm1;
class TDataModule2;
class TempProgramFolder;

// The real main window after a login on a temporary program folder, built as the
// program builds it: the login answered through the modal window, the data
// module created, the window shown.
class RunningProgram final
{
public:
    explicit RunningProgram(const TempProgramFolder& folder,
                            const QString& password = QStringLiteral("abc123"));
    ~RunningProgram();

    bool started() const { return m_data != nullptr; }
    TForm1& form() { return *m_form; }
    TDataModule2& data() { return *m_data; }

    template <class T> T* find(const QString& name) const;

private:
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<TDataModule2> m_data;
};

#include "TForm1.h"

template <class T> T* RunningProgram::find(const QString& name) const
{
    return m_form->findChild<T*>(name);
}
