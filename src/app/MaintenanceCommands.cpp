/*
 * Runs the less common menu commands by handing each to a modal window, a message box or a helper,
 * all over one data module that the caller owns. The commands that can add entries return a flag
 * read from their window after it closes, and the caller reloads its journal view when the flag is
 * true. Initialise and restore instead end the program after a note, so their success needs no
 * refresh of the pages.
 */
#include "MaintenanceCommands.h"

#include "AppExit.h"
#include "DesktopShortcut.h"
#include "DueEntries.h"
#include "FormBudgets.h"
#include "FormDueEntries.h"
#include "FormImport.h"
#include "FormRecurring.h"
#include "FormRecycleBin.h"
#include "FormRestore.h"
#include "LedgerBackup.h"
#include "LedgerError.h"
#include "Logging.h"
#include "MessageBoxes.h"
#include "ProgramPlace.h"
#include "TDataModule2.h"
#include "WebAddress.h"

#include <QCoreApplication>
#include <QStandardPaths>

// The data module is kept by reference and must outlive this object. The folder, the installed
// flag and the address are copied, so place is needed only during the call.
MaintenanceCommands::MaintenanceCommands(TDataModule2& data, const ProgramPlace& place,
                                         const QUrl& webAddress)
    : m_data(data), m_programDir(place.programDir), m_installed(place.installed), m_web(webAddress)
{
}

void MaintenanceCommands::writeDesktopShortcut()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The installed program is started where it was installed, on the folder it uses now.
    const QString program = QCoreApplication::applicationFilePath();
    const bool written =
        m_installed ? DesktopShortcut::writeInstalled(program, m_programDir, desktop,
                                                      DesktopShortcut::defaultLauncherDir())
                    : DesktopShortcut::write(program, desktop, DesktopShortcut::defaultLauncherDir());
    if (written)
        MessageBoxes::note(QStringLiteral("成功创建快捷方式到桌面，你可以在桌面上点击快捷方式运行软件！"));
    else
        MessageBoxes::note(QStringLiteral("创建桌面快捷方式失败！"));
}

void MaintenanceCommands::initialise()
{
    const auto answer = MessageBoxes::titled(
        QStringLiteral("警告"), QStringLiteral("确认初始化吗？初始化后将删除所有收支记录数据，且不可恢复！"),
        MessageBoxes::Icon::Warning, {MessageBoxes::Button::Yes, MessageBoxes::Button::No},
        MessageBoxes::Button::Yes);
    // Any answer other than Yes leaves before the ledger is touched.
    if (answer != MessageBoxes::Button::Yes)
        return;
    try {
        // A dated copy of the ledger first; without it nothing is deleted.
        LedgerBackup::emptyJournal(m_data);
        // The recorded steps refer to entries that are now deleted, so they go too. The line is
        // reached only when emptyJournal() did not throw; a failed one leaves the undo steps
        // alone.
        m_data.journal().undoStack().clear();
    } catch (const LedgerError& error) {
        qCWarning(zbData).noquote() << "initialise failed:" << error.text();
        // A delete that failed after the backup has closed the journal dataset:
        // show the entries again, all of which are still there.
        try {
            // This reload has a try of its own because an error thrown here would leave the outer
            // handler before the user is told that the initialise failed.
            m_data.journalReloadFull();
        } catch (const LedgerError& again) {
            // The note below says the initialise failed; the grid stays empty
            // until "查看全部" reads the journal again.
            qCWarning(zbData).noquote()
                << "journal not read again after a failed initialise:" << again.text();
        }
        MessageBoxes::note(QStringLiteral("不能初始化系统!"));
        return;
    }
    MessageBoxes::note(QStringLiteral("你已成功初始化系统!软件即将关闭，请重新打开。"));
    AppExit::quit();
}

void MaintenanceCommands::openWebAddress()
{
    WebAddress::open(m_web);
}

bool MaintenanceCommands::importBills(QWidget* parent)
{
    FormImport window(m_data, m_programDir, parent);
    window.exec();
    // The result of exec() is ignored: the window's own flag, not the way it was closed, tells
    // whether the journal changed.
    return window.journalChanged();
}

bool MaintenanceCommands::openRecycleBin(QWidget* parent)
{
    FormRecycleBin window(m_data, parent);
    window.exec();
    return window.journalChanged();
}

void MaintenanceCommands::openRecurring(QWidget* parent)
{
    FormRecurring window(m_data.ledger(), m_programDir, parent);
    window.exec();
}

void MaintenanceCommands::openBudgets(QWidget* parent)
{
    FormBudgets::open(m_data, m_programDir, parent);
}

bool MaintenanceCommands::offerDueEntries(QWidget* parent)
{
    // The search comes before any window is built, so with nothing due the user sees nothing. The
    // window then works on this one result and gets the undo stack, which is why the caller
    // refreshes its undo commands afterwards.
    const DueEntries::Found found = DueEntries::find(m_data.ledger(), QDate::currentDate());
    if (found.due.isEmpty())
        return false;
    FormDueEntries window(found, m_data.writer(), m_data.journal().undoStack(), m_programDir, parent);
    window.exec();
    return window.written();
}

void MaintenanceCommands::restoreBackup(QWidget* parent)
{
    FormRestore window(m_data.ledgerPath(), m_data.key(), parent);
    window.exec();
    if (!window.restored())
        return;
    // The data module is still the one opened before the restore, so the program ends here instead
    // of reloading its pages. Without a restore it simply goes on.
    MessageBoxes::note(QStringLiteral("已从备份恢复。程序即将关闭，请重新打开。"));
    AppExit::quit();
}
