#include "ProgramStart.h"

#include "FormNewLedger.h"
#include "Guard.h"
#include "JournalExport.h"
#include "KeyMigration.h"
#include "Ledger.h"
#include "LedgerBackups.h"
#include "LedgerError.h"
#include "Logging.h"
#include "LoginCheck.h"
#include "MessageBoxes.h"
#include "RecoveryCodeDialog.h"
#include "RecycleBin.h"
#include "Schema.h"
#include "Settings.h"
#include "TDataModule2.h"
#include "TForm1.h"
#include "TForm3.h"

#include <exception>
#include <memory>
#include <optional>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <unistd.h>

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

ProgramStart::ProgramStart(const QString& programDir)
{
    m_place.programDir = programDir;
}

ProgramStart::ProgramStart(const ProgramPlace& place) : m_place(place) {}

ProgramStart::~ProgramStart()
{
    if (m_backup)
        m_backup->wait();
}

namespace {

// A ledger that cannot be written cannot change or be upgraded: it needs no copy.
bool writable(const QString& ledgerPath)
{
    const QFileInfo file(ledgerPath);
    return ::access(QFile::encodeName(file.absoluteFilePath()).constData(), W_OK) == 0 &&
           ::access(QFile::encodeName(file.absolutePath()).constData(), W_OK) == 0;
}

LedgerBackups::Counts backupCounts(const QString& programDir)
{
    LedgerBackups::Counts counts;
    try {
        const Settings settings = Settings::load(programDir);
        counts = {settings.backupDaily(), settings.backupWeekly(), settings.backupMonthly()};
    } catch (const LedgerError&) {
        // The settings were read a moment ago; without them the usual counts hold.
    }
    return counts;
}

} // namespace

QString ProgramStart::backUpBeforeMigration(const QString& ledgerPath, const QByteArray& key)
{
    if (!writable(ledgerPath))
        return {};
    int version = Schema::kVersion;
    try {
        version = Schema::version(*Ledger::open(ledgerPath, key));
    } catch (const LedgerError&) {
        // The data module's own opening tells what is wrong with the file.
        return {};
    }
    if (version >= Schema::kVersion)
        return {};
    try {
        return LedgerBackups::write(ledgerPath, key, LedgerBackups::folderFor(ledgerPath),
                                    backupCounts(m_place.programDir));
    } catch (const LedgerError& error) {
        // The upgrade runs in one transaction: without the copy the file is still never half-upgraded.
        qCWarning(zbData).noquote() << "backup before the upgrade failed:" << error.text();
        MessageBoxes::note(QStringLiteral("升级账簿前的备份没有完成：%1").arg(error.text()));
    }
    return {};
}

void ProgramStart::startDailyBackup(const QString& ledgerPath, const QByteArray& key)
{
    const QString dir = LedgerBackups::folderFor(ledgerPath);
    if (!writable(ledgerPath) || LedgerBackups::hasCopyOn(dir, QDate::currentDate()))
        return;
    const LedgerBackups::Counts counts = backupCounts(m_place.programDir);
    auto failure = std::make_shared<QString>();
    m_backup.reset(QThread::create([ledgerPath, key, dir, counts, failure] {
        try {
            LedgerBackups::write(ledgerPath, key, dir, counts);
        } catch (const LedgerError& error) {
            *failure = error.text();
        } catch (const std::bad_alloc&) {
            *failure = QStringLiteral("内存不足");
        }
    }));
    // Told on the GUI thread once the copy is over; the next start tries again,
    // as no copy of today is there.
    QObject::connect(m_backup.get(), &QThread::finished, qApp, [failure] {
        if (failure->isEmpty())
            return;
        qCWarning(zbData).noquote() << "daily backup failed:" << *failure;
        MessageBoxes::note(
            QStringLiteral("今天的自动备份没有完成：%1\n程序下次启动时会再试一次。").arg(*failure));
    });
    m_backup->start(QThread::LowPriority);
}

namespace {

// Entries binned longer than the settings keep them leave the recycle bin. A
// failure never stops the start: they stay until the next one.
void purgeRecycleBin(TDataModule2& data, int keepDays)
{
    try {
        RecycleBin(data.ledger(), data.writer()).purgeOlderThan(keepDays);
    } catch (const std::exception& error) {
        qCWarning(zbData).noquote() << "emptying the recycle bin of old entries failed:" << error.what();
    }
}

} // namespace

bool ProgramStart::firstStart(const Hooks& hooks)
{
    bool accepted = false;
    ProgramPlace chosen;
    if (!stepDone([&] {
            FormNewLedger window(
                m_place, hooks.showRecoveryCode ? hooks.showRecoveryCode : [](const QString& code) {
                    return RecoveryCodeDialog::confirm(code);
                });
            accepted = window.exec() == QDialog::Accepted;
            chosen = window.chosen();
        }))
        return false;
    if (!accepted)
        return false;
    if (chosen.lockedFolder() != m_place.lockedFolder()) {
        // The folder picked has a lock of its own; this copy lets go of the data folder's.
        OneInstance folderLock;
        if (!folderLock.acquire(chosen.lockedFolder())) {
            MessageBoxes::note(QStringLiteral("账簿文件夹“%1”已经在另一个栎川账簿窗口里打开了。")
                                   .arg(QDir::toNativeSeparators(chosen.programDir)));
            return false;
        }
        m_instance = std::move(folderLock);
    }
    m_place = chosen;
    return true;
}

ProgramStart::Outcome ProgramStart::run(const Hooks& hooks)
{
    // The ledger lies in the working folder, which the desktop entry sets to the program folder.
    if (m_place.ledgerPath.isEmpty())
        m_place.ledgerPath = QDir::current().filePath(QStringLiteral("kvt.dll"));
    if (!m_instance.acquire(m_place.lockedFolder()))
        return Outcome::SecondCopy;
    if (m_place.needsLedger() && !firstStart(hooks))
        return Outcome::LoggedOut;
    // Only the copy that holds the lock clears the exports of earlier runs: a
    // second copy must not take away a workbook the spreadsheet still reads.
    // Leftovers that cannot be removed do not stop the start.
    guarded([] { JournalExport::removeEarlierFiles(); });
    const QString& programDir = m_place.programDir;
    const QString& ledgerPath = m_place.ledgerPath;
    std::optional<Settings> settings;
    std::unique_ptr<LoginCheck> check;
    const bool settingsRead = stepDone([&] {
        settings = Settings::load(programDir);
        check = loginCheck(programDir, ledgerPath, *settings);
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
                    programDir, ledgerPath, settings->databaseKey(), login.login(),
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
    const QString beforeUpgrade = backUpBeforeMigration(ledgerPath, key);
    if (!stepDone([&] {
            m_data = std::make_unique<TDataModule2>(ledgerPath, key);
            m_data->adoptKeyFile(std::move(keyFile));
        })) {
        // The upgrade runs in one transaction: a start that failed left the
        // ledger as it was, and its copy is not needed.
        if (!beforeUpgrade.isEmpty()) {
            QFile::remove(beforeUpgrade);
            QDir().rmdir(LedgerBackups::folderFor(ledgerPath));
        }
        return Outcome::Failed;
    }
    purgeRecycleBin(*m_data, settings->binKeepDays());
    if (hooks.dataOpened)
        hooks.dataOpened(*m_data);

    if (!stepDone([&] { m_form = std::make_unique<TForm1>(*m_data, m_place, webAddress); })) {
        m_data.reset();
        return Outcome::Failed;
    }
    if (hooks.beforeShow)
        hooks.beforeShow(*m_form);
    // The first showing fills the journal; its failures end in the error box inside.
    m_form->show();
    // From the event loop, once the window is up, so run() returns at once.
    QMetaObject::invokeMethod(
        m_form.get(), [form = m_form.get()] { guarded([form] { form->offerDueEntries(); }); },
        Qt::QueuedConnection);
    // After the journal is read, so the copy does not compete with it.
    startDailyBackup(ledgerPath, key);
    return Outcome::Running;
}
