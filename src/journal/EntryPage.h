#pragma once

#include "EntryStore.h"
#include "ListCache.h"
#include "ShownPage.h"

#include <map>
#include <memory>
#include <QWidget>

namespace Ui {
class EntryPage;
}
class QTextDocument;
class LedgerError;
class Journal;
struct BalanceLine;

// The "记账" page: the entry panel over the journal grid and the balance line.
class EntryPage final : public QWidget, public ShownPage
{
    Q_OBJECT
public:
    EntryPage(Journal& journal, const QString& programDir, QWidget* parent = nullptr);
    ~EntryPage() override;

    // Runs whenever the page becomes visible.
    void TabSheet1Show();
    void pageShown() override { TabSheet1Show(); }
    // The grid's double-click, after the main window made this page visible.
    void loadCurrentEntry();
    // Writes the balance line's labels that the computation reached.
    void showBalance(const BalanceLine& line);
    void clearBalance();
    void clearAmountEcho();

    bool isModifyMode() const;
    qint64 loadedKey() const { return m_loadedKey; }

signals:
    void balanceSummaryRequested();
    void openingBalanceRequested();

private:
    static void logRefusedWrite(const LedgerError& error);
    void RzButton1Click();
    void RzButton2Click();
    void RzButton3Click();
    void RzButton14Click();
    void RzButton15Click();
    void ComboBox1Change();
    void ComboBox2Enter();
    void ComboBox3Enter();
    void Edit1Change();
    void Edit1Enter();
    void Edit1Exit();
    void Label34Click();
    void Label35Click();
    void Label45Click();
    void Label36Click();

    void connectHandlers();
    EntryValues panelValues() const;
    void setAddMode();
    void setModifyMode();
    void clearAfterWrite();
    void fillItemPicker();
    void fillPicker(class QComboBox* picker, const QString& relativeFile);
    void stageLines(const QString& relativeFile, const ListCache::Lines& lines);

    // Memo1's text for each list file, built when its entries changed.
    struct StagedList
    {
        quint64 version = 0;
        QTextDocument* document = nullptr;
    };

    std::unique_ptr<Ui::EntryPage> ui;
    Journal& m_journal;
    QString m_programDir;
    qint64 m_loadedKey = 0;
    std::map<QString, StagedList> m_staged;
};
