/*
 * Drives the window for import rules as a user would, with keys and clicks, and compares its
 * tables, its message boxes and the bytes of the rules file. For each test init builds a new
 * program folder with a known rules file and starts recording message boxes, and cleanup takes
 * both down. Helpers in the unnamed namespace find controls by object name, open cell editors and
 * pick items. A failed check inside a helper returns from that helper alone, so the longer tests
 * ask currentTestFailed before they go on. The last tests use very large rules files to check
 * memory, widget counts and long keywords.
 */
#include "FormImportRulesTest.h"

#include "BoundedRun.h"
#include "FormImportRules.h"
#include "ListFiles.h"
#include "MessageBoxRecorder.h"
#include "Modal.h"
#include "TempProgramFolder.h"
#include "Typing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTabWidget>
#include <QTest>

namespace {

// Three expense rules and one income rule. 日用品 is not in the expense list of the test folder, 收入
// has no default item, and the 列对应 section must come through a save unchanged.
const QByteArray kRulesFile = "[支出]\n美团 = 餐饮\n滴滴 = 交通--打车\n超市 = 日用品\n[收入]\n工资 = 工资\n"
                              "[默认项目]\n支出 = 交通--公交\n[列对应]\n"
                              "0123456789abcdef = 日期=a;方向=;金额=b;项目=;成员=;备注=;带符号=是\n";

// Finds a control by its object name. A wrong name or type ends the whole run through qFatal, so
// callers use the result without checking it.
template <class T> T* w(QWidget* form, const char* name)
{
    auto* found = form->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// The marker text keeps a file that cannot be opened apart from an empty one.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QModelIndex cell(QTableView* table, int row, int column)
{
    return table->model()->index(row, column);
}

// The rules as the table holds them, "关键词 → 项目" a row.
QStringList rows(QTableView* table)
{
    // Reads the edit role, which holds the full text; the display role may be shortened, as the
    // test of the huge keyword shows.
    QStringList out;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        out << cell(table, row, 0).data(Qt::EditRole).toString() + QStringLiteral(" → ") +
                   cell(table, row, 1).data(Qt::EditRole).toString();
    return out;
}

// The editor of a row's item, opened as the keyboard opens it (F2 on the cell);
// null when none opens.
QComboBox* openItemEditor(QTableView* table, int row)
{
    // The key is sent to the table and opens the current cell, so the focus and the current index
    // have to be set first.
    table->setFocus();
    table->setCurrentIndex(cell(table, row, 1));
    pressKey(table, Qt::Key_F2);
    // The cast gives null for an editor of another kind as well, not just when no editor is open.
    return qobject_cast<QComboBox*>(table->indexWidget(cell(table, row, 1)));
}

// The choices a row's item editor offers; the editor is closed again with Escape.
QStringList itemChoices(QTableView* table, int row)
{
    QComboBox* editor = openItemEditor(table, row);
    // A readable entry in place of an empty list, so that a failed comparison tells what went
    // wrong.
    if (!editor)
        return {QStringLiteral("<no editor>")};
    QStringList out;
    for (int i = 0; i < editor->count(); ++i)
        out << editor->itemText(i);
    // The selected item goes last, so one comparison covers both the choices and the selection.
    out << QStringLiteral("current: ") + editor->currentText();
    pressKey(editor, Qt::Key_Escape);
    return out;
}

QStringList choices(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// For the combo boxes that are always there, the default items. An unknown text fails the test but
// returns only from here.
void choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
}

// A row's item picked in its editor as a user picks it; the pick is stored and
// the editor closes.
void chooseItem(QTableView* table, int row, const QString& text)
{
    QComboBox* editor = openItemEditor(table, row);
    QVERIFY2(editor, "the item cell opens a drop-down");
    const int index = editor->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    editor->setCurrentIndex(index);
    // Setting the index from code does not send activated, which Qt keeps for a user's choice, so
    // it is sent by hand to have the pick stored.
    emit editor->activated(index);
    // The editor goes away through the event loop, hence the waiting check.
    QTRY_VERIFY(!table->indexWidget(cell(table, row, 1)));
}

// 添加 on the visible tab, then the keyword typed into the opened editor and
// ended with Enter, as a user does.
void addRule(QWidget* form, QTableView* table, const QString& keyword)
{
    w<QPushButton>(form, "buttonAdd")->click();
    // The new rule is expected to be the current cell with its editor already open; no index is
    // passed in.
    QWidget* editor = table->indexWidget(table->currentIndex());
    QVERIFY2(editor, "添加 opens the keyword for typing");
    typeText(editor, keyword);
    pressKey(editor, Qt::Key_Return);
    QTRY_VERIFY(!table->indexWidget(table->currentIndex()));
}

std::unique_ptr<FormImportRules> shownForm(const QString& dir)
{
    auto form = std::make_unique<FormImportRules>(dir);
    form->show();
    form->activateWindow();
    // Keys need an active window. A desktop that does not activate it in time gives a warning
    // here, and the test goes on.
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("rules window not active");
    return form;
}

} // namespace

// Both are defined here, where the includes make the types held by the unique_ptr members
// complete, as destroying them requires.
FormImportRulesTest::FormImportRulesTest() = default;
FormImportRulesTest::~FormImportRulesTest() = default;

// Works only between init and cleanup, while the folder exists.
QString FormImportRulesTest::rulesPath() const
{
    return ListFiles::listPath(m_folder->path(), ImportRules::kFile);
}

// Qt Test calls this before each test function and each of its rows, so no test sees the edits of
// another.
void FormImportRulesTest::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
    m_folder->closeLedger();
    // Written before any window is made, since the window reads the file when it opens.
    m_folder->writeListBytes(ImportRules::kFile, kRulesFile);
    m_boxes = std::make_unique<MessageBoxRecorder>();
}

void FormImportRulesTest::cleanup()
{
    // Undoes the read-only setting that one test makes. It has to come before the folder is
    // released, because the path is taken from the folder.
    QFile::setPermissions(rulesPath(), QFile::ReadOwner | QFile::WriteOwner);
    m_boxes.reset();
    m_folder.reset();
}

void FormImportRulesTest::showsTheRulesOfTheFile()
{
    auto form = shownForm(m_folder->path());
    QCOMPARE(form->windowTitle(), QStringLiteral("项目规则"));
    QVERIFY(form->isModal());
    auto* expense = w<QTableView>(form.get(), "tableExpense");
    auto* income = w<QTableView>(form.get(), "tableIncome");
    QCOMPARE(expense->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("关键词"));
    QCOMPARE(expense->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("项目"));
    // The order matters as well as the content, since rules are moved up and down and saved in the
    // order shown.
    QCOMPARE(rows(expense), QStringList({"美团 → 餐饮", "滴滴 → 交通--打车", "超市 → 日用品"}));
    QCOMPARE(rows(income), QStringList({"工资 → 工资"}));

    // The first rule is current: it cannot move up.
    QVERIFY(!w<QPushButton>(form.get(), "buttonUp")->isEnabled());
    QVERIFY(w<QPushButton>(form.get(), "buttonDown")->isEnabled());

    // Items come from the direction's list; one the list lacks is still shown. The
    // item is picked from a drop-down that takes no typing; the keyword is typed.
    QComboBox* editor = openItemEditor(expense, 0);
    // Asserted by itself first, because the next line uses the pointer.
    QVERIFY(editor);
    QVERIFY(!editor->isEditable());
    pressKey(editor, Qt::Key_Escape);
    QTRY_VERIFY(!expense->indexWidget(cell(expense, 0, 1)));
    QCOMPARE(itemChoices(expense, 0), QStringList({"", "餐饮", "交通--公交", "交通--打车", "current: 餐饮"}));
    // The file's own item is added after the listed ones, and just for the row that uses it: the
    // first row does not offer 日用品.
    QCOMPARE(itemChoices(expense, 2),
             QStringList({"", "餐饮", "交通--公交", "交通--打车", "日用品", "current: 日用品"}));
    expense->setCurrentIndex(cell(expense, 1, 0));
    pressKey(expense, Qt::Key_F2);
    QWidget* keywordEditor = expense->indexWidget(cell(expense, 1, 0));
    QVERIFY(keywordEditor);
    // F2 opens an editor here too, but not a drop-down, so the two columns have different editors.
    QVERIFY(!qobject_cast<QComboBox*>(keywordEditor));
    pressKey(keywordEditor, Qt::Key_Escape);
    QTRY_VERIFY(!expense->indexWidget(cell(expense, 1, 0)));
    // Opening and leaving editors with Escape must not have changed a rule.
    QCOMPARE(rows(expense), QStringList({"美团 → 餐饮", "滴滴 → 交通--打车", "超市 → 日用品"}));

    QCOMPARE(w<QComboBox>(form.get(), "comboDefaultExpense")->currentText(), QStringLiteral("交通--公交"));
    // The file names no default for income, which shows as the blank choice.
    QCOMPARE(w<QComboBox>(form.get(), "comboDefaultIncome")->currentText(), QString());

    w<QTabWidget>(form.get(), "tabsDirection")->setCurrentWidget(w<QWidget>(form.get(), "tabIncome"));
    // The income table has a single rule, so it cannot move down either; the button follows the
    // tab shown.
    QVERIFY(!w<QPushButton>(form.get(), "buttonDown")->isEnabled());
    QCOMPARE(itemChoices(income, 0), QStringList({"", "工资", "奖金", "current: 工资"}));
    // Load errors are reported from the event loop after the window is shown, so it runs for a
    // moment before the count is checked.
    QTest::qWait(20);
    QCOMPARE(m_boxes->count(), 0);
}

void FormImportRulesTest::editedRulesAreSavedInTheirOrder()
{
    auto form = shownForm(m_folder->path());
    auto* expense = w<QTableView>(form.get(), "tableExpense");
    addRule(form.get(), expense, QStringLiteral("KFC"));
    if (QTest::currentTestFailed())
        return;
    // Enter ends the typing; on the table or a combo box it neither presses a
    // button (a new rule, or 保存 closing the window) nor does anything else.
    pressKey(expense, Qt::Key_Return);
    pressKey(w<QComboBox>(form.get(), "comboDefaultExpense"), Qt::Key_Return);
    QVERIFY(form->isVisible());
    // Adding the rule and pressing Enter have changed the window alone; the file waits for 保存.
    QCOMPARE(readBytes(rulesPath()), kRulesFile);
    QCOMPARE(expense->model()->rowCount(), 4);
    // The new rule went to the end, as row 3 of 4, and is current.
    QCOMPARE(expense->currentIndex().row(), 3);
    chooseItem(expense, 3, QStringLiteral("餐饮"));
    w<QPushButton>(form.get(), "buttonUp")->click();
    // Up swapped rows 3 and 2, so KFC now stands before 超市.
    QCOMPARE(rows(expense), QStringList({"美团 → 餐饮", "滴滴 → 交通--打车", "KFC → 餐饮", "超市 → 日用品"}));
    // The selection moved along with the rule, so pressing Up again would move the same rule.
    QCOMPARE(expense->currentIndex().row(), 2);
    expense->setCurrentIndex(cell(expense, 0, 0));
    // Deletes the current row, here 美团.
    w<QPushButton>(form.get(), "buttonDelete")->click();
    QCOMPARE(rows(expense), QStringList({"滴滴 → 交通--打车", "KFC → 餐饮", "超市 → 日用品"}));
    choose(w<QComboBox>(form.get(), "comboDefaultExpense"), QStringLiteral("交通--打车"));

    // The buttons work on the tab shown.
    w<QTabWidget>(form.get(), "tabsDirection")->setCurrentWidget(w<QWidget>(form.get(), "tabIncome"));
    auto* income = w<QTableView>(form.get(), "tableIncome");
    addRule(form.get(), income, QStringLiteral("年终奖"));
    if (QTest::currentTestFailed())
        return;
    // Row 1 is the new rule, behind the one income rule of the file.
    chooseItem(income, 1, QStringLiteral("奖金"));
    w<QPushButton>(form.get(), "buttonUp")->click();
    choose(w<QComboBox>(form.get(), "comboDefaultIncome"), QStringLiteral("奖金"));
    // The add and the move on the income tab left the expense table as it was.
    QCOMPARE(rows(expense).size(), 3);

    w<QPushButton>(form.get(), "buttonSave")->click();
    QCOMPARE(m_boxes->count(), 0);
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Accepted));
    const QString text = QString::fromUtf8(readBytes(rulesPath()));
    // Compares the end of the file, which leaves room for text ahead of the first section. It
    // holds the edited order of both directions, the new default for income and the untouched 列对应
    // line.
    QVERIFY2(text.endsWith(QStringLiteral(
                 "[支出]\n滴滴 = 交通--打车\nKFC = 餐饮\n超市 = 日用品\n[收入]\n"
                 "年终奖 = 奖金\n工资 = 工资\n[默认项目]\n支出 = 交通--打车\n收入 = 奖金\n"
                 "[列对应]\n0123456789abcdef = 日期=a;方向=;金额=b;项目=;成员=;备注=;带符号=是\n")),
             qPrintable(text));
    // After a save the form hands out the edited rules, so its caller need not read the file
    // again.
    QCOMPARE(form->rules().rules(QStringLiteral("收")).size(), 2);
    QCOMPARE(form->rules().defaultItem(QStringLiteral("支")), QStringLiteral("交通--打车"));
}

void FormImportRulesTest::cancelLeavesTheFileAsItWas()
{
    auto form = shownForm(m_folder->path());
    // The first rule is current when the window opens, so this deletes 美团.
    w<QPushButton>(form.get(), "buttonDelete")->click();
    choose(w<QComboBox>(form.get(), "comboDefaultExpense"), QStringLiteral("餐饮"));
    w<QPushButton>(form.get(), "buttonCancel")->click();
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Rejected));
    QCOMPARE(readBytes(rulesPath()), kRulesFile);
    // The edits lived in the window's tables; rules still returns the three that were loaded.
    QCOMPARE(form->rules().rules(QStringLiteral("支")).size(), 3);
}

void FormImportRulesTest::execEndsAcceptedOnSave()
{
    FormImportRules form(m_folder->path());
    // Set up before exec, which does not return until the window closes; the callback runs inside
    // its event loop.
    whenModal([](QWidget* modal) {
        if (auto* save = modal->findChild<QPushButton*>(QStringLiteral("buttonSave")))
            save->click();
    });
    QCOMPARE(form.exec(), int(QDialog::Accepted));
    QVERIFY(QString::fromUtf8(readBytes(rulesPath())).contains(QStringLiteral("\n美团 = 餐饮\n")));
}

// In both rows the text has a %1 for the path of the rules file, filled in by the test because the
// folder differs each time.
void FormImportRulesTest::saveFailureShowsTheErrorAndStaysOpen_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("keywordWithoutItem");
    QTest::addColumn<QString>("expected");

    QTest::newRow("read-only file") << true << ""
                                    << "文件“%1”是只读的。";
    // The message names the direction and the keyword, so a user can find the unfinished rule.
    QTest::newRow("a rule without its item") << false << "盒马"
                                             << "无法保存文件“%1”：支出规则“盒马”没有项目。";
}

void FormImportRulesTest::saveFailureShowsTheErrorAndStaysOpen()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, keywordWithoutItem);
    QFETCH(QString, expected);

    // Done before the window opens: reading a read-only file works, and the failure comes with the
    // save.
    if (readOnly)
        QVERIFY(QFile::setPermissions(rulesPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    auto form = shownForm(m_folder->path());
    if (!keywordWithoutItem.isEmpty()) {
        // Leaves the item of the new rule blank.
        addRule(form.get(), w<QTableView>(form.get(), "tableExpense"), keywordWithoutItem);
        if (QTest::currentTestFailed())
            return;
    }
    w<QPushButton>(form.get(), "buttonSave")->click();
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().caption, MessageBoxes::applicationTitle());
    QCOMPARE(m_boxes->last().icon, MessageBoxes::Icon::Critical);
    QCOMPARE(m_boxes->last().text, expected.arg(QDir::toNativeSeparators(rulesPath())));
    // The window stays open with the edits in it, and the file keeps its old bytes.
    QVERIFY(form->isVisible());
    QCOMPARE(readBytes(rulesPath()), kRulesFile);
}

// The last row checks that two unreadable files share one message instead of opening two boxes.
void FormImportRulesTest::unreadableFilesAreReportedOnceWhenShown_data()
{
    QTest::addColumn<bool>("removeIncomeList");
    QTest::addColumn<bool>("rulesFileIsAFolder");

    QTest::newRow("income list missing") << true << false;
    QTest::newRow("rules file is a folder") << false << true;
    QTest::newRow("both") << true << true;
}

void FormImportRulesTest::unreadableFilesAreReportedOnceWhenShown()
{
    QFETCH(bool, removeIncomeList);
    QFETCH(bool, rulesFileIsAFolder);

    const QString incomeList = ListFiles::listPath(m_folder->path(), ListFiles::kIncomeItems);
    if (removeIncomeList)
        QVERIFY(QFile::remove(incomeList));
    // A folder at the path of the file exists but cannot be read as one, which is a different
    // failure from a file that is not there.
    if (rulesFileIsAFolder)
        QVERIFY(QFile::remove(rulesPath()) && QDir().mkpath(rulesPath()));

    FormImportRules form(m_folder->path());
    // Building the form shows nothing; the message waits until the window is visible.
    QCOMPARE(m_boxes->count(), 0);
    form.show();
    QTRY_COMPARE(m_boxes->count(), 1);
    const QString text = m_boxes->last().text;
    QCOMPARE(m_boxes->last().icon, MessageBoxes::Icon::Critical);
    // Each path must appear exactly when its file is unreadable, so naming a file that was read
    // well fails too.
    QCOMPARE(text.contains(QDir::toNativeSeparators(incomeList)), removeIncomeList);
    QCOMPARE(text.contains(QDir::toNativeSeparators(rulesPath())), rulesFileIsAFolder);

    // What could be read is there; what could not is empty.
    auto* expense = w<QTableView>(&form, "tableExpense");
    QCOMPARE(expense->model()->rowCount(), rulesFileIsAFolder ? 0 : 3);
    // The blank choice and the three items of the expense list, which was left in place in all
    // rows.
    QCOMPARE(choices(w<QComboBox>(&form, "comboDefaultExpense")).size(), 4);
    // Without the income list just the blank choice is left; with it there are 工资 and 奖金 besides.
    QCOMPARE(choices(w<QComboBox>(&form, "comboDefaultIncome")).size(), removeIncomeList ? 1 : 3);

    // Showing the same window a second time must not repeat the message.
    form.hide();
    form.show();
    QTest::qWait(50);
    QCOMPARE(m_boxes->count(), 1);
}

void FormImportRulesTest::aClickOnAnItemOpensItsList()
{
    // Qt's item views warn with a text that starts with "edit: " when a cell cannot be opened, so
    // such a warning fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^edit: ")));
    auto form = shownForm(m_folder->path());
    auto* expense = w<QTableView>(form.get(), "tableExpense");
    // While a keyword is being typed: the click stores it and opens the item's list.
    expense->setFocus();
    expense->setCurrentIndex(cell(expense, 0, 0));
    pressKey(expense, Qt::Key_F2);
    QWidget* keywordEditor = expense->indexWidget(cell(expense, 0, 0));
    QVERIFY(keywordEditor);
    typeText(keywordEditor, QStringLiteral("外卖"));
    const QModelIndex item = cell(expense, 1, 1);
    // The click lands on row 1 while the keyword editor of row 0 is still open, so one click has
    // to end one edit and begin another.
    QTest::mouseClick(expense->viewport(), Qt::LeftButton, {}, expense->visualRect(item).center());
    QVERIFY(!expense->indexWidget(cell(expense, 0, 0)));
    auto* editor = qobject_cast<QComboBox*>(expense->indexWidget(item));
    QVERIFY2(editor, "a click on the item opens its drop-down");
    // The editor alone is not enough: its list must drop down without a second click.
    QTRY_VERIFY(editor->view()->isVisible());
    QCOMPARE(editor->currentText(), QStringLiteral("交通--打车"));
    QCOMPARE(expense->currentIndex().row(), 1);
    // The two default items and this one: no other row has a widget of its own.
    QCOMPARE(form->findChildren<QComboBox*>().size(), 3);

    // A release sooner than this would count as the end of the opening click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // Looked up through the editor's model, because the click needs the place of the entry in the
    // open list.
    const QModelIndex entry = editor->model()->index(editor->findText(QStringLiteral("餐饮")), 0);
    QTest::mouseClick(editor->view()->viewport(), Qt::LeftButton, {},
                      editor->view()->visualRect(entry).center());
    QTRY_VERIFY(!expense->indexWidget(item));
    // Both edits were stored: 外卖 from the typing that the click cut short, and 餐饮 from the list
    // for 滴滴.
    QCOMPARE(rows(expense), QStringList({"外卖 → 餐饮", "滴滴 → 餐饮", "超市 → 日用品"}));
    // Back to the two default boxes. The closed editor is deleted a little later, so the count is
    // waited for.
    QTRY_COMPARE(form->findChildren<QComboBox*>().size(), 2);
}

void FormImportRulesTest::manyRulesOpenWithoutAWidgetPerRule()
{
    // The widgets of the window with the fixture's few rules and no editor open.
    int fewRulesWidgets = 0;
    {
        // The inner block destroys this window before memory is measured and the big file is
        // loaded.
        auto few = shownForm(m_folder->path());
        fewRulesWidgets = int(few->findChildren<QWidget*>().size());
    }

    constexpr int kRules = 100000;
    const QStringList expenseItems{"餐饮", "交通--公交", "交通--打车"};
    QByteArray file = "[支出]\n";
    QStringList expected;
    for (int i = 0; i < kRules; ++i) {
        // The number is padded to six digits, so rule 7 is 商户000007 and the last rule is 商户099999.
        const QString keyword = QStringLiteral("商户%1").arg(i, 6, 10, QLatin1Char('0'));
        // The items take turns: rule 99998 gets 交通--打车, and rule 99999, a multiple of 3, gets 餐饮.
        const QString& item = expenseItems.at(i % 3);
        file += (keyword + QStringLiteral(" = ") + item + QLatin1Char('\n')).toUtf8();
        expected << keyword + QStringLiteral(" → ") + item;
    }
    file += "[收入]\n";
    for (int i = 0; i < kRules; ++i)
        file += QStringLiteral("收款%1 = 工资\n").arg(i).toUtf8();
    m_folder->writeListBytes(ImportRules::kFile, file);

    // The peak is a high-water mark of the whole process, so it is lowered first, or earlier tests
    // would count.
    QVERIFY(BoundedRun::resetPeak());
    const qint64 before = BoundedRun::residentBytes();
    auto form = shownForm(m_folder->path());
    auto* expense = w<QTableView>(form.get(), "tableExpense");
    // Makes the view reach the last rows, where a widget or a size worked out per row would show
    // its cost.
    expense->scrollToBottom();
    QTest::qWait(20);
    // The rules' text is a few megabytes; a widget per rule took gigabytes.
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 kBoundKb = 1024 * 1024; // the sanitizer keeps freed blocks resident for a while
#else
    constexpr qint64 kBoundKb = 300 * 1024;
#endif
    // Peak after opening less resident memory before it, in kB, to match the bound.
    const qint64 grown = (BoundedRun::peakBytes() - before) / 1024;
    QVERIFY2(grown < kBoundKb, qPrintable(QStringLiteral("the peak grew by %1 kB").arg(grown)));
    // The same number of widgets as with four rules, so the window's size does not depend on the
    // number of rules.
    QCOMPARE(int(form->findChildren<QWidget*>().size()), fewRulesWidgets);
    QCOMPARE(rows(expense), expected);
    QCOMPARE(w<QTableView>(form.get(), "tableIncome")->model()->rowCount(), kRules);

    // Editing the last rules still opens one editor at a time.
    chooseItem(expense, kRules - 1, QStringLiteral("交通--公交"));
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(int(form->findChildren<QWidget*>().size()), fewRulesWidgets);
    // The row next to the last, opened after the first editor has gone.
    QComboBox* editor = openItemEditor(expense, kRules - 2);
    QVERIFY(editor);
    // The only widgets added are the editor and its parts.
    QCOMPARE(int(form->findChildren<QWidget*>().size()) - fewRulesWidgets,
             1 + int(editor->findChildren<QWidget*>().size()));
    pressKey(editor, Qt::Key_Escape);
    QTRY_COMPARE(int(form->findChildren<QWidget*>().size()), fewRulesWidgets);
    expense->setCurrentIndex(cell(expense, kRules - 1, 0));
    w<QPushButton>(form.get(), "buttonUp")->click();
    // The last rule moved from row 99999 to row 99998 and stayed current.
    QCOMPARE(expense->currentIndex().row(), kRules - 2);
    expense->setCurrentIndex(cell(expense, 0, 0));
    w<QPushButton>(form.get(), "buttonDelete")->click();
    // With row 0 deleted, the rule that followed it takes its place and is current.
    QCOMPARE(expense->currentIndex().row(), 0);

    w<QPushButton>(form.get(), "buttonSave")->click();
    QCOMPARE(m_boxes->count(), 0);
    QCOMPARE(form->result(), int(QDialog::Accepted));
    // Repeats the edits on the expected list. With the first rule gone all rows move up by one, so
    // the swapped pair is at 99997 and 99998, and rule 99999 ends at 99997 with its new item.
    expected.removeFirst();
    expected.swapItemsAt(kRules - 3, kRules - 2);
    expected[kRules - 3] = QStringLiteral("商户099999 → 交通--公交");
    // Read back from the disk, so the test covers what was written and not what the window holds.
    const ImportRules saved = ImportRules::load(rulesPath());
    QStringList savedRows;
    for (const ItemRule& rule : saved.rules(QStringLiteral("支")))
        savedRows << rule.keyword + QStringLiteral(" → ") + rule.item;
    QCOMPARE(savedRows, expected);
    QCOMPARE(saved.rules(QStringLiteral("收")).size(), kRules);
}

void FormImportRulesTest::aHugeKeywordIsShownShortenedAndSavedWhole()
{
    // Written by hand or by another program: one keyword of 4 million characters.
    const QString keyword = QStringLiteral("长") + QString(4 * 1024 * 1024, QLatin1Char('k'));
    // A single rule is enough, as the length of its keyword is what counts here.
    m_folder->writeListBytes(ImportRules::kFile,
                             (QStringLiteral("[支出]\n") + keyword + QStringLiteral(" = 餐饮\n")).toUtf8());
    auto form = shownForm(m_folder->path());
    auto* expense = w<QTableView>(form.get(), "tableExpense");
    const QString shown = cell(expense, 0, 0).data(Qt::DisplayRole).toString();
    QVERIFY2(shown.size() <= 1000, qPrintable(QString::number(shown.size())));
    // The last character shown may stand for the part left out, so it is dropped before the rest
    // is compared with the start of the keyword.
    QVERIFY(keyword.startsWith(shown.chopped(1)));
    // Editing and saving use this role, so a shortened text here would be written to the file.
    QCOMPARE(cell(expense, 0, 0).data(Qt::EditRole).toString(), keyword);
    // Paints at once instead of through the event loop, so drawing the long keyword is part of the
    // test.
    expense->viewport()->repaint();

    w<QPushButton>(form.get(), "buttonSave")->click();
    QCOMPARE(m_boxes->count(), 0);
    // value returns an empty rule when there is none, so a lost rule fails the comparison instead
    // of reading past the end of the list.
    QCOMPARE(ImportRules::load(rulesPath()).rules(QStringLiteral("支")).value(0).keyword, keyword);
}
