/*
 * Drives the import rules window as a user would and checks the table contents, the message boxes
 * and the bytes of the rules file. Each test starts from init, which makes a fresh folder with
 * kRulesFile in it and a recorder for message boxes, and ends in cleanup. In between, the tests
 * open a FormImportRules on that folder, find its controls by object name, and click, type or
 * choose. The helpers in the unnamed namespace turn tables and combo boxes into string lists, so
 * one comparison covers both content and order.
 */
#include "FormImportRulesTest.h"

#include "FormImportRules.h"
#include "ListFiles.h"
#include "MessageBoxRecorder.h"
#include "Modal.h"
#include "TempProgramFolder.h"
#include "Typing.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>

namespace {

// Three expense rules and one income rule, with a default item for expenses only, so both a set
// and an unset default are covered. The item 日用品 is one the expense list lacks. The column section
// at the end is not shown by these tests' controls, but must come through a save unchanged.
const QByteArray kRulesFile = "[支出]\n美团 = 餐饮\n滴滴 = 交通--打车\n超市 = 日用品\n[收入]\n工资 = 工资\n"
                              "[默认项目]\n支出 = 交通--公交\n[列对应]\n"
                              "0123456789abcdef = 日期=a;方向=;金额=b;项目=;成员=;备注=;带符号=是\n";

// Looks a control up by type and object name. A missing one ends the whole program with its name
// in the message, so callers may use the pointer without a check. The form keeps ownership.
template <class T> T* w(QWidget* form, const char* name)
{
    auto* found = form->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// A file that cannot be opened yields a marker text, which keeps it apart from an empty file and
// shows up plainly in a failed comparison.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QComboBox* itemCombo(QTableWidget* table, int row)
{
    return qobject_cast<QComboBox*>(table->cellWidget(row, 1));
}

QStringList rows(QTableWidget* table)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* keyword = table->item(row, 0);
        const QComboBox* combo = itemCombo(table, row);
        out << (keyword ? keyword->text() : QStringLiteral("<none>")) + QStringLiteral(" → ") +
                   (combo ? combo->currentText() : QStringLiteral("<none>"));
    }
    return out;
}

QStringList choices(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Selects an entry by its text. A failed QVERIFY2 leaves only this helper: the test is marked as
// failed but its caller runs on.
void choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
}

// 添加 on the visible tab, then the keyword typed into the opened editor and
// ended with Enter, as a user does.
void addRule(QWidget* form, QTableWidget* table, const QString& keyword)
{
    w<QPushButton>(form, "buttonAdd")->click();
    // While a cell is being edited, the view hands out its editor as the index widget. This works
    // only if the click made the new keyword cell current.
    QWidget* editor = table->indexWidget(table->currentIndex());
    QVERIFY2(editor, "添加 opens the keyword for typing");
    typeText(editor, keyword);
    pressKey(editor, Qt::Key_Return);
    // The view closes the editor from the event loop after Enter, so the check polls instead of
    // looking once.
    QTRY_VERIFY(!table->indexWidget(table->currentIndex()));
}

// Waits until the window is active, since typed keys depend on focus. A timeout only warns,
// because some checks work without activation.
std::unique_ptr<FormImportRules> shownForm(const QString& dir)
{
    auto form = std::make_unique<FormImportRules>(dir);
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("rules window not active");
    return form;
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares the two
// types held by unique_ptr, and deleting them needs the full definitions.
FormImportRulesTest::FormImportRulesTest() = default;
FormImportRulesTest::~FormImportRulesTest() = default;

// Needs m_folder, so it may be called only between init and cleanup.
QString FormImportRulesTest::rulesPath() const
{
    return ListFiles::listPath(m_folder->path(), ImportRules::kFile);
}

// Qt Test calls this before each test function and again for each data row, so changes to the file
// do not carry over. The recorder starts after the folder is ready, and the counts in the tests
// cover the window alone.
void FormImportRulesTest::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
    m_folder->closeLedger();
    m_folder->writeListBytes(ImportRules::kFile, kRulesFile);
    m_boxes = std::make_unique<MessageBoxRecorder>();
}

// Runs after failed tests too. Write permission comes back first, because one data row leaves the
// file read-only and some platforms refuse to delete such a file. The two objects then go in the
// reverse order of their creation.
void FormImportRulesTest::cleanup()
{
    QFile::setPermissions(rulesPath(), QFile::ReadOwner | QFile::WriteOwner);
    m_boxes.reset();
    m_folder.reset();
}

void FormImportRulesTest::showsTheRulesOfTheFile()
{
    auto form = shownForm(m_folder->path());
    QCOMPARE(form->windowTitle(), QStringLiteral("项目规则"));
    QVERIFY(form->isModal());
    auto* expense = w<QTableWidget>(form.get(), "tableExpense");
    auto* income = w<QTableWidget>(form.get(), "tableIncome");
    QCOMPARE(expense->horizontalHeaderItem(0)->text(), QStringLiteral("关键词"));
    QCOMPARE(expense->horizontalHeaderItem(1)->text(), QStringLiteral("项目"));
    QCOMPARE(rows(expense), QStringList({"美团 → 餐饮", "滴滴 → 交通--打车", "超市 → 日用品"}));
    QCOMPARE(rows(income), QStringList({"工资 → 工资"}));

    // Items come from the direction's list; one the list lacks is still shown.
    QVERIFY(!itemCombo(expense, 0)->isEditable());
    // The empty first entry stands for "no item chosen".
    QCOMPARE(choices(itemCombo(expense, 0)), QStringList({"", "餐饮", "交通--公交", "交通--打车"}));
    // 日用品 is added at the end, and only in the combo box of the rule that uses it: row 0 above
    // still has four entries.
    QCOMPARE(choices(itemCombo(expense, 2)), QStringList({"", "餐饮", "交通--公交", "交通--打车", "日用品"}));
    QCOMPARE(choices(itemCombo(income, 0)), QStringList({"", "工资", "奖金"}));
    // The cell lies under the combo box; if it were editable, a text editor could open over it.
    QVERIFY(!(expense->item(0, 1)->flags() & Qt::ItemIsEditable));

    QCOMPARE(w<QComboBox>(form.get(), "comboDefaultExpense")->currentText(), QStringLiteral("交通--公交"));
    // The file sets no income default, so the empty entry is selected.
    QCOMPARE(w<QComboBox>(form.get(), "comboDefaultIncome")->currentText(), QString());

    // The first rule is current: it cannot move up.
    QVERIFY(!w<QPushButton>(form.get(), "buttonUp")->isEnabled());
    QVERIFY(w<QPushButton>(form.get(), "buttonDown")->isEnabled());
    w<QTabWidget>(form.get(), "tabsDirection")->setCurrentWidget(w<QWidget>(form.get(), "tabIncome"));
    // Income has a single rule, which is first and last at once. The button was enabled on the
    // expense tab, so this also shows that changing tabs updates it.
    QVERIFY(!w<QPushButton>(form.get(), "buttonDown")->isEnabled());
    // Runs the event loop briefly, so that a box opened late would be counted.
    QTest::qWait(20);
    QCOMPARE(m_boxes->count(), 0);
}

void FormImportRulesTest::editedRulesAreSavedInTheirOrder()
{
    auto form = shownForm(m_folder->path());
    auto* expense = w<QTableWidget>(form.get(), "tableExpense");
    addRule(form.get(), expense, QStringLiteral("KFC"));
    // A QVERIFY that fails inside addRule returns from the helper only, so the test has to ask and
    // stop by itself.
    if (QTest::currentTestFailed())
        return;
    // Enter ends the typing; on the table or a combo box it neither presses a
    // button (a new rule, or 保存 closing the window) nor does anything else.
    pressKey(expense, Qt::Key_Return);
    pressKey(w<QComboBox>(form.get(), "comboDefaultExpense"), Qt::Key_Return);
    QVERIFY(form->isVisible());
    // Edits stay in the window until 保存; the file still has its starting bytes.
    QCOMPARE(readBytes(rulesPath()), kRulesFile);
    // The new rule is appended as row 3 and becomes current, which is what buttonUp acts on below.
    QCOMPARE(expense->rowCount(), 4);
    QCOMPARE(expense->currentRow(), 3);
    choose(itemCombo(expense, 3), QStringLiteral("餐饮"));
    w<QPushButton>(form.get(), "buttonUp")->click();
    // KFC moves from row 3 to row 2 together with its chosen item, and the selection follows it,
    // so a second click would move the same rule again.
    QCOMPARE(rows(expense), QStringList({"美团 → 餐饮", "滴滴 → 交通--打车", "KFC → 餐饮", "超市 → 日用品"}));
    QCOMPARE(expense->currentRow(), 2);
    expense->setCurrentCell(0, 0);
    w<QPushButton>(form.get(), "buttonDelete")->click();
    QCOMPARE(rows(expense), QStringList({"滴滴 → 交通--打车", "KFC → 餐饮", "超市 → 日用品"}));
    choose(w<QComboBox>(form.get(), "comboDefaultExpense"), QStringLiteral("交通--打车"));

    // The buttons work on the tab shown.
    w<QTabWidget>(form.get(), "tabsDirection")->setCurrentWidget(w<QWidget>(form.get(), "tabIncome"));
    auto* income = w<QTableWidget>(form.get(), "tableIncome");
    addRule(form.get(), income, QStringLiteral("年终奖"));
    if (QTest::currentTestFailed())
        return;
    choose(itemCombo(income, 1), QStringLiteral("奖金"));
    w<QPushButton>(form.get(), "buttonUp")->click();
    choose(w<QComboBox>(form.get(), "comboDefaultIncome"), QStringLiteral("奖金"));
    // Still the three expense rules: adding and moving on the income tab left the other table
    // alone.
    QCOMPARE(rows(expense).size(), 3);

    w<QPushButton>(form.get(), "buttonSave")->click();
    QCOMPARE(m_boxes->count(), 0);
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Accepted));
    const QString text = QString::fromUtf8(readBytes(rulesPath()));
    // Compares the end of the file only, which leaves open what a save may write before the first
    // section. The order matches the tables, the new income default appears, and the column
    // section is unchanged.
    QVERIFY2(text.endsWith(QStringLiteral(
                 "[支出]\n滴滴 = 交通--打车\nKFC = 餐饮\n超市 = 日用品\n[收入]\n"
                 "年终奖 = 奖金\n工资 = 工资\n[默认项目]\n支出 = 交通--打车\n收入 = 奖金\n"
                 "[列对应]\n0123456789abcdef = 日期=a;方向=;金额=b;项目=;成员=;备注=;带符号=是\n")),
             qPrintable(text));
    // In code the directions are 收 and 支, while the file's headings read 收入 and 支出.
    QCOMPARE(form->rules().rules(QStringLiteral("收")).size(), 2);
    QCOMPARE(form->rules().defaultItem(QStringLiteral("支")), QStringLiteral("交通--打车"));
}

// The first rule is current when the window opens, so the click deletes 美团 from the table. The
// form's own rules still number three afterwards: they take over edits only on a save.
void FormImportRulesTest::cancelLeavesTheFileAsItWas()
{
    auto form = shownForm(m_folder->path());
    w<QPushButton>(form.get(), "buttonDelete")->click();
    choose(w<QComboBox>(form.get(), "comboDefaultExpense"), QStringLiteral("餐饮"));
    w<QPushButton>(form.get(), "buttonCancel")->click();
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Rejected));
    QCOMPARE(readBytes(rulesPath()), kRulesFile);
    QCOMPARE(form->rules().rules(QStringLiteral("支")).size(), 3);
}

void FormImportRulesTest::execEndsAcceptedOnSave()
{
    FormImportRules form(m_folder->path());
    // Must be set up before exec(), which blocks in its own event loop until the dialog is closed.
    whenModal([](QWidget* modal) {
        if (auto* save = modal->findChild<QPushButton*>(QStringLiteral("buttonSave")))
            save->click();
    });
    QCOMPARE(form.exec(), int(QDialog::Accepted));
    // The leading line break makes sure the rule stands at the start of a line.
    QVERIFY(QString::fromUtf8(readBytes(rulesPath())).contains(QStringLiteral("\n美团 = 餐饮\n")));
}

// The %1 is filled in by the test itself, because the folder, and with it the path, is new for
// each row.
void FormImportRulesTest::saveFailureShowsTheErrorAndStaysOpen_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("keywordWithoutItem");
    QTest::addColumn<QString>("expected");

    QTest::newRow("read-only file") << true << ""
                                    << "文件“%1”是只读的。";
    QTest::newRow("a rule without its item") << false << "盒马"
                                             << "无法保存文件“%1”：支出规则“盒马”没有项目。";
}

void FormImportRulesTest::saveFailureShowsTheErrorAndStaysOpen()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, keywordWithoutItem);
    QFETCH(QString, expected);

    if (readOnly)
        QVERIFY(QFile::setPermissions(rulesPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    auto form = shownForm(m_folder->path());
    // addRule leaves the item combo box at its empty entry, which is the missing item the second
    // message is about.
    if (!keywordWithoutItem.isEmpty()) {
        addRule(form.get(), w<QTableWidget>(form.get(), "tableExpense"), keywordWithoutItem);
        if (QTest::currentTestFailed())
            return;
    }
    w<QPushButton>(form.get(), "buttonSave")->click();
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().caption, MessageBoxes::applicationTitle());
    QCOMPARE(m_boxes->last().icon, MessageBoxes::Icon::Critical);
    QCOMPARE(m_boxes->last().text, expected.arg(QDir::toNativeSeparators(rulesPath())));
    QVERIFY(form->isVisible());
    // A refused save must leave the old file whole, not cut short or half written.
    QCOMPARE(readBytes(rulesPath()), kRulesFile);
}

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

    // The files are spoiled before the form is built, so it meets them in that state on its first
    // reading.
    const QString incomeList = ListFiles::listPath(m_folder->path(), ListFiles::kIncomeItems);
    if (removeIncomeList)
        QVERIFY(QFile::remove(incomeList));
    // A folder in the file's place exists under the right name but cannot be read as a file.
    if (rulesFileIsAFolder)
        QVERIFY(QFile::remove(rulesPath()) && QDir().mkpath(rulesPath()));

    // Built without shownForm, since the recorder must be checked between construction and
    // showing: building the form may not open a box.
    FormImportRules form(m_folder->path());
    QCOMPARE(m_boxes->count(), 0);
    form.show();
    QTRY_COMPARE(m_boxes->count(), 1);
    const QString text = m_boxes->last().text;
    QCOMPARE(m_boxes->last().icon, MessageBoxes::Icon::Critical);
    // Both problems share one box. Comparing with the flag checks both ways: a spoiled file is
    // named and a sound one is not.
    QCOMPARE(text.contains(QDir::toNativeSeparators(incomeList)), removeIncomeList);
    QCOMPARE(text.contains(QDir::toNativeSeparators(rulesPath())), rulesFileIsAFolder);

    // What could be read is there; what could not is empty.
    auto* expense = w<QTableWidget>(&form, "tableExpense");
    QCOMPARE(expense->rowCount(), rulesFileIsAFolder ? 0 : 3);
    // The empty entry plus the three expense items. On the next line, a missing income list leaves
    // the empty entry alone, otherwise 工资 and 奖金 make three.
    QCOMPARE(choices(w<QComboBox>(&form, "comboDefaultExpense")).size(), 4);
    QCOMPARE(choices(w<QComboBox>(&form, "comboDefaultIncome")).size(), removeIncomeList ? 1 : 3);

    // Showing the window again must not repeat the report; the wait gives a late box time to
    // appear.
    form.hide();
    form.show();
    QTest::qWait(50);
    QCOMPARE(m_boxes->count(), 1);
}
