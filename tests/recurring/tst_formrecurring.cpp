/*
 * Drives the two windows for recurring entries inside the running program, by finding their
 * controls by object name and then reading the database. For the window after the login, a test
 * puts a rule into the folder's ledger with addRule(), arms whenWindow() and only then calls
 * start(). For the menu window it starts the program first, arms whenModal() and triggers the
 * action N25. Arming comes first in both cases because a modal window runs its own event loop, and
 * the steps must be waiting when it opens. Results noted inside the steps are compared after the
 * window has closed.
 */
#include "DueEntries.h"
#include "Ledger.h"
#include "ListFiles.h"
#include "MessageBoxRecorder.h"
#include "Modal.h"
#include "ProgramFixture.h"
#include "RecurringRules.h"
#include "TDataModule2.h"
#include "TForm1.h"
#include "Typing.h"

#include <functional>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using Button = MessageBoxes::Button;

// The windows 定期收支 (menu "更多...") and 到期的定期收支 (after the login) on
// the running program, driven through their controls.
class TestFormRecurring : public QObject, protected ProgramFixture
{
    Q_OBJECT

    // Runs the steps in the next modal window of that name (the login window
    // comes first at a start); fails when none appears within the time.
    static void whenWindow(const QString& name, std::function<void(QWidget*)> steps, bool* ran)
    {
        // Polling from a timer works while a modal window runs its own event loop, when the code
        // of the test itself may not get control back.
        auto* timer = new QTimer(qApp);
        timer->setInterval(10);
        // Shared, because the lambda holds copies and cannot change a plain int captured by value.
        auto waited = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, timer, [=] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible() && modal->objectName() == name) {
                // Stopped before the steps run: they may open a further event loop, in which a
                // running timer would fire again and start them a second time.
                timer->stop();
                timer->deleteLater();
                *ran = true;
                // The flag is set before this call, so it says that the window was found, not that
                // the steps passed. A failing QCOMPARE in the steps returns from them alone and is
                // recorded by QTest.
                steps(modal);
            } else if (++*waited > 1000) {
                // 1000 ticks of 10 ms, about ten seconds. Giving up only ends the polling; the
                // failure shows where the caller checks its flag.
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start();
    }
    // Searches the whole tree below the window and needs both the name and the type to match. The
    // warning names the missing control before the caller uses the null pointer.
    template <class T> static T* in(QWidget* window, const char* name)
    {
        T* child = window->findChild<T*>(QLatin1String(name));
        if (!child)
            qWarning("no control %s", name);
        return child;
    }
    // QPushButton::click() runs the connected slots before it returns, so the next step sees their
    // result. On a disabled button it does nothing.
    static void click(QWidget* window, const char* name) { in<QPushButton>(window, name)->click(); }

    // A monthly rule straight into the folder's ledger, due on the first of the
    // last three months up to today.
    void addRule(const QString& item, const QString& remark = {}, int count = 0)
    {
        RecurringRule rule;
        rule.direction = QStringLiteral("支");
        rule.item = item;
        rule.amount = QStringLiteral("1200");
        rule.member = QStringLiteral("妈妈");
        rule.remark = remark;
        // The period is left at its default, monthly, so day 1 is the first of each month.
        rule.schedule.day = 1;
        const QDate today = QDate::currentDate();
        // With today 2026-05-17 the start is 2026-03-01 and the due dates are 03-01, 04-01 and
        // 05-01. Going back from the first of the month gives three dates on any day, also when
        // today is the first.
        rule.schedule.start = QDate(today.year(), today.month(), 1).addMonths(-2);
        rule.schedule.count = count;
        RecurringRules::add(m_folder->ledger(), rule);
        // Closes the folder's own ledger again before start() lets the program open it.
        m_folder->closeLedger();
    }
    // Reads through the ledger of the running program, so it can be used only after start().
    qint64 countOf(const QString& sql)
    {
        Statement query(m_program->data().ledger(), sql);
        return query.step() ? query.columnInt(0) : -1;
    }
    // The row count of the program's own journal query, not a new SELECT, so it also shows whether
    // that query was refreshed after a write or an undo.
    qint64 journalRows() { return m_program->data().ADOQuery1().recordCount(); }

private slots:
    void init() { makeFolder(); }
    void cleanup() { closeAll(); }

    void menuCommandPlaced()
    {
        start();
        const QList<QAction*> actions = w<QMenu>("N1Menu")->actions();
        QStringList names;
        for (QAction* action : actions)
            names << action->objectName();
        const int at = int(names.indexOf(QStringLiteral("N25")));
        // Refuses both -1, when the action is missing, and 0, when nothing stands before it, so at
        // - 1 below is a valid place.
        QVERIFY(at > 0);
        QCOMPARE(names.at(at - 1), QStringLiteral("N22"));
        QCOMPARE(names.at(at + 1), QStringLiteral("N26"));
        QCOMPARE(actions.at(at)->text(), QStringLiteral("定期收支..."));
    }

    // After the login the due entries are offered: an unchecked row is skipped
    // for good, an edited amount is written as edited, and the write is one
    // step to undo, which offers them again.
    void dueEntriesWrittenAtStart()
    {
        // The count of 12 is what makes the remark numbered, as 房贷 第 3/12 期 in the third row.
        addRule(QStringLiteral("餐饮"), QStringLiteral("房贷"), 12);
        bool ran = false;
        whenWindow(
            QStringLiteral("FormDueEntries"),
            [](QWidget* window) {
                QCOMPARE(window->windowTitle(), QStringLiteral("到期的定期收支"));
                auto* grid = in<QTableWidget>(window, "gridDue");
                QCOMPARE(grid->rowCount(), 3);
                // Column 6 holds the remark, 4 the amount and 0 the check box.
                QCOMPARE(grid->item(2, 6)->text(), QStringLiteral("房贷 第 3/12 期"));
                QCOMPARE(grid->item(2, 4)->text(), QStringLiteral("1200"));
                QVERIFY(!in<QLabel>(window, "labelNotOffered")->isVisible());
                // The first row is unchecked and the third edited, so each row takes a different
                // way: skipped, written as edited, and, for the second, written unchanged.
                grid->item(0, 0)->setCheckState(Qt::Unchecked);
                grid->item(2, 4)->setText(QStringLiteral("1250.5"));
                click(window, "buttonWriteDue");
            },
            &ran);
        start();
        QTRY_VERIFY(ran);
        // Waits until the window has closed, so the write is over before anything is counted.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(journalRows(), 2);
        QCOMPARE(countOf(QStringLiteral(
                     "SELECT count(*) FROM shouzhi WHERE 金额 = 1250.5 AND 备注 = '房贷 第 3/12 期'")),
                 1);
        QCOMPARE(countOf(QStringLiteral("SELECT count(*) FROM dingqijilu WHERE 结果 = '跳过'")), 1);
        // The step counts the two entries written, not the three rows handled.
        QCOMPARE(w<QAction>("N23")->text(), QStringLiteral("撤销 定期收支 2 条"));
        trigger("N23");
        QCOMPARE(journalRows(), 0);
        // Undo takes back the records of the two written entries but leaves the one of the skipped
        // date, so two dates are offered again and not three.
        QCOMPARE(countOf(QStringLiteral("SELECT count(*) FROM dingqijilu")), 1);
        QCOMPARE(DueEntries::find(m_program->data().ledger(), QDate::currentDate()).due.size(), 2);
    }

    // Putting it off leaves no record either, unlike unchecking a row, which records the date as
    // skipped. There is nothing to undo, so N23 stays disabled.
    void laterWritesNothing()
    {
        addRule(QStringLiteral("餐饮"));
        bool ran = false;
        whenWindow(
            QStringLiteral("FormDueEntries"), [](QWidget* window) { click(window, "buttonLater"); }, &ran);
        start();
        QTRY_VERIFY(ran);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(journalRows(), 0);
        QCOMPARE(countOf(QStringLiteral("SELECT count(*) FROM dingqijilu")), 0);
        QVERIFY(!w<QAction>("N23")->isEnabled());
    }

    // An item taken off its list is marked and refused, naming it; nothing is written.
    void itemNoLongerListedRefused()
    {
        addRule(QStringLiteral("旧项目"));
        bool ran = false;
        // Noted here and compared after the window has closed: a check failing inside the steps
        // would return before buttonLater is clicked and leave the window open.
        bool stayedOpen = false;
        QColor marked;
        whenWindow(
            QStringLiteral("FormDueEntries"),
            [&](QWidget* window) {
                marked = in<QTableWidget>(window, "gridDue")->item(0, 3)->foreground().color();
                click(window, "buttonWriteDue");
                // Read between the two clicks, as buttonLater closes the window in any case.
                stayedOpen = window->isVisible();
                click(window, "buttonLater");
            },
            &ran);
        // The refusal appears while the program starts, so the boxes of the start have to be kept
        // for the search below.
        start(BoxesOfTheStart::Kept);
        QTRY_VERIFY(ran);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(stayedOpen);
        QCOMPARE(marked, QColor(Qt::red));
        QStringList refusals;
        for (const MessageBoxes::Request& box : m_boxes->boxes()) {
            // Picks the refusal by its text, as the start may have shown other boxes too.
            if (box.text.contains(QStringLiteral("项目“旧项目”已不在收支项目中")))
                refusals << box.text;
        }
        QCOMPARE(refusals.size(), 1);
        QCOMPARE(countOf(QStringLiteral("SELECT count(*) FROM shouzhi")), 0);
        QCOMPARE(countOf(QStringLiteral("SELECT count(*) FROM dingqijilu")), 0);
    }

    void ruleEditorRefuses_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("ending"); // "", "date" (before the start) or a count
        QTest::addColumn<QString>("note");
        // The notes are worded differently from the messages of the store, for example 间隔必须是不小于 1
        // 的整数 where the store says 间隔至少为 1.
        QTest::newRow("amount outside the rule") << "1.2.3"
                                                 << "1"
                                                 << ""
                                                 << "“1.2.3”不是有效的金额。";
        QTest::newRow("interval 0") << "800"
                                    << "0"
                                    << ""
                                    << "间隔必须是不小于 1 的整数。";
        QTest::newRow("interval empty") << "800"
                                        << ""
                                        << ""
                                        << "间隔必须是不小于 1 的整数。";
        QTest::newRow("0 instalments") << "800"
                                       << "1"
                                       << "0"
                                       << "期数必须是不小于 1 的整数。";
        // The word none picks the ending by count but types nothing, which leaves the count field
        // as the window shows it.
        QTest::newRow("no instalment count") << "800"
                                             << "1"
                                             << "none"
                                             << "期数必须是不小于 1 的整数。";
        QTest::newRow("end before start") << "800"
                                          << "1"
                                          << "date"
                                          << "结束日期不能早于开始日期。";
    }
    void ruleEditorRefuses()
    {
        QFETCH(QString, amount);
        QFETCH(QString, interval);
        QFETCH(QString, ending);
        QFETCH(QString, note);
        start();
        // Drops the boxes of the start, so that the count of 1 below means the refusal alone.
        m_boxes->clear();
        whenModal([&](QWidget* window) {
            QCOMPARE(window->objectName(), QStringLiteral("FormRecurring"));
            typeText(in<QLineEdit>(window, "editAmount"), amount);
            // Cleared first so that the field holds just the typed text. In the row with an empty
            // interval this is what empties it.
            in<QLineEdit>(window, "editInterval")->clear();
            typeText(in<QLineEdit>(window, "editInterval"), interval);
            if (ending == QLatin1String("date")) {
                in<QRadioButton>(window, "radioEndDate")->setChecked(true);
                // One day before the start date the window shows, whatever that is, so the row
                // does not depend on the day of the run.
                in<QDateEdit>(window, "dateEnd")
                    ->setDate(in<QDateEdit>(window, "dateStart")->date().addDays(-1));
            } else if (!ending.isEmpty()) {
                in<QRadioButton>(window, "radioEndCount")->setChecked(true);
                if (ending != QLatin1String("none"))
                    typeText(in<QLineEdit>(window, "editCount"), ending);
            }
            click(window, "buttonSave");
            // After a refused save the window is still open and has to be closed, or trigger()
            // below would not come back from it.
            click(window, "buttonClose");
        });
        trigger("N25");
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, note);
        QCOMPARE(countOf(QStringLiteral("SELECT count(*) FROM dingqi")), 0);
    }

    // A rule made in the window is listed in words; picked again, it can be deleted after a yes.
    void ruleMadeListedAndDeleted()
    {
        start();
        m_boxes->clear();
        QStringList row;
        int afterDelete = -1;
        whenModal([&](QWidget* window) {
            auto* items = in<QComboBox>(window, "comboItem");
            QCOMPARE(items->itemText(0), QStringLiteral("餐饮"));
            // The second item in the list, which the row read back later shows as 交通--公交.
            items->setCurrentIndex(1);
            typeText(in<QLineEdit>(window, "editAmount"), QStringLiteral("45"));
            typeText(in<QLineEdit>(window, "editRemark"), QStringLiteral("公交月票"));
            // Index 1 is weekly, and index 0 of the weekday list is Monday, so with the interval 2
            // the rule reads 每 2 周 周一.
            in<QComboBox>(window, "comboPeriod")->setCurrentIndex(1); // weekly
            in<QComboBox>(window, "comboWeekday")->setCurrentIndex(0);
            in<QLineEdit>(window, "editInterval")->clear();
            typeText(in<QLineEdit>(window, "editInterval"), QStringLiteral("2"));
            in<QRadioButton>(window, "radioEndCount")->setChecked(true);
            typeText(in<QLineEdit>(window, "editCount"), QStringLiteral("6"));
            in<QDateEdit>(window, "dateStart")->setDate(QDate::currentDate().addYears(1));
            click(window, "buttonSave");
            auto* grid = in<QTableWidget>(window, "gridRules");
            QCOMPARE(grid->rowCount(), 1);
            // Reads every column, so the comparison below also notices a column added or moved.
            for (int column = 0; column < grid->columnCount(); ++column)
                row << grid->item(0, column)->text();
            grid->selectRow(0);
            // The answer has to be set before the click, as the question is asked while the click
            // is still running.
            m_boxes->answer(Button::Yes);
            click(window, "buttonDelete");
            afterDelete = grid->rowCount();
            click(window, "buttonClose");
        });
        trigger("N25");
        // The direction 支 and the member 爸爸 were not chosen in the steps; they are what the window
        // starts with.
        QCOMPARE(row, (QStringList{"支", "交通--公交", "45", "爸爸", "公交月票", "每 2 周 周一",
                                   QDate::currentDate().addYears(1).toString(Qt::ISODate), "共 6 期"}));
        QCOMPARE(afterDelete, 0);
        // The question before deleting is the only box, so saving the rule raised none.
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("确定要删除这条定期收支吗？已记的账不受影响。"));
        QCOMPARE(countOf(QStringLiteral("SELECT count(*) FROM dingqi")), 0);
    }
};

// Real windows are shown, so this needs a full QApplication.
QTEST_MAIN(TestFormRecurring)
#include "tst_formrecurring.moc"
