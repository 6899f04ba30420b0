#include "RunningProgram.h"

#include "Modal.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"
#include "Typing.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

RunningProgram::RunningProgram(const TempProgramFolder& folder, const QString& password)
{
    QDir::setCurrent(folder.path());
    whenModal([password](QWidget* login) {
        auto* edit = login->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        typeText(edit, password);
        login->findChild<QPushButton*>(QStringLiteral("RzButton1"))->click();
    });
    m_form = std::make_unique<TForm1>(folder.path());
    if (m_form->startResult() != TForm1::Start::Running)
        return;
    m_data = std::make_unique<TDataModule2>(m_form->ledgerPath(), m_form->databaseKey());
    m_form->attachData(m_data.get());
    m_form->show();
    QTest::qWait(1);
}

RunningProgram::~RunningProgram()
{
    m_form.reset();
    m_data.reset();
}
