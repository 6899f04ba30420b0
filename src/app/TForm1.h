#pragma once

#include <memory>
#include <QMainWindow>
#include <QUrl>

class QAction;
class QMenuBar;
class QStackedWidget;
class DataGrid;
class EntryPage;
class ItemListPage;
class MaintenanceCommands;
class MemberListPage;
class OpeningBalancePage;
class PasswordPage;
class QueryPage;
class StatsPage;
class TDataModule2;
struct ProgramPlace;

// The main window: the menu, the nested pages without tabs, the journal grid.
class TForm1 final : public QMainWindow
{
    Q_OBJECT
public:
    // Builds the window hidden on the data module opened after the login, with
    // the balance line empty; the first showing fills the journal and the balance.
    TForm1(TDataModule2& dataModule, const ProgramPlace& place, const QUrl& webAddress,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // Makes outer (and inner, when given) the visible pages, running the show
    // handlers of the pages that become visible, in order.
    void navigate(QWidget* outer, QWidget* inner);
    // The window "到期的定期收支" when recurring entries are due; after a write
    // the journal and the balance line reload as after an import.
    void offerDueEntries();

protected:
    void showEvent(QShowEvent* event) override;

private:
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
    void N20Click();
    void N21Click();
    void N22Click();
    void N25Click();
    void N26Click();
    void N23Click();
    void N24Click();
    void undoOrRedo(bool undoing);
    // Texts and enabled states of 撤销 and 重做 as the undo stack stands.
    void refreshUndoCommands();
    void DBGrid1DblClick();
    void Action1_chayueExecute();
    void runShowHandler(QWidget* page);
    QStackedWidget* innerStackOf(QWidget* outer) const;

    TDataModule2& m_data;
    QString m_programDir;
    std::unique_ptr<MaintenanceCommands> m_commands;
    bool m_shown = false;

    QMenuBar* MainMenu1 = nullptr;
    QAction* Action1_chayue = nullptr;
    QAction* N23 = nullptr;
    QAction* N24 = nullptr;
    QStackedWidget* RzPageControl2 = nullptr;
    QStackedWidget* RzPageControl1 = nullptr;
    QStackedWidget* RzPageControl3 = nullptr;
    QWidget* TabSheet5 = nullptr;
    QWidget* TabSheet6 = nullptr;
    StatsPage* TabSheet9 = nullptr;
    EntryPage* TabSheet1 = nullptr;
    QueryPage* TabSheet2 = nullptr;
    PasswordPage* TabSheet4 = nullptr;
    ItemListPage* TabSheet7 = nullptr;
    OpeningBalancePage* TabSheet8 = nullptr;
    MemberListPage* TabSheet10 = nullptr;
    DataGrid* DBGrid1 = nullptr;
};
