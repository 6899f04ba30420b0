#include "ProgramStart.h"

#include "Guard.h"
#include "JournalExport.h"
#include "KeyMigration.h"
#include "LoginCheck.h"
#include "RecoveryCodeDialog.h"
#include "Settings.h"
#include "TDataModule2.h"
#include "TForm1.h"
#include "TForm3.h"

#include <optional>
#include <QDir>
#include <QFileInfo>

namespace {

// The login's check for the folder: the key-slot file when there is one (also
// a folder or a pipe in its place, which its reading refuses), else the
// settings file's key of an older folder. Throws LedgerError.
std::unique_ptr<LoginCheck> loginCheck(const QString& programDir, const QString& ledgerPath,
                                       const Settings& settings)
{
    const QString slotPath = KeySlots::pathFor(ledgerPath);
    const QFileInfo slotFile(slotPath);
    if (slotFile.exists() || slotFile.isSymLink())
        return std::make_unique<LoginCheck>(ledgerPath, KeySlots::read(slotPath));
    settings.noKeyWithout(programDir, slotPath);
    return std::make_unique<LoginCheck>(ledgerPath, settings.databaseKey());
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
    // The ledger lies in the working folder, which the desktop entry sets to the program folder.
    const QString ledgerPath = QDir::current().filePath(QStringLiteral("kvt.dll"));
    std::optional<Settings> settings;
    std::unique_ptr<LoginCheck> check;
    const bool settingsRead = stepDone([&] {
        settings = Settings::load(m_programDir);
        check = loginCheck(m_programDir, ledgerPath, *settings);
    });
    if (!settingsRead)
        return Outcome::Failed;
    const QUrl webAddress = settings->openableWebAddress();
    std::unique_ptr<KeyFile> keyFile;
    bool loggedIn = false;
    if (!stepDone([&] {
            // The login window and its own connection are gone before the data module opens.
            TForm3 login(std::move(check), webAddress);
            loggedIn = login.exec() == QDialog::Accepted;
            if (loggedIn)
                keyFile = KeyMigration::afterLogin(
                    m_programDir, ledgerPath, settings->databaseKey(), login.login(),
                    hooks.showRecoveryCode ? hooks.showRecoveryCode : [](const QString& code) {
                        return RecoveryCodeDialog::confirm(code);
                    });
        }))
        return Outcome::Failed;
    if (!loggedIn)
        return Outcome::LoggedOut;
    if (hooks.loggedIn)
        hooks.loggedIn();

    // The module reads the key where the key file holds it, and keeps the file.
    const QByteArray key = keyFile ? keyFile->key().view() : settings->databaseKey();
    if (!stepDone([&] {
            m_data = std::make_unique<TDataModule2>(ledgerPath, key);
            m_data->adoptKeyFile(std::move(keyFile));
        }))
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
