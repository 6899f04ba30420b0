#pragma once

#include "OneInstance.h"

#include <functional>
#include <map>
#include <QMainWindow>
#include <QUrl>

class QAction;
class QMenuBar;
class QStackedWidget;
class DataGrid;
class EntryPage;
class OpeningBalancePage;
class TDataModule2;

// The main window: the menu, the nested pages without tabs, the journal grid.
class TForm1 final : public QMainWindow
{
    Q_OBJECT
public:
    enum class Start { Running, SecondCopy, Ended };

    // Builds the window hidden and runs FormCreate: the single-instance lock and
    // the login. startResult() tells whether start-up goes on.
    explicit TForm1(const QString& programDir, QWidget* parent = nullptr);
    ~TForm1() override;

    Start startResult() const { return m_start; }
    const QString& ledgerPath() const { return m_ledgerPath; }
    const QByteArray& databaseKey() const { return m_key; }
    const QUrl& webAddress() const { return m_web; }

    // Hands over the data module created after the login; the pages work on it.
    void attachData(TDataModule2* dataModule);

    // Makes outer (and inner, when given) the visible pages, running the show
    // handlers of the pages that become visible, in order.
    void navigate(QWidget* outer, QWidget* inner);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void buildPages();
    void buildMenu();
    void N4Click();
    void N5Click();
    void N14Click();
    void N7Click();
    void N8Click();
    void N13Click();
    void N19Click();
    void N2Click();
    void N3Click();
    void N10Click();
    void N11Click();
    void N12Click();
    void DBGrid1DblClick();
    void Action1_chayueExecute();
    void runShowHandler(QWidget* page);
    QStackedWidget* innerStackOf(QWidget* outer) const;

    QString m_programDir;
    QString m_ledgerPath;
    QByteArray m_key;
    QUrl m_web;
    Start m_start = Start::Ended;
    bool m_shown = false;
    OneInstance m_instance;
    TDataModule2* m_data = nullptr;

    QMenuBar* MainMenu1 = nullptr;
    QAction* Action1_chayue = nullptr;
    QStackedWidget* RzPageControl2 = nullptr;
    QStackedWidget* RzPageControl1 = nullptr;
    QStackedWidget* RzPageControl3 = nullptr;
    QWidget* TabSheet5 = nullptr;
    QWidget* TabSheet6 = nullptr;
    QWidget* TabSheet9 = nullptr;
    EntryPage* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet4 = nullptr;
    QWidget* TabSheet7 = nullptr;
    OpeningBalancePage* TabSheet8 = nullptr;
    QWidget* TabSheet10 = nullptr;
    DataGrid* DBGrid1 = nullptr;
    std::map<QWidget*, std::function<void()>> m_showHandlers;
};
