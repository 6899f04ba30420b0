#include "ProgramStart.h"

#include "JournalExport.h"
#include "LedgerError.h"
#include "MessageBoxes.h"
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

} // namespace

ProgramStart::ProgramStart(const QString& programDir) : m_programDir(programDir) {}

ProgramStart::~ProgramStart() = default;

ProgramStart::Outcome ProgramStart::run(const Hooks& hooks)
{
    if (!m_instance.acquire())
        return Outcome::SecondCopy;
    // Only the copy that holds the lock clears the exports of earlier runs: a
    // second copy must not take away a workbook the spreadsheet still reads.
    JournalExport::removeEarlierFiles();
    QByteArray key;
    QUrl webAddress;
    try {
        const Settings settings = Settings::load(m_programDir);
        key = settings.databaseKey();
        webAddress = settings.openableWebAddress();
    } catch (const LedgerError& e) {
        MessageBoxes::error(e.text());
        return Outcome::Failed;
    }
    // The ledger lies in the working folder, which the desktop entry sets to the program folder.
    const QString ledgerPath = QDir::current().filePath(QStringLiteral("kvt.dll"));
    if (!logIn(ledgerPath, key, webAddress))
        return Outcome::LoggedOut;
    if (hooks.loggedIn)
        hooks.loggedIn();

    try {
        m_data = std::make_unique<TDataModule2>(ledgerPath, key);
    } catch (const LedgerError& e) {
        MessageBoxes::error(e.text());
        return Outcome::Failed;
    }
    if (hooks.dataOpened)
        hooks.dataOpened(*m_data);

    m_form = std::make_unique<TForm1>(*m_data, m_programDir, webAddress);
    if (hooks.beforeShow)
        hooks.beforeShow(*m_form);
    m_form->show();
    return Outcome::Running;
}
