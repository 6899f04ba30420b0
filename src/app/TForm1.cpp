/*
 * Builds the main window from nested page stacks and a menu, and turns menu commands into page
 * changes or calls on m_commands. The outer stack holds the journal area, the maintenance area and
 * the statistics page; the first two have an inner stack of their own. After the first showing,
 * navigate() changes the pages, runs their show handlers and looks after the focus. Commands that
 * change entries end alike: the undo commands are refreshed, the journal is reloaded and the
 * balance line is computed again.
 */
#include "TForm1.h"

#include "BalanceSummary.h"
#include "Colors.h"
#include "DataGrid.h"
#include "EnterKeyFilter.h"
#include "EntryPage.h"
#include "Guard.h"
#include "ItemListPage.h"
#include "LedgerError.h"
#include "MaintenanceCommands.h"
#include "MemberListPage.h"
#include "MessageBoxes.h"
#include "OpeningBalancePage.h"
#include "PasswordPage.h"
#include "ProgramPlace.h"
#include "QueryPage.h"
#include "ShownPage.h"
#include "StatsPage.h"
#include "TDataModule2.h"
#include "UndoStack.h"
#include "WindowLook.h"

#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

// The pages and the menu commands work on dataModule by reference, so it must outlive this window.
TForm1::TForm1(TDataModule2& dataModule, const ProgramPlace& place, const QUrl& webAddress, QWidget* parent)
    : QMainWindow(parent), m_data(dataModule), m_programDir(place.programDir),
      m_commands(std::make_unique<MaintenanceCommands>(dataModule, place, webAddress))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("栎川账簿 V6.0"));
    // CustomizeWindowHint without a maximise hint gives a title bar that can minimise and close
    // the window but has no maximise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    resize(823, 565);
    WindowLook::paintBackground(this, Colors::moneyGreen);

    buildPages();
    buildMenu();
    // Installed on the application rather than on this window, so the filter also sees the events
    // of dialogs.
    qApp->installEventFilter(new EnterKeyFilter(this));
    WindowLook::centreOnScreen(this);
    // The balance line's designer placeholders never show: it stays empty until computed.
    TabSheet1->clearBalance();
}

// Defined here, where MaintenanceCommands is a complete type, as deleting it through m_commands
// requires.
TForm1::~TForm1() = default;

void TForm1::buildPages()
{
    RzPageControl2 = new QStackedWidget(this);
    RzPageControl2->setObjectName(QStringLiteral("RzPageControl2"));
    setCentralWidget(RzPageControl2);

    TabSheet5 = new QWidget(RzPageControl2);
    TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
    auto* column = new QVBoxLayout(TabSheet5);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    RzPageControl1 = new QStackedWidget(TabSheet5);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    RzPageControl1->setFixedHeight(157);
    TabSheet1 = new EntryPage(m_data.journal(), m_programDir, RzPageControl1);
    TabSheet2 = new QueryPage(m_data.journal(), m_programDir, RzPageControl1);
    RzPageControl1->addWidget(TabSheet1);
    RzPageControl1->addWidget(TabSheet2);
    // The grid lies below the inner stack, not in it, so it stays in view under both the entry
    // page and the query page.
    DBGrid1 = new DataGrid(TabSheet5);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setToolTip(QStringLiteral(
        "双击后在上方表格中进行修改，如果不想修改请点击\"取消修改\"，修改完毕请点击\"保存修改\"。"));
    DBGrid1->setDataset(&m_data.ADOQuery1());
    DBGrid1->setPresetColumns({{QStringLiteral("日期"), 70},
                               {QStringLiteral("方向"), 50},
                               {QStringLiteral("项目"), 180},
                               {QStringLiteral("金额"), 50},
                               {QStringLiteral("成员"), 70},
                               {QStringLiteral("备注"), 360}});
    DBGrid1->setRowPainter(true);
    column->addWidget(RzPageControl1);
    // The pages above have a fixed height, so with this stretch the grid takes all the height that
    // is left.
    column->addWidget(DBGrid1, 1);

    TabSheet6 = new QWidget(RzPageControl2);
    TabSheet6->setObjectName(QStringLiteral("TabSheet6"));
    RzPageControl3 = new QStackedWidget(TabSheet6);
    RzPageControl3->setObjectName(QStringLiteral("RzPageControl3"));
    // This stack is placed by hand and no layout manages it, so it keeps its position and size
    // when the window is resized.
    RzPageControl3->setGeometry(176, 88, 457, 289);
    TabSheet4 = new PasswordPage(m_data.ADOQuery_admin(), m_data.keyFile(), RzPageControl3);
    TabSheet7 = new ItemListPage(m_programDir, RzPageControl3);
    TabSheet8 = new OpeningBalancePage(m_data.ledger(), RzPageControl3);
    TabSheet10 = new MemberListPage(m_programDir, RzPageControl3);
    // The first page added becomes the stack's current one, so TabSheet4 is in place there until
    // navigate() picks another. Pages are chosen by pointer, not by index.
    for (QWidget* page : std::initializer_list<QWidget*>{TabSheet4, TabSheet7, TabSheet8, TabSheet10})
        RzPageControl3->addWidget(page);

    TabSheet9 = new StatsPage(m_data.ADOQuery_tongji(), RzPageControl2);
    RzPageControl2->addWidget(TabSheet5);
    RzPageControl2->addWidget(TabSheet6);
    RzPageControl2->addWidget(TabSheet9);

    connectGuarded(DBGrid1, &DataGrid::doubleClicked, this, &TForm1::DBGrid1DblClick);
    // Action1_chayue does not exist yet at this point: buildMenu() makes it. The lambda reads the
    // member only when the signal comes, so the page must not emit it before the constructor has
    // built the menu.
    connect(TabSheet1, &EntryPage::balanceSummaryRequested, this, [this] {
        guarded([this] {
            refreshUndoCommands();
            Action1_chayue->trigger();
        });
    });
    connectGuarded(TabSheet1, &EntryPage::openingBalanceRequested, this, &TForm1::N13Click);
}

void TForm1::buildMenu()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);
    // Makes one action, shows it in owner and connects it to its handler through the guard. The
    // window is the action's parent, whichever menu shows it. The action is returned so that undo
    // and redo can be kept and changed later.
    auto command = [this](QWidget* owner, const char* name, const QString& caption,
                          void (TForm1::*handler)()) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        owner->addAction(action);
        connectGuarded(action, &QAction::triggered, this, handler);
        return action;
    };
    command(MainMenu1, "N4", QStringLiteral(" 记 账 "), &TForm1::N4Click);
    command(MainMenu1, "N5", QStringLiteral(" 查 账 "), &TForm1::N5Click);
    command(MainMenu1, "N14", QStringLiteral(" 快捷统计 "), &TForm1::N14Click);
    auto* settings = new QMenu(QStringLiteral("系统设置"), MainMenu1);
    settings->setObjectName(QStringLiteral("N6Menu"));
    settings->menuAction()->setObjectName(QStringLiteral("N6"));
    MainMenu1->addMenu(settings);
    command(settings, "N7", QStringLiteral("登录密码修改"), &TForm1::N7Click);
    command(settings, "N8", QStringLiteral("收支项目维护"), &TForm1::N8Click);
    command(settings, "N13", QStringLiteral("初始金额维护"), &TForm1::N13Click);
    command(settings, "N19", QStringLiteral("家庭成员维护"), &TForm1::N19Click);
    auto* more = new QMenu(QStringLiteral("更多..."), MainMenu1);
    more->setObjectName(QStringLiteral("N1Menu"));
    more->menuAction()->setObjectName(QStringLiteral("N1"));
    MainMenu1->addMenu(more);
    command(more, "N2", QStringLiteral("发送到桌面快捷方式"), &TForm1::N2Click);
    command(more, "N3", QStringLiteral("初始化系统"), &TForm1::N3Click);
    command(more, "N10", QStringLiteral("意见建议"), &TForm1::N10Click);
    command(more, "N11", QStringLiteral("检测最新版"), &TForm1::N11Click);
    command(more, "N12", QStringLiteral("使用帮助"), &TForm1::N12Click);
    command(more, "N20", QStringLiteral("导入账单..."), &TForm1::N20Click);
    command(more, "N21", QStringLiteral("回收站..."), &TForm1::N21Click);
    command(more, "N22", QStringLiteral("从备份恢复..."), &TForm1::N22Click);
    command(more, "N25", QStringLiteral("定期收支..."), &TForm1::N25Click);
    command(more, "N26", QStringLiteral("预算..."), &TForm1::N26Click);
    N23 = command(more, "N23", QStringLiteral("撤销"), &TForm1::N23Click);
    N24 = command(more, "N24", QStringLiteral("重做"), &TForm1::N24Click);
    N23->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    N24->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // On the window, so they work with the menu closed; a focused line edit
    // takes these keys first (its shortcut override), so its own undo still works.
    for (QAction* action : {N23, N24}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    connect(more, &QMenu::aboutToShow, this, &TForm1::refreshUndoCommands);
    // Refreshing when the menu opens is not enough: the shortcuts work with the menu closed, and a
    // disabled action ignores its shortcut, so the state must be right from the start.
    refreshUndoCommands();

    // This action is put in no menu; it gives the pages' requests a way to run the balance
    // computation.
    Action1_chayue = new QAction(this);
    Action1_chayue->setObjectName(QStringLiteral("Action1_chayue"));
    connectGuarded(Action1_chayue, &QAction::triggered, this, &TForm1::Action1_chayueExecute);
}

void TForm1::showEvent(QShowEvent* event)
{
    // The whole event runs under the guard, because an exception must not pass through Qt's event
    // handling.
    guarded([this, event] {
        QMainWindow::showEvent(event);
        // Spontaneous show events come from the window system, for instance when a minimised
        // window is restored. m_shown keeps a later hide and show by the program from running
        // FormShow() again.
        if (!event->spontaneous() && !m_shown) {
            m_shown = true;
            FormShow();
        }
    });
}

// A failure of the journal reload (a ledger error, memory running short while
// reading the entries) ends here in the error box: the opening balance and the
// balance line stay as they are.
void TForm1::FormShow()
{
    // The pages are set directly, not through navigate(): both are already current after
    // construction, so navigate() would find no change and skip the show handler that the next
    // lines run.
    RzPageControl2->setCurrentWidget(TabSheet5);
    RzPageControl1->setCurrentWidget(TabSheet1);
    runShowHandler(TabSheet1);
    TabSheet1->clearAmountEcho();
    m_data.journalReload();
    const OpeningFields fields = BalanceSummary::readOpeningFields(m_data);
    // Each field is set only when it was read. The balance needs all three, so one missing value
    // leaves the line as it is.
    if (fields.date)
        TabSheet8->setOpeningDate(*fields.date);
    if (fields.amount)
        TabSheet8->setOpeningAmount(*fields.amount);
    if (fields.remark)
        TabSheet8->setOpeningRemark(*fields.remark);
    if (fields.date && fields.amount && fields.remark)
        guarded([this] { Action1_chayueExecute(); });
}

// Gives null for an outer page without inner pages, such as TabSheet9; navigate() then treats the
// outer page itself as the one shown.
QStackedWidget* TForm1::innerStackOf(QWidget* outer) const
{
    if (outer == TabSheet5)
        return RzPageControl1;
    if (outer == TabSheet6)
        return RzPageControl3;
    return nullptr;
}

// A page that is not a ShownPage is passed over. Each handler has a guard of its own, so a failure
// in one stops neither the page change nor the next handler.
void TForm1::runShowHandler(QWidget* page)
{
    if (auto* shown = dynamic_cast<ShownPage*>(page))
        guarded([shown] { shown->pageShown(); });
}

// Collects the pages being left and those coming up, switches the stacks, runs the show handlers
// and then repairs the focus. inner is null when the outer page has nothing to choose inside it.
void TForm1::navigate(QWidget* outer, QWidget* inner)
{
    QStackedWidget* innerStack = innerStackOf(outer);
    QWidget* oldOuter = RzPageControl2->currentWidget();
    QWidget* oldInner = innerStack ? innerStack->currentWidget() : nullptr;
    QList<QWidget*> leaving;
    QList<QWidget*> shown;
    // Going from the entry page to the item list for the first time, the inner stack stands on
    // TabSheet4, so shown becomes TabSheet4 and then TabSheet7: both handlers run, and TabSheet7
    // ends up in view. On a later visit with TabSheet7 still current, only its handler runs.
    if (oldOuter != outer) {
        leaving << oldOuter;
        shown << (innerStack ? innerStack->currentWidget() : outer);
    }
    if (inner && innerStack && oldInner != inner) {
        leaving << oldInner;
        shown << inner;
    }
    // Choosing the page already in view changes nothing and runs no handler.
    if (shown.isEmpty())
        return;
    // The focus is read before the switch, since hiding a page can move it. Focus in the grid is
    // not inside an inner page, so it stays there when the entry page gives way to the query page.
    QWidget* focused = QApplication::focusWidget();
    const bool focusLeaves = focused && std::any_of(leaving.begin(), leaving.end(), [focused](QWidget* page) {
                                 return page && page->isAncestorOf(focused);
                             });
    // Cleared first, so the page stack does not hand the focus to a control it remembers.
    if (focusLeaves)
        focused->clearFocus();
    RzPageControl2->setCurrentWidget(outer);
    if (inner && innerStack)
        innerStack->setCurrentWidget(inner);
    for (QWidget* page : shown)
        runShowHandler(page);
    // The last page collected is the innermost one, which is the page now in view.
    QWidget* newPage = shown.last();
    QWidget* now = QApplication::focusWidget();
    // A show handler may already have put the focus on a visible control of the new page; only
    // when none did does the first control get it.
    if (focusLeaves && !(now && now->isVisible() && newPage->isAncestorOf(now))) {
        if (QWidget* first = EnterKeyFilter::firstControlIn(newPage))
            first->setFocus(Qt::OtherFocusReason);
    }
}

void TForm1::N4Click()
{
    navigate(TabSheet5, TabSheet1);
}

void TForm1::N5Click()
{
    navigate(TabSheet5, TabSheet2);
}

void TForm1::N14Click()
{
    navigate(TabSheet9, nullptr);
}

void TForm1::N7Click()
{
    navigate(TabSheet6, TabSheet4);
}

void TForm1::N8Click()
{
    navigate(TabSheet6, TabSheet7);
}

void TForm1::N13Click()
{
    navigate(TabSheet6, TabSheet8);
}

void TForm1::N19Click()
{
    navigate(TabSheet6, TabSheet10);
}

void TForm1::N2Click()
{
    m_commands->writeDesktopShortcut();
}

void TForm1::N3Click()
{
    m_commands->initialise();
}

void TForm1::N10Click()
{
    m_commands->openWebAddress();
}

void TForm1::N11Click()
{
    m_commands->openWebAddress();
}

void TForm1::N12Click()
{
    m_commands->openWebAddress();
}

// Imported entries reach the journal and the balance line as an added one does.
void TForm1::N20Click()
{
    const bool imported = m_commands->importBills(this);
    // Done before the early return, so the undo commands match the stack whether or not anything
    // was imported.
    refreshUndoCommands();
    if (!imported)
        return;
    m_data.journalReload();
    Action1_chayueExecute();
}

// Restored entries come back into the journal and the balance line as imported ones do.
void TForm1::N21Click()
{
    const bool restored = m_commands->openRecycleBin(this);
    refreshUndoCommands();
    if (!restored)
        return;
    m_data.journalReload();
    Action1_chayueExecute();
}

void TForm1::N22Click()
{
    m_commands->restoreBackup(this);
}

void TForm1::N25Click()
{
    m_commands->openRecurring(this);
}

void TForm1::N26Click()
{
    m_commands->openBudgets(this);
}

// The start queues this call once the window is up and wraps it in a guard, so an exception from
// here ends in that guard's error box.
void TForm1::offerDueEntries()
{
    const bool written = m_commands->offerDueEntries(this);
    refreshUndoCommands();
    if (!written)
        return;
    m_data.journalReload();
    Action1_chayueExecute();
}

void TForm1::N23Click()
{
    undoOrRedo(true);
}

void TForm1::N24Click()
{
    undoOrRedo(false);
}

// The journal and the balance line reload as after a delete; an entry another
// program changed meanwhile refuses the step, and nothing changes then.
void TForm1::undoOrRedo(bool undoing)
{
    UndoStack& stack = m_data.journal().undoStack();
    // The actions are only as current as their last refresh, so the stack itself is asked again
    // before a step is taken.
    if (undoing ? !stack.canUndo() : !stack.canRedo())
        return;
    try {
        undoing ? stack.undo() : stack.redo();
    } catch (const LedgerError& error) {
        // Refreshed after a refusal too, so both commands show what the stack offers now.
        // Exceptions other than LedgerError pass on to the guard around the menu handler.
        refreshUndoCommands();
        MessageBoxes::error(error.text());
        return;
    }
    refreshUndoCommands();
    m_data.journalReload();
    Action1_chayueExecute();
}

// Takes both captions and enabled states from the stack. Call it after anything that may add, take
// back or clear a step.
void TForm1::refreshUndoCommands()
{
    UndoStack& stack = m_data.journal().undoStack();
    N23->setText(stack.undoText());
    N23->setEnabled(stack.canUndo());
    N24->setText(stack.redoText());
    N24->setEnabled(stack.canRedo());
}

void TForm1::DBGrid1DblClick()
{
    // Switching first means that the entry page's show handler has run before the entry is loaded
    // into it. When that page is already in view, only the loading happens.
    navigate(TabSheet5, TabSheet1);
    TabSheet1->loadCurrentEntry();
}

void TForm1::Action1_chayueExecute()
{
    // The opening date comes from the field on the opening balance page, which FormShow() fills at
    // the start, not from a new read of the ledger here.
    const BalanceLine line = BalanceSummary::compute(m_data, TabSheet8->openingDate());
    TabSheet1->showBalance(line);
    // An incomplete result is still shown in the balance line; the note comes on top of it.
    if (line.incomplete)
        MessageBoxes::note(BalanceSummary::kIncompleteNote);
}
