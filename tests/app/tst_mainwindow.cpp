/*
 * Runs the main window in-process against a ledger in a temporary folder and checks what a user
 * would see: pages, labels, grid rows, message boxes and the rows left in the file. A test first
 * seeds the ledger through the folder object, then calls start(), because the window reads the
 * ledger as it first shows; afterwards it finds widgets and actions by object name and drives
 * them. Message boxes and program exits are recorded instead of stopping the run, so a test sets
 * the answer to a box before it triggers the command that asks. What the window shows is often
 * compared with a count taken from the file itself, which tells a stale display from a lost entry.
 */
#include "AppExitRecorder.h"
#include "Dataset.h"
#include "FormImport.h"
#include "Ledger.h"
#include "LedgerBackups.h"
#include "MessageBoxRecorder.h"
#include "Modal.h"
#include "ProgramFixture.h"
#include "RunningProgram.h"
#include "Schema.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"
#include "Typing.h"
#include "WebAddress.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

namespace {
// The note expected when a refresh finds no income sum, no expense sum or no opening amount. It
// tells the user that one income and one expense after the opening date are needed for correct
// statistics.
const QString kNote = QStringLiteral("注意：在初始金额日期后录入了1条收记录和1条支记录才能准确的进行统计！");

// Lists folders as well as files, because one test blocks the backup by creating folders with
// backup names. QDir sorts by name unless told otherwise, so two lists of the same folder can be
// compared directly.
QStringList backupsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("kvt-*.bak")}, QDir::AllEntries | QDir::System);
}

// Counts in the ledger file, independently of the grid's own dataset. The query yields exactly one
// row even for an empty table, so a single step() is enough, but it has to come before the column
// is read.
qint64 countEntries(Ledger& ledger)
{
    Statement count(ledger, QStringLiteral("select count(*) from shouzhi"));
    count.step();
    return count.columnInt(0);
}
} // namespace

// QObject has to stay the first base class, as moc requires. The private slots are the tests; a
// slot whose name ends in _data supplies the rows for the slot of the same name without that
// ending.
class TestMainWindow : public QObject, protected ProgramFixture
{
    Q_OBJECT

    QString page(const char* stack) { return w<QStackedWidget>(stack)->currentWidget()->objectName(); }
    // Gathers the balance line in a fixed order: opening date, opening amount, income, expense,
    // balance with its unit. The expected lists throughout the tests depend on this order.
    QStringList labels()
    {
        QStringList texts;
        for (const char* name : {"Label45", "Label36", "Label38", "Label37", "Label39"})
            texts << w<QLabel>(name)->text();
        return texts;
    }

private slots:
    // Qt Test calls this before each test and again for each data row, so no row sees the ledger
    // or the boxes of another.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }
    // Runs after a failed test too. The program goes first, while the box recorder and the folder
    // with its ledger still exist; reversing the order would take both away from a running window.
    void cleanup()
    {
        m_program.reset();
        m_boxes.reset();
        m_folder.reset();
    }

    // The balance is opening + income - expense, counted from the opening date on: 100 + (20.5 +
    // 30) - 5 = 145.5. The expense of 1000 dated 2013-01-05 lies before the opening date and is
    // left out of the sums, yet it is still listed in the grid.
    void firstShowingFillsTheEntryPageGridAndBalance()
    {
        m_folder->setOpening(QStringLiteral("2013-01-06"), 100.0, QStringLiteral("现金"));
        m_folder->addEntry(QStringLiteral("2013-01-06"), QStringLiteral("收"), QStringLiteral("工资"), 20.5,
                           QStringLiteral("爸爸"));
        m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("收"), QStringLiteral("奖金"), 30,
                           QStringLiteral("妈妈"));
        m_folder->addEntry(QStringLiteral("2013-01-05"), QStringLiteral("支"), QStringLiteral("餐饮"), 1000,
                           QStringLiteral("妈妈"));
        m_folder->addEntry(QStringLiteral("2013-01-07"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                           QStringLiteral("妈妈"));
        start();
        QCOMPARE(m_program->form().windowTitle(), QStringLiteral("栎川账簿 V6.0"));
        QCOMPARE(page("RzPageControl2"), QStringLiteral("TabSheet5"));
        QCOMPARE(page("RzPageControl1"), QStringLiteral("TabSheet1"));
        QCOMPARE(w<QDateEdit>("DateTimePicker1")->date(), QDate::currentDate());
        QVERIFY(w<QDateEdit>("DateTimePicker1")->hasFocus());
        QCOMPARE(m_boxes->count(), 0);
        // The entry dated on the opening date counts; the one the day before does not.
        QCOMPARE(labels(), (QStringList{"2013-01-06", "100", "50.5", "5", "145.5元"}));
        QCOMPARE(w<QDateEdit>("DateTimePicker4")->date(), QDate(2013, 1, 6));
        QCOMPARE(w<QLineEdit>("Edit7")->text(), QStringLiteral("100"));
        QCOMPARE(w<QPlainTextEdit>("Memo3")->toPlainText(), QStringLiteral("现金"));

        auto* grid = w<QTableView>("DBGrid1");
        const Dataset& journal = m_program->data().ADOQuery1();
        // All four entries are listed with the newest date on top, so row 0 is 2013-02-01 and row
        // 3 is the entry that the balance ignores.
        QCOMPARE(journal.recordCount(), 4);
        QCOMPARE(journal.displayText(0, journal.fieldIndex(QStringLiteral("日期"))),
                 QStringLiteral("2013-02-01"));
        QCOMPARE(journal.displayText(3, journal.fieldIndex(QStringLiteral("日期"))),
                 QStringLiteral("2013-01-05"));
        QStringList shown;
        QList<int> widths;
        // Walks the columns as the user sees them from left to right. The header maps each visual
        // position to a logical index, which is what the model and the width calls expect; hidden
        // columns are skipped, so both lists hold visible columns only.
        for (int visual = 0; visual < grid->horizontalHeader()->count(); ++visual) {
            const int logical = grid->horizontalHeader()->logicalIndex(visual);
            if (grid->isColumnHidden(logical))
                continue;
            shown << grid->model()->headerData(logical, Qt::Horizontal).toString();
            widths << grid->columnWidth(logical);
        }
        QCOMPARE(shown, (QStringList{"日期", "方向", "项目", "金额", "成员", "备注"}));
        QCOMPARE(widths, (QList<int>{70, 50, 180, 50, 70, 360}));
        QVERIFY(!grid->verticalHeader()->isVisible());
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    // Starts from 10 + 1 - 20.25 = -9.25, which shows that a negative balance keeps its sign and
    // unit. The second half then moves the opening date past the only income.
    void negativeBalanceAndUnsavedOpeningDate()
    {
        m_folder->setOpening(QStringLiteral("2013-01-01"), 10.0, QStringLiteral(""));
        m_folder->addEntry(QStringLiteral("2013-01-02"), QStringLiteral("收"), QStringLiteral("工资"), 1,
                           QStringLiteral("爸爸"));
        m_folder->addEntry(QStringLiteral("2013-01-03"), QStringLiteral("支"), QStringLiteral("餐饮"), 20.25,
                           QStringLiteral("妈妈"));
        start();
        QCOMPARE(w<QLabel>("Label39")->text(), QStringLiteral("-9.25元"));
        // A date changed on the opening balance page counts at the next refresh, unsaved.
        w<QDateEdit>("DateTimePicker4")->setDate(QDate(2013, 1, 3));
        w<QAction>("Action1_chayue")->trigger();
        QCOMPARE(m_boxes->last().text, kNote);
        // With the opening date at 2013-01-03, the income of 2013-01-02 no longer counts and its
        // sum is empty. The refresh then stops with the note: the date label is new, but income 1
        // and balance -9.25 are the earlier values, not a recomputed 10 - 20.25 = -10.25.
        QCOMPARE(labels(), (QStringList{"2013-01-03", "10", "1", "20.25", "-9.25元"}));
    }

    // The expected rows pin the order in which the labels are filled. With only an income of 7,
    // the missing expense sum stops the refresh before the income is shown; with only an expense
    // of 5, that 5 is already on its label when the missing income stops it.
    void missingSumsKeepLabels_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("income only") << "收" << QStringList{"2013-01-01", "", "", "", ""};
        QTest::newRow("expense only") << "支" << QStringList{"2013-01-01", "", "", "5", ""};
        QTest::newRow("null opening amount") << "null" << QStringList{"2013-01-01", "0", "7", "5", "2元"};
    }
    void missingSumsKeepLabels()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, expected);
        // The remark is filled on purpose: an opening row whose remark is null takes the silent
        // path tested in unreadableOpeningRowIsSilent, and the note would never come.
        m_folder->setOpening(QStringLiteral("2013-01-01"), 0.0, QStringLiteral("r"));
        // Each direction is left out only when the row names the opposite one, so "null" gets both
        // entries and a complete first balance of 0 + 7 - 5 = 2.
        if (setup != QStringLiteral("支"))
            m_folder->addEntry(QStringLiteral("2013-01-02"), QStringLiteral("收"), QStringLiteral("工资"), 7,
                               QStringLiteral("爸爸"));
        if (setup != QStringLiteral("收"))
            m_folder->addEntry(QStringLiteral("2013-01-02"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                               QStringLiteral("爸爸"));
        start();
        // The amount is set to null only after a good start. No box has come by then, so the note
        // must stem from the refresh below, and the labels keep the 0, 7, 5 and 2 of the first
        // fill.
        if (setup == QLatin1String("null")) {
            QCOMPARE(m_boxes->count(), 0);
            m_folder->exec(QStringLiteral("update chushijine set 初始金额=null"));
            w<QAction>("Action1_chayue")->trigger();
        }
        QCOMPARE(m_boxes->last().text, kNote);
        QCOMPARE(m_boxes->last().caption, QStringLiteral("栎川账簿"));
        QCOMPARE(labels(), expected);
    }

    // Two ways in which the opening row cannot be read in full. Without a row the opening page
    // keeps the values it has on its own; with a null remark the date and amount are still taken
    // over, and only the remark box keeps its text.
    void unreadableOpeningRowIsSilent_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("amount");
        QTest::newRow("no row") << "delete from chushijine"
                                << "2013-01-06"
                                << "0";
        QTest::newRow("null remark") << "update chushijine set 日期='2014-05-06', 初始金额=3, 备注信息=null"
                                     << "2014-05-06"
                                     << "3";
    }
    // An income and an expense are present, so the empty labels and the absent note can come only
    // from the opening row. The balance is not attempted at all, unlike the case of a null amount
    // with a readable remark.
    void unreadableOpeningRowIsSilent()
    {
        QFETCH(QString, sql);
        QFETCH(QString, date);
        QFETCH(QString, amount);
        m_folder->exec(sql);
        m_folder->addEntry(QStringLiteral("2015-01-02"), QStringLiteral("收"), QStringLiteral("工资"), 7,
                           QStringLiteral("爸爸"));
        m_folder->addEntry(QStringLiteral("2015-01-02"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                           QStringLiteral("爸爸"));
        start();
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(labels(), (QStringList{"", "", "", "", ""}));
        QCOMPARE(w<QDateEdit>("DateTimePicker4")->date().toString(QStringLiteral("yyyy-MM-dd")), date);
        QCOMPARE(w<QLineEdit>("Edit7")->text(), amount);
        QVERIFY(w<QPlainTextEdit>("Memo3")->toPlainText().startsWith(QStringLiteral("\n现金：111元\n")));
    }

    // Ties object names to captions and order. Other tests trigger commands by these names, so a
    // renamed action breaks them as well. The spaces inside the captions are part of the expected
    // text.
    void menuCaptions()
    {
        start();
        auto* menu = w<QMenuBar>("MainMenu1");
        QStringList bar;
        for (QAction* action : menu->actions())
            bar << action->text();
        QCOMPARE(bar, (QStringList{" 记 账 ", " 查 账 ", " 快捷统计 ", "系统设置", "更多..."}));
        QStringList settings;
        for (QAction* action : w<QAction>("N6")->menu()->actions())
            settings << action->objectName() + QLatin1Char('=') + action->text();
        QCOMPARE(settings,
                 (QStringList{"N7=登录密码修改", "N8=收支项目维护", "N13=初始金额维护", "N19=家庭成员维护"}));
        QStringList more;
        for (QAction* action : w<QAction>("N1")->menu()->actions())
            more << action->objectName() + QLatin1Char('=') + action->text();
        QCOMPARE(more,
                 (QStringList{"N2=发送到桌面快捷方式", "N3=初始化系统", "N10=意见建议", "N11=检测最新版",
                              "N12=使用帮助", "N20=导入账单...", "N21=回收站...", "N22=从备份恢复...",
                              "N25=定期收支...", "N26=预算...", "N23=撤销", "N24=重做"}));
        // Nothing has been done yet in this run, so there is nothing to undo or redo, and both
        // entries show their bare captions.
        QVERIFY(!w<QAction>("N23")->isEnabled());
        QVERIFY(!w<QAction>("N24")->isEnabled());
    }

    // An add on the entry page, undone by Ctrl+Z and redone by Ctrl+Y: the
    // journal, the balance line and the menu's texts follow; Ctrl+Z in a line
    // edit stays the line edit's own; an entry another program changed refuses.
    void undoAndRedoAnAddFromTheKeyboard()
    {
        m_folder->setOpening(QStringLiteral("2026-01-01"), 100.0, QStringLiteral("现金"));
        m_folder->addEntry(QStringLiteral("2026-02-01"), QStringLiteral("收"), QStringLiteral("工资"), 50,
                           QStringLiteral("妈妈"));
        m_folder->addEntry(QStringLiteral("2026-02-02"), QStringLiteral("支"), QStringLiteral("交通"), 10,
                           QStringLiteral("妈妈"));
        start(BoxesOfTheStart::Cleared);
        QWidget& window = m_program->form();
        // Key shortcuts are delivered only in the active window, so the test waits for activation
        // before it sends Ctrl+Z.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // 100 + 50 - 10 = 140. The expense of 18 added below makes it 10 + 18 = 28 and 100 + 50 -
        // 28 = 122; undo and redo have to switch between exactly these two lists.
        const QStringList before{"2026-01-01", "100", "50", "10", "140元"};
        QCOMPARE(labels(), before);

        w<QDateEdit>("DateTimePicker1")->setDate(QDate(2026, 3, 1));
        w<QComboBox>("ComboBox1")->setEditText(QStringLiteral("支"));
        w<QComboBox>("ComboBox2")->setEditText(QStringLiteral("餐饮"));
        w<QLineEdit>("Edit1")->setText(QStringLiteral("18"));
        w<QComboBox>("ComboBox3")->setEditText(QStringLiteral("爸爸"));
        w<QPushButton>("RzButton1")->click();
        QCOMPARE(m_boxes->last().text, QStringLiteral("保存成功！"));
        const QStringList added{"2026-01-01", "100", "50", "28", "122元"};
        QCOMPARE(labels(), added);
        QCOMPARE(w<QAction>("N23")->text(), QStringLiteral("撤销 添加 2026-03-01 支 18 餐饮"));
        QVERIFY(w<QAction>("N23")->isEnabled());
        Dataset& journal = m_program->data().ADOQuery1();

        // The text is typed, not set, because QLineEdit::setText clears the edit's undo history
        // and Ctrl+Z would have nothing to take back. The count of 3 afterwards proves that the
        // key did not reach the ledger's undo.
        auto* remark = w<QLineEdit>("Edit2");
        remark->setFocus();
        typeText(remark, QStringLiteral("早饭"));
        QTest::keyClick(remark, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(remark->text(), QString());
        QCOMPARE(countEntries(*m_folder->openLedger()), qint64(3));

        // With the focus on the grid, no text field claims Ctrl+Z, and the same key now undoes the
        // added entry in the file, the journal and the balance.
        auto* grid = w<QTableView>("DBGrid1");
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(countEntries(*m_folder->openLedger()), qint64(2));
        QCOMPARE(journal.recordCount(), 2);
        QCOMPARE(labels(), before);
        QCOMPARE(w<QAction>("N23")->text(), QStringLiteral("撤销"));
        QVERIFY(!w<QAction>("N23")->isEnabled());
        QCOMPARE(w<QAction>("N24")->text(), QStringLiteral("重做 添加 2026-03-01 支 18 餐饮"));

        QTest::keyClick(grid, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(countEntries(*m_folder->openLedger()), qint64(3));
        QCOMPARE(journal.recordCount(), 3);
        // fieldText without a row reads the current record, so this also checks that the redone
        // entry is the one the journal stands on.
        QCOMPARE(journal.fieldText(QStringLiteral("项目")), QStringLiteral("餐饮"));
        QCOMPARE(labels(), added);
        QCOMPARE(w<QAction>("N24")->text(), QStringLiteral("重做"));

        // Changes the amount from 18 to 19 behind the program's back, through the folder's
        // connection. The entry no longer matches what the undo step remembers.
        m_folder->openLedger()->exec(QStringLiteral("UPDATE shouzhi SET 金额 = 19 WHERE 项目 = '餐饮'"));
        // Drops the earlier boxes, so that the count of 1 below belongs to the refusal alone.
        m_boxes->clear();
        QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_boxes->count(), 1);
        QVERIFY(m_boxes->last().text.startsWith(
            QStringLiteral("无法撤销：编号为 3 的记录已被其他程序修改或删除")));
        QCOMPARE(countEntries(*m_folder->openLedger()), qint64(3));
        // A refused undo is not used up: the entry stays in the file and the step stays on offer
        // under its old caption.
        QCOMPARE(w<QAction>("N23")->text(), QStringLiteral("撤销 添加 2026-03-01 支 18 餐饮"));
    }

    // The action column may hold several names separated by commas, triggered from left to right;
    // "N5,N4" first leaves the entry page so that N4 has something to return from. An empty inner
    // page means that there is no nested page to check.
    void menuCommandsShowTheirPages_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("outer");
        QTest::addColumn<QString>("inner");
        QTest::newRow("N5") << "N5"
                            << "TabSheet5"
                            << "TabSheet2";
        QTest::newRow("N14") << "N14"
                             << "TabSheet9"
                             << "";
        QTest::newRow("N7") << "N7"
                            << "TabSheet6"
                            << "TabSheet4";
        QTest::newRow("N8") << "N8"
                            << "TabSheet6"
                            << "TabSheet7";
        QTest::newRow("N13") << "N13"
                             << "TabSheet6"
                             << "TabSheet8";
        QTest::newRow("N19") << "N19"
                             << "TabSheet6"
                             << "TabSheet10";
        QTest::newRow("N4 after N5") << "N5,N4"
                                     << "TabSheet5"
                                     << "TabSheet1";
    }
    void menuCommandsShowTheirPages()
    {
        QFETCH(QString, action);
        QFETCH(QString, outer);
        QFETCH(QString, inner);
        start();
        for (const QString& name : action.split(QLatin1Char(',')))
            w<QAction>(name.toLatin1().constData())->trigger();
        // The inner stack depends on the outer page: RzPageControl1 is checked for TabSheet5 and
        // RzPageControl3 for TabSheet6. TabSheet9 is judged by the outer page alone.
        QCOMPARE(page("RzPageControl2"), outer);
        if (outer == QLatin1String("TabSheet5"))
            QCOMPARE(page("RzPageControl1"), inner);
        if (outer == QLatin1String("TabSheet6"))
            QCOMPARE(page("RzPageControl3"), inner);
    }

    // The entry page resets its fields when it becomes visible. The amount 12 and the date
    // 2013-03-01 serve as markers: while they survive, the page's show handler has not run.
    void showHandlersRunOnlyForPagesThatBecomeVisible()
    {
        start();
        auto* amount = w<QLineEdit>("Edit1");
        auto* date = w<QDateEdit>("DateTimePicker1");
        amount->setText(QStringLiteral("12"));
        date->setDate(QDate(2013, 3, 1));
        trigger("N4"); // already shown: nothing runs
        QCOMPARE(amount->text(), QStringLiteral("12"));
        trigger("N13");
        QCOMPARE(amount->text(), QStringLiteral("12"));
        // From a settings page to " 查 账 ": the entry page shows (and resets) first.
        trigger("N5");
        // The outer page turns to TabSheet5 while its inner stack still stands on the entry page,
        // and only then moves to TabSheet2. That brief showing is enough to clear the amount and
        // put the date back to today.
        QCOMPARE(page("RzPageControl1"), QStringLiteral("TabSheet2"));
        QVERIFY(amount->text().isEmpty());
        QCOMPARE(date->date(), QDate::currentDate());
    }

    // Both labels work as links to the same settings page, so the rows differ only in the label
    // that is clicked.
    void openingLabelsOpenTheOpeningBalancePage_data()
    {
        QTest::addColumn<QString>("label");
        QTest::newRow("date") << "Label45";
        QTest::newRow("amount") << "Label36";
    }
    void openingLabelsOpenTheOpeningBalancePage()
    {
        QFETCH(QString, label);
        start();
        auto* link = w<QLabel>(label.toLatin1().constData());
        QCOMPARE(link->toolTip(), QStringLiteral("点击可进行修改！"));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(page("RzPageControl2"), QStringLiteral("TabSheet6"));
        QCOMPARE(page("RzPageControl3"), QStringLiteral("TabSheet8"));
    }

    // Starts from the query page, because the double click has to change the page as well as load
    // the entry into the edit fields.
    void doubleClickFromTheQueryPageReturnsToTheEntryPage()
    {
        m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                           QStringLiteral("妈妈"));
        start();
        trigger("N5");
        auto* grid = w<QTableView>("DBGrid1");
        // An item view gets its mouse events through the viewport, and visualRect is given in
        // viewport coordinates, so the click goes there and not to the grid. Column 1 is the
        // visible date column.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                           grid->visualRect(grid->model()->index(0, 1)).center());
        QCOMPARE(page("RzPageControl1"), QStringLiteral("TabSheet1"));
        QCOMPARE(w<QLineEdit>("Edit1")->text(), QStringLiteral("5"));
        QVERIFY(w<QPushButton>("RzButton2")->isEnabled());
    }

    // Each key goes to whichever widget has the focus at that moment, so the presses form a chain:
    // date, ComboBox1, ComboBox2, Edit1. Shift+Enter steps back to ComboBox2, and Alt+Enter leaves
    // the focus where it is.
    void enterMovesTheFocusInTabOrder()
    {
        start();
        auto* date = w<QDateEdit>("DateTimePicker1");
        date->setFocus();
        pressKey(date, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("ComboBox1"));
        pressKey(QApplication::focusWidget(), Qt::Key_Return);
        pressKey(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Edit1"));
        pressKey(QApplication::focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("ComboBox2"));
        pressKey(QApplication::focusWidget(), Qt::Key_Return, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("ComboBox2"));
        // The hidden selector is skipped: member, then remark.
        w<QComboBox>("ComboBox3")->setFocus();
        pressKey(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Edit2"));
        pressKey(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("RzButton1"));
    }

    // A QPlainTextEdit normally takes Enter as a new line. Here the text must stay as it was and
    // the focus must move on to the button.
    void enterInTheRemarkBoxAddsNoLine()
    {
        start();
        // Opens the page that holds the box first, since a widget on a hidden page cannot take the
        // focus.
        trigger("N13");
        auto* memo = w<QPlainTextEdit>("Memo3");
        memo->setFocus();
        const QString before = memo->toPlainText();
        pressKey(memo, Qt::Key_Return);
        QCOMPARE(memo->toPlainText(), before);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("RzButton12"));
    }

    // Answers the question twice in one run: No must leave the entries, the folder and the program
    // alone, and Yes must back up, delete and end the program, in a state that can be inspected
    // afterwards.
    void initialiseAsksFirstAndEndsTheProgram()
    {
        m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                           QStringLiteral("妈妈"));
        m_folder->addEntry(QStringLiteral("2013-03-01"), QStringLiteral("收"), QStringLiteral("工资"), 20.5,
                           QStringLiteral("爸爸"), QStringLiteral("年终"));
        m_folder->closeLedger();
        start();
        // Counts the exits that the program asks for. The test process lives on after one, which
        // is what lets the checks below read the backup and the emptied ledger.
        AppExitRecorder exits;
        m_boxes->clear();
        m_boxes->answer(MessageBoxes::Button::No);
        trigger("N3");
        QCOMPARE(m_boxes->last().caption, QStringLiteral("警告"));
        QCOMPARE(m_boxes->last().text,
                 QStringLiteral("确认初始化吗？初始化后将删除所有收支记录数据，且不可恢复！"));
        QCOMPARE(m_boxes->last().icon, MessageBoxes::Icon::Warning);
        QCOMPARE(m_boxes->last().defaultButton, MessageBoxes::Button::Yes);
        QCOMPARE(m_program->data().ADOQuery1().recordCount(), 2);
        QCOMPARE(exits.calls(), 0);
        // The backup is made only after the user agrees, so a refusal leaves no file behind.
        QCOMPARE(backupsIn(m_folder->path()), QStringList());
        QCOMPARE(countEntries(*m_folder->openLedger()), 2);

        m_boxes->answer(MessageBoxes::Button::Yes);
        trigger("N3");
        QCOMPARE(m_boxes->last().text, QStringLiteral("你已成功初始化系统!软件即将关闭，请重新打开。"));
        QCOMPARE(exits.calls(), 1);
        // One dated backup beside the ledger, keyed alike, holding every entry.
        const QStringList backups = backupsIn(m_folder->path());
        QCOMPARE(backups.size(), 1);
        // The name is the local date and time down to the second, in the form
        // kvt-20250101-080000.bak.
        QVERIFY2(QRegularExpression(QStringLiteral("^kvt-\\d{8}-\\d{6}\\.bak$")).match(backups[0]).hasMatch(),
                 qPrintable(backups[0]));
        auto copy = Ledger::open(QDir(m_folder->path()).filePath(backups[0]), m_folder->key());
        // Opening the copy with the folder's own key proves that it is encrypted alike. Sorting by
        // date fixes the order for the comparison; the amount 5 is stored as a real number and
        // therefore reads as "5.0", and the empty remark leaves the trailing bar.
        Statement entries(
            *copy, QStringLiteral("select 日期, 方向, 项目, 金额, 成员, 备注 from shouzhi order by 日期"));
        QStringList held;
        while (entries.step())
            held << QStringList{entries.columnText(0), entries.columnText(1), entries.columnText(2),
                                entries.columnText(3), entries.columnText(4), entries.columnText(5)}
                        .join(QLatin1Char('|'));
        QCOMPARE(held, (QStringList{"2013-02-01|支|餐饮|5.0|妈妈|", "2013-03-01|收|工资|20.5|爸爸|年终"}));
        auto ledger = m_folder->openLedger();
        // Only the entries are gone. The single password row and the single opening balance row
        // survive, and the program needs them at its next start.
        Statement count(*ledger, QStringLiteral("select (select count(*) from shouzhi), (select count(*) "
                                                "from userpwd), (select count(*) from chushijine)"));
        QVERIFY(count.step());
        QCOMPARE(count.columnInt(0), 0);
        QCOMPARE(count.columnInt(1), 1);
        QCOMPARE(count.columnInt(2), 1);
    }

    // A failed backup must stop the whole command: the same failure text as for a failed delete,
    // no exit, and the entry still in the file.
    void initialiseWithoutABackupDeletesNothing()
    {
        m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                           QStringLiteral("妈妈"));
        m_folder->closeLedger();
        // Folders stand where the backup of every coming second would go.
        const QDateTime now = QDateTime::currentDateTime();
        // Covers 122 consecutive seconds, from two before now to 119 after it, so that the command
        // meets a taken name whenever it runs in that span. The quotes in the format keep letters
        // such as t and a in the fixed parts from being read as time fields.
        for (int second = -2; second < 120; ++second)
            QVERIFY(QDir(m_folder->path())
                        .mkdir(now.addSecs(second).toString(QStringLiteral("'kvt-'yyyyMMdd-HHmmss'.bak'"))));
        const QStringList before = backupsIn(m_folder->path());
        start();
        AppExitRecorder exits;
        m_boxes->clear();
        m_boxes->answer(MessageBoxes::Button::Yes);
        trigger("N3");
        QCOMPARE(m_boxes->last().text, QStringLiteral("不能初始化系统!"));
        QCOMPARE(exits.calls(), 0);
        QCOMPARE(countEntries(*m_folder->openLedger()), 1);
        QCOMPARE(backupsIn(m_folder->path()), before);
        // QDir::rmdir removes empty folders only, so this also shows that nothing was written into
        // them.
        for (const QString& name : before)
            QVERIFY(QDir(m_folder->path()).rmdir(name));
    }

    // The backup is made, then the delete fails (as on a full disk): every entry
    // is still in the file and in the grid, not a blank grid that reads as lost.
    void initialiseWhoseDeleteFailsShowsTheJournalAgain()
    {
        m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                           QStringLiteral("妈妈"));
        m_folder->addEntry(QStringLiteral("2013-03-01"), QStringLiteral("收"), QStringLiteral("工资"), 20.5,
                           QStringLiteral("爸爸"));
        // The trigger fires before the first row is deleted and raises an error, so the statement
        // fails with both entries still there. It is part of the ledger file and so also applies
        // to the program's own connection.
        m_folder->exec(QStringLiteral("create trigger keep_entries before delete on shouzhi "
                                      "begin select raise(fail, 'database or disk is full'); end"));
        m_folder->closeLedger();
        start();
        AppExitRecorder exits;
        m_boxes->clear();
        m_boxes->answer(MessageBoxes::Button::Yes);
        trigger("N3");
        QCOMPARE(m_boxes->last().text, QStringLiteral("不能初始化系统!"));
        QCOMPARE(exits.calls(), 0);
        QCOMPARE(countEntries(*m_folder->openLedger()), 2);
        // The backup was finished before the delete was tried, and it is kept although the command
        // failed.
        QCOMPARE(backupsIn(m_folder->path()).size(), 1);
        auto* grid = w<QTableView>("DBGrid1");
        // Reads the grid's model and not the file: the journal has to be loaded again after the
        // failure, with the newest entry back in row 0.
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("2013-03-01"));
        for (const QString& name : backupsIn(m_folder->path()))
            QVERIFY(QFile::remove(QDir(m_folder->path()).filePath(name)));
    }

    // A bill imported through "导入账单..." reaches the journal grid and the balance
    // line as an added entry does; closing the window without importing changes nothing.
    void importedBillReachesJournalAndBalance()
    {
        m_folder->setOpening(QStringLiteral("2026-01-01"), 100.0, QStringLiteral("现金"));
        m_folder->addEntry(QStringLiteral("2026-10-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 10,
                           QStringLiteral("爸爸"));
        m_folder->addEntry(QStringLiteral("2026-10-02"), QStringLiteral("收"), QStringLiteral("工资"), 5,
                           QStringLiteral("妈妈"));
        // The rule sends expenses that mention 公交 to the item 交通--公交; the bill's first row matches
        // it through its counterparty 城市公交. Amounts without a matching rule fall back to the
        // default items of their direction.
        QFile rules(m_folder->path() + QStringLiteral("/opt/import-rules.ini"));
        QVERIFY(rules.open(QIODevice::WriteOnly));
        rules.write(
            QStringLiteral("[支出]\n公交 = 交通--公交\n[收入]\n[默认项目]\n支出 = 餐饮\n收入 = 奖金\n")
                .toUtf8());
        rules.close();
        const QString bill = m_folder->path() + QStringLiteral("/bill.csv");
        QFile file(bill);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Three rows, of which two count: an expense of 2.50 and an income of 20.00. The third is
        // a withdrawal whose direction is "/", neither income nor expense, so the import reports 2
        // entries.
        file.write(
            QStringLiteral(
                "微信支付账单明细\n"
                "----------------------微信支付账单明细列表--------------------\n"
                "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n"
                "2026-11-03 08:00:00,商户消费,城市公交,乘车,支出,¥2.50,零钱,支付成功,T1,M1,/\n"
                "2026-11-02 12:00:00,微信红包,小王,/,收入,¥20.00,/,已存入零钱,T2,/,/\n"
                "2026-11-01 09:00:00,零钱提现,银行,/,/,¥50.00,零钱,提现已到账,T3,/,/\n")
                .toUtf8());
        file.close();
        start();
        QCOMPARE(labels(), (QStringList{"2026-01-01", "100", "5", "10", "95元"}));
        m_boxes->clear();

        // Opened and closed without importing: nothing reloads.
        whenModal([](QWidget* modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("FormImport"));
            QCOMPARE(modal->windowTitle(), QStringLiteral("导入账单"));
            modal->findChild<QPushButton*>(QStringLiteral("buttonClose"))->click();
        });
        trigger("N20");
        QCOMPARE(m_program->data().ADOQuery1().recordCount(), 2);

        whenModal([bill](QWidget* modal) {
            auto* form = qobject_cast<FormImport*>(modal);
            QVERIFY(form);
            form->openFile(bill);
            modal->findChild<QPushButton*>(QStringLiteral("buttonImport"))->click();
            modal->findChild<QPushButton*>(QStringLiteral("buttonClose"))->click();
        });
        trigger("N20");
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("已导入 2 条记录。"));
        Dataset& journal = m_program->data().ADOQuery1();
        QCOMPARE(journal.recordCount(), 4);
        // The journal is loaded anew and stands on its first row, which is the newest entry and
        // here the imported bus fare.
        QCOMPARE(journal.currentRow(), 0);
        QCOMPARE(journal.fieldText(QStringLiteral("日期")), QStringLiteral("2026-11-03"));
        QCOMPARE(journal.fieldText(QStringLiteral("项目")), QStringLiteral("交通--公交"));
        QCOMPARE(journal.fieldText(QStringLiteral("成员")), QStringLiteral("爸爸"));
        // Income 5 + 20 = 25, expense 10 + 2.5 = 12.5, balance 100 + 25 - 12.5 = 112.5.
        QCOMPARE(labels(), (QStringList{"2026-01-01", "100", "25", "12.5", "112.5元"}));
    }

    void webCommandsOpenTheConfiguredAddress()
    {
        start();
        m_boxes->clear();
        QList<QUrl> opened;
        // Catches the addresses instead of starting a browser. Returning true reports success, so
        // no message box is expected afterwards.
        WebAddress::setOpener([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        trigger("N10");
        trigger("N11");
        trigger("N12");
        // The opener holds a reference to the local list, so it is taken out before the list goes
        // out of scope. It also has to happen before the first comparison, since a failing
        // QCOMPARE leaves the function at once.
        WebAddress::setOpener({});
        QCOMPARE(opened.size(), 3);
        QCOMPARE(opened.first(), QUrl::fromLocalFile(m_folder->path() + QStringLiteral("/help.html")));
        QCOMPARE(m_boxes->count(), 0);
    }

    // Compares the hints word for word; the grid's hint is what tells the user that a double click
    // opens an entry for editing.
    void hints()
    {
        start();
        QCOMPARE(
            w<QTableView>("DBGrid1")->toolTip(),
            QStringLiteral(
                "双击后在上方表格中进行修改，如果不想修改请点击\"取消修改\"，修改完毕请点击\"保存修改\"。"));
        QCOMPARE(w<QDateEdit>("DateTimePicker1")->toolTip(),
                 QStringLiteral("回车跳到下一个输入框中，可通过上下键选择内容（也可鼠标进行点选）。"));
        QCOMPARE(w<QLabel>("Label34")->toolTip(), QStringLiteral("前一天"));
        QCOMPARE(w<QLabel>("Label35")->toolTip(), QStringLiteral("后一天"));
    }

    // The day's first start writes a copy beside the main window; "从备份恢复..."
    // lists the copies, refuses a damaged one, asks, restores and ends the program.
    void dailyBackupAndRestoreFromIt()
    {
        m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                           QStringLiteral("妈妈"));
        m_folder->addEntry(QStringLiteral("2013-03-01"), QStringLiteral("收"), QStringLiteral("工资"), 20.5,
                           QStringLiteral("爸爸"));
        m_folder->closeLedger();
        const QString backupDir = LedgerBackups::folderFor(m_folder->ledgerPath());
        start();
        // The copy may be finished after start() has returned, so the check is repeated until it
        // holds or times out.
        QTRY_VERIFY(LedgerBackups::hasCopyOn(backupDir, QDate::currentDate()));
        m_program.reset();
        QList<LedgerBackups::Copy> copies = LedgerBackups::list(backupDir, m_folder->key());
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies[0].entries, 2);
        // The name is a valid backup name but the content is 8192 bytes of 'x', so the file is
        // listed and then found to be damaged. Its date in 2025 places it below today's copy.
        QFile damaged(QDir(backupDir).filePath(QStringLiteral("kvt-20250101-080000.bak")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, 'x'));
        damaged.close();
        // Makes the ledger differ from its copy: three entries against two. Without this, a
        // restore that did nothing would look the same as one that worked.
        m_folder->addEntry(QStringLiteral("2013-04-01"), QStringLiteral("支"), QStringLiteral("交通"), 2,
                           QStringLiteral("爸爸"));
        m_folder->closeLedger();

        // A second start on the same day writes no second copy.
        start(BoxesOfTheStart::Cleared);
        AppExitRecorder exits;
        whenModal([this](QWidget* modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("FormRestore"));
            auto* grid = modal->findChild<QTableWidget*>(QStringLiteral("gridBackups"));
            auto* restore = modal->findChild<QPushButton*>(QStringLiteral("buttonRestore"));
            QVERIFY(grid && restore);
            QCOMPARE(grid->rowCount(), 2);
            QStringList header;
            for (int column = 0; column < grid->columnCount(); ++column)
                header << grid->horizontalHeaderItem(column)->text();
            QCOMPARE(header, (QStringList{"日期", "记录数", "大小", "状态"}));
            // The newest copy comes first, so row 0 is today's with 2 entries and row 1 is the
            // damaged file. Two rows also show that the second start added no copy.
            QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("2"));
            QCOMPARE(grid->item(0, 3)->text(), QStringLiteral("完好"));
            QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("2025-01-01 08:00:00"));
            QCOMPARE(grid->item(1, 3)->text(), QStringLiteral("已损坏"));
            QVERIFY(!restore->isEnabled());
            // The damaged row cannot be chosen.
            grid->selectRow(1);
            QVERIFY(grid->selectedItems().isEmpty());
            QVERIFY(!restore->isEnabled());
            grid->selectRow(0);
            QVERIFY(restore->isEnabled());
            // No comes first, to show that refusing leaves the window open for another choice; the
            // second click, answered Yes, restores.
            m_boxes->answer(MessageBoxes::Button::No);
            restore->click();
            QCOMPARE(m_boxes->last().text,
                     QStringLiteral("用所选备份替换当前账簿吗？当前账簿会先另存为一份备份。"));
            QCOMPARE(m_boxes->last().icon, MessageBoxes::Icon::Question);
            QCOMPARE(m_boxes->last().defaultButton, MessageBoxes::Button::No);
            QVERIFY(modal->isVisible());
            m_boxes->answer(MessageBoxes::Button::Yes);
            restore->click();
        });
        trigger("N22");
        QCOMPARE(m_boxes->last().text, QStringLiteral("已从备份恢复。程序即将关闭，请重新打开。"));
        QCOMPARE(exits.calls(), 1);
        // Back from three entries to two: the one dated 2013-04-01 was added after the copy was
        // made.
        QCOMPARE(countEntries(*m_folder->openLedger()), 2);
        // The copies: today's, the damaged one, and the ledger of three entries from before the restore.
        copies = LedgerBackups::list(backupDir, m_folder->key());
        QCOMPARE(copies.size(), 3);
        QCOMPARE(copies[0].entries, 3);
    }

    // "预算..." opens the modal window of the budgets on this ledger.
    void budgetsOpenFromTheMenu()
    {
        // The name is noted while the window is open and compared after it has closed. If no
        // window had come up, the text would still be empty and the comparison would fail.
        start();
        QString shown;
        whenModal([&shown](QWidget* modal) {
            shown = modal->objectName() + QLatin1Char(' ') + modal->windowTitle();
            modal->close();
        });
        trigger("N26");
        QCOMPARE(shown, QStringLiteral("FormBudgets 预算"));
    }

    // A ledger of an older schema is copied as it is before the start upgrades it.
    void upgradeIsPrecededByACopy()
    {
        m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                           QStringLiteral("妈妈"));
        // Marks the ledger as older than the program's schema, which makes the next start upgrade
        // it.
        m_folder->exec(QStringLiteral("PRAGMA user_version = 0"));
        m_folder->closeLedger();
        start(BoxesOfTheStart::Cleared);
        QCOMPARE(m_boxes->count(), 0);
        m_program.reset();
        const QString backupDir = LedgerBackups::folderFor(m_folder->ledgerPath());
        const QList<LedgerBackups::Copy> copies = LedgerBackups::list(backupDir, m_folder->key());
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies[0].entries, 1);
        auto copy = Ledger::open(copies[0].path, m_folder->key());
        // The copy still carries version 0 while the ledger itself has reached Schema::kVersion,
        // so the copy must have been taken before the upgrade.
        QCOMPARE(Schema::version(*copy), 0);
        QCOMPARE(Schema::version(*m_folder->openLedger()), Schema::kVersion);
    }

    // A day's copy that cannot be written is said once, never stops the program,
    // and is tried again at the next start.
    void failedDailyBackupIsSaidOnce()
    {
        // A plain file stands where the backup folder should be, so the folder cannot be created
        // and the copy fails at each start.
        QFile blocker(LedgerBackups::folderFor(m_folder->ledgerPath()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
        blocker.close();
        // Picks out the backup notes by their opening words, so that other boxes of the start do
        // not disturb the count.
        auto backupNotes = [this] {
            QStringList texts;
            for (const MessageBoxes::Request& box : m_boxes->boxes())
                if (box.text.startsWith(QStringLiteral("今天的自动备份没有完成：")))
                    texts << box.text;
            return texts;
        };
        // The second run repeats the failure with a new program. A note in both runs shows that
        // the failed day was not marked as done.
        for (int run = 0; run < 2; ++run) {
            // The copy fails at once: its note may come while the start still runs.
            m_boxes->clear();
            start();
            QTRY_COMPARE(backupNotes().size(), 1);
            QVERIFY2(backupNotes()[0].contains(QStringLiteral("不是文件夹")), qPrintable(backupNotes()[0]));
            QVERIFY(m_program->form().isVisible());
            // QTRY_COMPARE is satisfied as soon as the first note arrives; the extra wait gives a
            // second one time to appear before the count is checked again.
            QTest::qWait(50);
            QCOMPARE(backupNotes().size(), 1);
            m_program.reset();
        }
        // "not a folder" is 12 bytes long, so the unchanged size shows that the program neither
        // replaced nor wrote to the file in its way.
        QCOMPARE(blocker.size(), 12);
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
