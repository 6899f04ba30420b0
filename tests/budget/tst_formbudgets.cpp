/*
 * Drives the budget window through its named child widgets on a ledger in a temporary folder, then
 * compares the table's texts, the recorded message boxes and the stored budgets. The folder and
 * its data module last for the whole run, while the window and the message recorder are made anew
 * for each test or data row, after the budgets are deleted. Journal entries stay, so a test that
 * adds one has to remove it. The expected spending follows from the entries of initTestCase: in
 * March 2026 45 + 45 for 餐饮 with its sub-item and 60 for 交通, in April 120 for 餐饮.
 */
#include "BudgetBarDelegate.h"
#include "Budgets.h"
#include "FormBudgets.h"
#include "Ledger.h"
#include "MessageBoxRecorder.h"
#include "Modal.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"
#include "TestEnvironment.h"
#include "Typing.h"

#include <memory>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using MessageBoxes::Button;

// The window 预算 driven through its own widgets on a small invented ledger.
class TestFormBudgets final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // Members are destroyed in reverse order, so the window goes before the data module it was
    // given, and the module before the folder that holds its ledger.
    std::unique_ptr<TDataModule2> m_data;
    std::unique_ptr<FormBudgets> m_form;
    std::unique_ptr<MessageBoxRecorder> m_boxes;

    // Ends the whole run through qFatal when the name or the widget type does not match, so
    // callers can use the result without a null check.
    template <class T> T* child(const char* name) const
    {
        auto* found = m_form->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    QAbstractItemModel* table() const { return child<QTableView>("gridBudgets")->model(); }
    QString cellText(int row, int column) const { return table()->index(row, column).data().toString(); }
    // Leaves out the bar column, whose value is read through its own role. The loop relies on the
    // text columns standing before it: item, member, repeat, budget, spent and remainder.
    QStringList rowTexts(int row) const
    {
        QStringList texts;
        for (int column = 0; column < FormBudgets::BarColumn; ++column)
            texts << cellText(row, column);
        return texts;
    }
    void pick(const char* name, const QString& text)
    {
        auto* combo = child<QComboBox>(name);
        // findText matches the whole text by default, so 餐饮 does not hit 餐饮--早餐.
        const int index = combo->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        combo->setCurrentIndex(index);
    }
    void enterBudget(const QString& item, const QString& member, const QString& repeat, const QString& amount)
    {
        // Without this click a selected row would be changed instead of a budget added;
        // changeABudget relies on that difference.
        child<QPushButton>("buttonNew")->click();
        pick("comboItem", item);
        pick("comboMember", member);
        pick("comboRepeat", repeat);
        auto* edit = child<QLineEdit>("editAmount");
        // Cleared first so that the field ends up with the given text alone; an empty amount
        // leaves it empty, which refusals needs.
        edit->clear();
        typeText(edit, amount);
        child<QPushButton>("buttonSave")->click();
    }
    void showMonth(const QDate& date)
    {
        child<QDateEdit>("editMonth")->setDate(date);
        // The day is dropped: 2026-03-17 has to give 2026-03.
        QCOMPARE(m_form->month(), date.toString(QStringLiteral("yyyy-MM")));
    }
    void selectRow(int row)
    {
        auto* view = child<QTableView>("gridBudgets");
        view->setCurrentIndex(view->model()->index(row, 0));
    }

private slots:
    void initTestCase()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        // 医疗 stands here only as part of 医疗--门诊, which opensOnThisMonth and
        // firstLevelItemOfSubItems depend on.
        m_folder->writeList(QStringLiteral("opt/xmz.dll"),
                            QStringLiteral("餐饮\r\n餐饮--早餐\r\n交通\r\n医疗--门诊\r\n"));
        m_folder->writeList(QStringLiteral("opt/cy.dll"), QStringLiteral("爸爸\r\n妈妈\r\n"));
        // The entries on 1 and 31 March test both ends of the month, and the one on 2 April must
        // stay out of the March sums. Changing an amount or a member here changes expected figures
        // in several tests.
        m_folder->addEntry(QStringLiteral("2026-03-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 45,
                           QStringLiteral("爸爸"));
        m_folder->addEntry(QStringLiteral("2026-03-31"), QStringLiteral("支"), QStringLiteral("餐饮--早餐"),
                           45, QStringLiteral("妈妈"));
        m_folder->addEntry(QStringLiteral("2026-03-15"), QStringLiteral("支"), QStringLiteral("交通"), 60,
                           QStringLiteral("妈妈"));
        m_folder->addEntry(QStringLiteral("2026-04-02"), QStringLiteral("支"), QStringLiteral("餐饮"), 120,
                           QStringLiteral("爸爸"));
        m_folder->closeLedger();
        m_data = std::make_unique<TDataModule2>(m_folder->ledgerPath(), m_folder->key());
    }
    void cleanupTestCase()
    {
        // The module has the ledger file in the folder open, so it has to go first.
        m_data.reset();
        m_folder.reset();
    }
    void init()
    {
        // In place before the window is built, so that boxes are recorded from the start and the
        // count begins at zero in each test.
        m_boxes = std::make_unique<MessageBoxRecorder>();
        // Deleted before the window is constructed, because opensOnThisMonth expects an empty
        // table without any reload.
        m_data->ledger().exec(QStringLiteral("DELETE FROM yusuan"));
        m_form = std::make_unique<FormBudgets>(*m_data, m_folder->path());
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup()
    {
        m_form.reset();
        m_boxes.reset();
    }

    void opensOnThisMonth()
    {
        QCOMPARE(m_form->month(), QDate::currentDate().toString(QStringLiteral("yyyy-MM")));
        QCOMPARE(table()->rowCount(), 0);
        // The fixed choice for all expenses comes first, and 医疗 is put in ahead of its only
        // sub-item. The lists are compared whole, so order and extra entries matter too.
        const QStringList items = {QStringLiteral("全部支出"),   QStringLiteral("餐饮"),
                                   QStringLiteral("餐饮--早餐"), QStringLiteral("交通"),
                                   QStringLiteral("医疗"),       QStringLiteral("医疗--门诊")};
        auto* picker = child<QComboBox>("comboItem");
        QStringList listed;
        for (int i = 0; i < picker->count(); ++i)
            listed << picker->itemText(i);
        QCOMPARE(listed, items);
    }

    // A first-level item the list holds only through its sub-items can be
    // chosen and counts them; it is not taken for an item missing from the list.
    void firstLevelItemOfSubItems()
    {
        // Written straight to the ledger before the month is chosen and the budget saved, so the
        // figures shown afterwards must include it.
        m_data->ledger().exec(
            QStringLiteral("INSERT INTO shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                           "VALUES ('2026-03-09', '支', '医疗--门诊', 33.3, '爸爸', '是', '')"));
        showMonth(QDate(2026, 3, 1));
        enterBudget(QStringLiteral("医疗"), QStringLiteral("全家"), QStringLiteral("每月"),
                    QStringLiteral("40"));
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(table()->rowCount(), 1);
        // 40 - 33.3 computed in plain doubles gives 6.700000000000003; the cell has to show 6.7.
        QCOMPARE(rowTexts(0), QStringList({"医疗", "全家", "每月", "40", "33.3", "6.7"}));
        QVERIFY(table()->index(0, 0).data(Qt::ToolTipRole).toString().isEmpty());
        // The ledger is shared by the tests, so the added entry must not stay behind.
        m_data->ledger().exec(QStringLiteral("DELETE FROM shouzhi WHERE 项目 = '医疗--门诊'"));
    }

    void addAndSwitchMonths()
    {
        showMonth(QDate(2026, 3, 17));
        enterBudget(QStringLiteral("餐饮"), QStringLiteral("全家"), QStringLiteral("仅本月"),
                    QStringLiteral("100"));
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(table()->rowCount(), 1);
        // Spent is 45 for 餐饮 on the 1st plus 45 for its sub-item on the 31st, by both members,
        // which leaves 100 - 90 = 10.
        QCOMPARE(rowTexts(0), QStringList({"餐饮", "全家", "仅本月", "100", "90", "10"}));
        enterBudget(QStringLiteral("全部支出"), QStringLiteral("妈妈"), QStringLiteral("每月"),
                    QStringLiteral("80.5"));
        QCOMPARE(table()->rowCount(), 2);
        // For 妈妈 alone all items add up to 45 + 60 = 105; overspending shows as a negative
        // remainder, 80.5 - 105 = -24.5.
        QCOMPARE(rowTexts(1), QStringList({"全部支出", "妈妈", "每月", "80.5", "105", "-24.5"}));

        child<QPushButton>("buttonNextMonth")->click();
        QCOMPARE(m_form->month(), QStringLiteral("2026-04"));
        // The budget for March only is gone, the monthly one stays. April's single expense belongs
        // to 爸爸, so nothing is spent here.
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(rowTexts(0), QStringList({"全部支出", "妈妈", "每月", "80.5", "0", "80.5"}));
        child<QPushButton>("buttonPreviousMonth")->click();
        child<QPushButton>("buttonPreviousMonth")->click();
        QCOMPARE(m_form->month(), QStringLiteral("2026-02"));
        // An every-month budget also applies to months before the one in which it was entered.
        QCOMPARE(table()->rowCount(), 1);

        // A one-month budget in April takes the place of the every-month one.
        showMonth(QDate(2026, 4, 1));
        enterBudget(QStringLiteral("全部支出"), QStringLiteral("妈妈"), QStringLiteral("仅本月"),
                    QStringLiteral("5"));
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(rowTexts(0), QStringList({"全部支出", "妈妈", "仅本月", "5", "0", "5"}));
        // The April budget only hides the monthly one in that month: both are stored, along with
        // the one for March.
        QCOMPARE(Budgets::list(m_data->ledger()).size(), 3);
    }

    void changeABudget()
    {
        showMonth(QDate(2026, 3, 1));
        enterBudget(QStringLiteral("交通"), QStringLiteral("妈妈"), QStringLiteral("每月"),
                    QStringLiteral("50"));
        // Selecting the row loads it into the input fields, and the save below then changes that
        // budget because buttonNew is not pressed.
        selectRow(0);
        QCOMPARE(child<QLineEdit>("editAmount")->text(), QStringLiteral("50"));
        auto* edit = child<QLineEdit>("editAmount");
        edit->clear();
        typeText(edit, QStringLiteral("75"));
        child<QPushButton>("buttonSave")->click();
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(rowTexts(0), QStringList({"交通", "妈妈", "每月", "75", "60", "15"}));
    }

    // Each amount is tried against a stored budget for the same item, member and repeat. The last
    // one is valid in itself, so only the duplicate can refuse it.
    void refusals_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "请输入预算金额。";
        QTest::newRow("zero") << "0"
                              << "预算金额必须大于零。";
        QTest::newRow("only a point") << "."
                                      << "“.”不是有效的金额。";
        QTest::newRow("the same item and member twice") << "30"
                                                        << "“餐饮”和“全家”已有每月的预算。";
    }
    void refusals()
    {
        QFETCH(QString, amount);
        QFETCH(QString, message);
        showMonth(QDate(2026, 3, 1));
        enterBudget(QStringLiteral("餐饮"), QStringLiteral("全家"), QStringLiteral("每月"),
                    QStringLiteral("20"));
        QCOMPARE(m_boxes->count(), 0);
        // The first three rows are duplicates as well, yet expect the message about the amount, so
        // the amount has to be checked before the duplicate.
        enterBudget(QStringLiteral("餐饮"), QStringLiteral("全家"), QStringLiteral("每月"), amount);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, message);
        QCOMPARE(m_boxes->last().buttons, QList<Button>({Button::Ok}));
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(Budgets::list(m_data->ledger()).size(), 1);
    }

    // A budget of an item the list no longer holds is shown marked, cannot be
    // saved again, and can be deleted after the question.
    void itemNoLongerListed()
    {
        Budgets::Budget old;
        old.item = QStringLiteral("旧项目");
        old.member = QStringLiteral("全家");
        old.amount = QStringLiteral("10");
        // Added directly, since the picker offers no such item; choosing the month afterwards
        // makes the window read it.
        Budgets::add(m_data->ledger(), old);
        showMonth(QDate(2026, 3, 1));
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(cellText(0, FormBudgets::ItemColumn), QStringLiteral("旧项目"));
        QCOMPARE(table()->index(0, 0).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("该项目已不在支出项目列表中"));
        selectRow(0);
        QCOMPARE(child<QComboBox>("comboItem")->currentText(), QStringLiteral("旧项目"));
        child<QPushButton>("buttonSave")->click();
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("“旧项目”已不在支出项目列表中，请选择列表中的项目。"));

        // Answering No must keep the row and answering Yes must remove it, from the table and from
        // the ledger.
        m_boxes->answer(Button::No);
        child<QPushButton>("buttonDelete")->click();
        QCOMPARE(m_boxes->last().text, QStringLiteral("确定删除这条预算吗？"));
        QCOMPARE(table()->rowCount(), 1);
        m_boxes->answer(Button::Yes);
        child<QPushButton>("buttonDelete")->click();
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(Budgets::list(m_data->ledger()).isEmpty());
        QVERIFY(!child<QPushButton>("buttonDelete")->isEnabled());
    }

    void barColours_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<double>("share");
        QTest::addColumn<QColor>("colour");
        const QColor green = BudgetBarDelegate::barColor(0);
        const QColor orange = BudgetBarDelegate::barColor(0.9);
        const QColor red = BudgetBarDelegate::barColor(2);
        // The colours come from the delegate itself, so the rows would prove nothing if two were
        // equal; green and red are also pinned to fixed values.
        QVERIFY(green != orange && orange != red && green != red);
        QCOMPARE(green, QColor(60, 170, 80));
        QCOMPARE(red, QColor(220, 53, 53));
        // 餐饮 × 全家 spent 90 in March.
        QTest::newRow("50 %") << "180" << 0.5 << green;
        // Both limits belong to the lower colour: 90 / 112.5 = 0.8 is still green and 90 / 90 = 1
        // still orange, while 90 / 75 = 1.2 is red.
        QTest::newRow("80 % exactly") << "112.5" << 0.8 << green;
        QTest::newRow("90 %") << "100" << 0.9 << orange;
        QTest::newRow("100 % exactly") << "90" << 1.0 << orange;
        QTest::newRow("120 %") << "75" << 1.2 << red;
    }
    void barColours()
    {
        QFETCH(QString, amount);
        QFETCH(double, share);
        QFETCH(QColor, colour);
        showMonth(QDate(2026, 3, 1));
        enterBudget(QStringLiteral("餐饮"), QStringLiteral("全家"), QStringLiteral("每月"), amount);
        const QModelIndex bar = table()->index(0, FormBudgets::BarColumn);
        const double shown = bar.data(BudgetBarDelegate::kShareRole).toDouble();
        QVERIFY(qAbs(shown - share) < 1e-12);
        QCOMPARE(BudgetBarDelegate::barColor(shown), colour);
        QCOMPARE(bar.data(Qt::ToolTipRole).toString(), BudgetBarDelegate::percentText(share));
        // The colour above is computed by calling barColor directly, so this makes sure that the
        // delegate really serves the column.
        QVERIFY(dynamic_cast<BudgetBarDelegate*>(
            child<QTableView>("gridBudgets")->itemDelegateForColumn(FormBudgets::BarColumn)));
    }

    // The menu's entry point shows the window modally; 关闭 ends it.
    void openAndClose()
    {
        // Drops the window made by init, because open() creates its own.
        m_form.reset();
        bool seen = false;
        // Has to be set up before open(), which returns only once the window is closed. The flag
        // shows that the expected window appeared.
        whenModal([&seen](QWidget* modal) {
            seen = modal->objectName() == QLatin1String("FormBudgets");
            modal->findChild<QPushButton*>(QStringLiteral("buttonClose"))->click();
        });
        FormBudgets::open(*m_data, m_folder->path(), nullptr);
        QVERIFY(seen);
    }
};

int main(int argc, char** argv)
{
    // Comes before QApplication, which reads its platform settings from the environment while it
    // is being constructed.
    prepareTestEnvironment();
    QApplication app(argc, argv);
    TestFormBudgets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formbudgets.moc"
