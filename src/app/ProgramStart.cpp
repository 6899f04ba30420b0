#include "ProgramStart.h"

#include "Guard.h"
#include "JournalExport.h"
#include "Settings.h"
#include "TDataModule2.h"
#include "TForm1.h"
#include "TForm3.h"

#include <QDir>

namespace {

// The login window and its own connection are gone before the data module opens.
bool logIn(const QString& ledgerPath, const QByteArray& key, const QUrl& webAddress)
{
    TForm3 login(ledgerPath, key, webAddress);
    return login.exec() == QDialog::Accepted;
}

// Runs one step of the start through the guard: false when it failed, its
// error box shown.
template <class F> bool stepDone(F&& step)
{
    bool done = false;
    guarded([&] {
        step();
        done = true;
    });
    return done;
}

} // namespace

ProgramStart::ProgramStart(const QString& programDir) : m_programDir(programDir) {}

ProgramStart::~ProgramStart() = default;

ProgramStart::Outcome ProgramStart::run(const Hooks& hooks)
{
    if (!m_instance.acquire())
        return Outcome::SecondCopy;
    // Only the copy that holds the lock clears the exports of earlier runs: a
    // second copy must not take away a workbook the spreadsheet still reads.
    // Leftovers that cannot be removed do not stop the start.
    guarded([] { JournalExport::removeEarlierFiles(); });
    QByteArray key;
    QUrl webAddress;
    const bool settingsRead = stepDone([&] {
        const Settings settings = Settings::load(m_programDir);
        key = settings.databaseKey();
        webAddress = settings.openableWebAddress();
    });
    if (!settingsRead)
        return Outcome::Failed;
    // The ledger lies in the working folder, which the desktop entry sets to the program folder.
    const QString ledgerPath = QDir::current().filePath(QStringLiteral("kvt.dll"));
    bool loggedIn = false;
    if (!stepDone([&] { loggedIn = logIn(ledgerPath, key, webAddress); }))
        return Outcome::Failed;
    if (!loggedIn)
        return Outcome::LoggedOut;
    if (hooks.loggedIn)
        hooks.loggedIn();

    if (!stepDone([&] { m_data = std::make_unique<TDataModule2>(ledgerPath, key); }))
        return Outcome::Failed;
    if (hooks.dataOpened)
        hooks.dataOpened(*m_data);

    if (!stepDone([&] { m_form = std::make_unique<TForm1>(*m_data, m_programDir, webAddress); })) {
        m_data.reset();
        return Outcome::Failed;
    }
    if (hooks.beforeShow)
        hooks.beforeShow(*m_form);
    // The first showing fills the journal; its failures end in the error box inside.
    m_form->show();
    return Outcome::Running;
}
