#pragma once

#include <QString>
#include <QUrl>

class QWidget;
class TDataModule2;
struct ProgramPlace;

// The commands of the menu "更多...": each shows its own notes and returns
// whether the journal changed, so the main window reads it and the balance again.
class MaintenanceCommands final
{
public:
    MaintenanceCommands(TDataModule2& data, const ProgramPlace& place, const QUrl& webAddress);

    // "发送到桌面快捷方式": the shortcut on the user's desktop.
    void writeDesktopShortcut();
    // "初始化系统": after the user's yes, a dated backup, then every entry deleted
    // and the program ended. A failed initialise leaves every entry in the file
    // and shows the whole journal again.
    void initialise();
    // "意见建议", "检测最新版", "使用帮助": the configured web address.
    void openWebAddress();
    // "导入账单...": the modal import window; true when it wrote entries.
    bool importBills(QWidget* parent);
    // "回收站...": the modal window of deleted entries; true when it restored any.
    bool openRecycleBin(QWidget* parent);
    // "定期收支...": the modal window of recurring rules.
    void openRecurring(QWidget* parent);
    // "预算...": the modal window of the monthly budgets.
    void openBudgets(QWidget* parent);
    // The window "到期的定期收支" when anything is due today; true when it wrote.
    bool offerDueEntries(QWidget* parent);
    // "从备份恢复...": the modal list of backups; after a restore, a note and the
    // program ended, so the next start opens the restored ledger.
    void restoreBackup(QWidget* parent);

private:
    TDataModule2& m_data;
    QString m_programDir;
    bool m_installed = false;
    QUrl m_web;
};
