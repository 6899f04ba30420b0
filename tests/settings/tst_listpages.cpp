/*
 * Runs the item list page and the member list page as standalone windows over a temporary program
 * folder and checks what their buttons do to the text box, the list files and the recorded message
 * boxes. Pages read their lists when their TabSheet…Show() method is called, so a test that needs
 * other contents writes the file before that call. Edits live only in the text box until the save
 * button is pressed, after which the tests compare raw file bytes. Control is synchronous: a click
 * returns after its message box or input dialog has been dealt with, so answers are arranged
 * beforehand.
 */
#include "EnterKeyFilter.h"
#include "FileBytes.h"
#include "ItemListPage.h"
#include "ListFiles.h"
#include "MemberListPage.h"
#include "MessageBoxRecorder.h"
#include "Modal.h"
#include "TempProgramFolder.h"
#include "TestEnvironment.h"
#include "Typing.h"

#include <memory>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTest>
#include <QTextBlock>

// Lets Button travel through QVariant, which addColumn<Button>() and QFETCH(Button, …) need. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(MessageBoxes::Button)

using MessageBoxes::Button;
using MessageBoxes::Icon;

namespace {

// A missing file reads as a marker no list file holds, never as an empty one.
QByteArray bytesOrMissing(const QString& path)
{
    return QFile::exists(path) ? fileBytes(path) : QByteArray("<missing>");
}

// Builds the bytes expected on disk. Line breaks are not converted, so callers spell out \r\n
// themselves.
QByteArray gbk(const QString& text)
{
    QStringEncoder encoder("GBK");
    // encode() returns a lazy object; the encoding runs when it is converted to QByteArray on
    // return, while the local encoder still exists.
    return encoder.encode(text);
}

// Puts the caret of a text box on a logical line.
void caretTo(QPlainTextEdit* memo, int line, int column = 0)
{
    // Blocks are split by line breaks, not by wrapping. A text ending in a line break has one
    // more, empty block: the default three expense entries give blocks 0 to 3.
    const QTextBlock block = memo->document()->findBlockByNumber(line);
    QTextCursor cursor(block);
    // block.position() is an offset into the whole document, so the column is added to it to count
    // from the start of the line.
    cursor.setPosition(block.position() + column);
    memo->setTextCursor(cursor);
}

} // namespace

// Qt Test calls the private slots as test functions, and a slot named like a test plus _data
// supplies its rows. init() and cleanup() run around each row, so rows share no files and no
// recorded boxes.
class TestListPages : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<MessageBoxRecorder> m_boxes;

    // Full path of a list file in this test's folder, from the relative names in ListFiles.
    QString file(const QString& relative) const { return ListFiles::listPath(m_folder->path(), relative); }

    // Finds a control by object name and type, at any depth below the page. It never returns null,
    // so callers use the result at once; a renamed control or a changed widget class stops the
    // whole run here.
    template <class T> static T* w(QWidget* page, const char* name)
    {
        auto* found = page->findChild<T*>(QLatin1String(name));
        // QVERIFY expands to a plain return and cannot be used in a function that returns a value,
        // so a missing control aborts through qFatal.
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    // A standalone page, shown, active and with the window's Enter rule.
    template <class Page> std::unique_ptr<Page> showPage()
    {
        auto page = std::make_unique<Page>(m_folder->path());
        // The page is the filter's parent and deletes it, so the raw new needs no owner here.
        new EnterKeyFilter(page.get());
        page->show();
        page->activateWindow();
        // Only a warning, since many tests never look at the focus. The ones that compare
        // QApplication::focusWidget() do depend on the window being active.
        if (!QTest::qWaitForWindowActive(page.get()))
            qWarning("page window not active");
        return page;
    }

    // Calls the showing handler directly, as there is no surrounding tab control to do it. The
    // expense file must already hold what the test wants, because this call reads it.
    std::unique_ptr<ItemListPage> itemPage()
    {
        auto page = showPage<ItemListPage>();
        page->TabSheet7Show();
        return page;
    }

private slots:
    // Fixes the logical resolution at 96 dpi, so font sizes, and with them the wrapping of long
    // entries, do not follow the screen's setting.
    void initTestCase() { QApplication::setAttribute(Qt::AA_Use96Dpi, true); }

    // The folder comes first because the pages get its path; the recorder must exist before a page
    // can raise a message box.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_folder->closeLedger();
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }

    // Runs after a failed test too, where a QVERIFY or QCOMPARE has returned early. The pages are
    // locals of the tests and are already destroyed by then.
    void cleanup()
    {
        m_boxes.reset();
        m_folder.reset();
    }

    void firstShowingShowsTheExpenseList()
    {
        auto page = itemPage();
        QVERIFY(w<QRadioButton>(page.get(), "RzRadioButton1")->isChecked());
        auto* memo = w<QPlainTextEdit>(page.get(), "Memo2");
        QCOMPARE(memo->toPlainText(), QStringLiteral("餐饮\n交通--公交\n交通--打车\n"));
        QVERIFY(memo->isReadOnly());
        // setReadOnly(true) leaves a text box with mouse selection only. Moving and deleting act
        // on the caret's line, so without this extra flag the line could not be chosen from the
        // keyboard.
        QVERIFY(memo->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);

        // Switching the direction reads the other list into the same text box.
        w<QRadioButton>(page.get(), "RzRadioButton2")->click();
        QCOMPARE(memo->toPlainText(), QStringLiteral("工资\n奖金\n"));
        // Unsaved changes go when the page is shown again; the direction stays.
        memo->setPlainText(QStringLiteral("x"));
        page->TabSheet7Show();
        QVERIFY(w<QRadioButton>(page.get(), "RzRadioButton2")->isChecked());
        QCOMPARE(memo->toPlainText(), QStringLiteral("工资\n奖金\n"));
        // No box at all means the unsaved "x" was dropped without a question.
        QCOMPARE(m_boxes->count(), 0);
    }

    void edgeMovesChangeNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("line");

        QTest::newRow("上移 on line 0") << "RzButton5" << 0;
        QTest::newRow("下移 on the last line") << "RzButton8" << 2;
        QTest::newRow("上移 on the empty line after the last") << "RzButton5" << 3;
        QTest::newRow("下移 on the empty line after the last") << "RzButton8" << 3;
        QTest::newRow("删除 on the empty line after the last") << "RzButton10" << 3;
    }

    void edgeMovesChangeNothing()
    {
        QFETCH(QString, button);
        QFETCH(int, line);

        auto page = itemPage();
        auto* memo = w<QPlainTextEdit>(page.get(), "Memo2");
        const QString before = memo->toPlainText();
        caretTo(memo, line);
        // The name comes from the data row as a QString, so this looks the button up directly and
        // not through w().
        auto* pressed = page->findChild<QPushButton*>(button);
        pressed->setFocus();
        // Focus can arrive only after events have been processed, hence the retrying comparison
        // before the press.
        QTRY_COMPARE(QApplication::focusWidget(), pressed);
        pressed->click();
        QCOMPARE(memo->toPlainText(), before);
        QCOMPARE(memo->textCursor().blockNumber(), line);
        // A press that changes nothing leaves the focus on the button, whereas a real move hands
        // it to the text box, as moveCarriesAnEntryOnePlacePerPress() checks.
        QCOMPARE(QApplication::focusWidget(), pressed);
        // For the 删除 row this shows that an empty last line does not even bring up the
        // confirmation.
        QCOMPARE(m_boxes->count(), 0);
    }

    void moveCarriesAnEntryOnePlacePerPress()
    {
        auto page = itemPage();
        auto* memo = w<QPlainTextEdit>(page.get(), "Memo2");
        caretTo(memo, 2, 2);
        w<QPushButton>(page.get(), "RzButton5")->click();
        QCOMPARE(memo->toPlainText(), QStringLiteral("餐饮\n交通--打车\n交通--公交\n"));
        QCOMPARE(memo->textCursor().blockNumber(), 1);
        // The column inside the entry survives the move as well, not just the line.
        QCOMPARE(memo->textCursor().positionInBlock(), 2);
        QCOMPARE(QApplication::focusWidget(), memo);
        w<QPushButton>(page.get(), "RzButton5")->click();
        QCOMPARE(memo->toPlainText(), QStringLiteral("交通--打车\n餐饮\n交通--公交\n"));
        QCOMPARE(memo->textCursor().blockNumber(), 0);

        w<QPushButton>(page.get(), "RzButton8")->click();
        w<QPushButton>(page.get(), "RzButton8")->click();
        QCOMPARE(memo->toPlainText(), QStringLiteral("餐饮\n交通--公交\n交通--打车\n"));
        QCOMPARE(memo->textCursor().blockNumber(), 2);
    }

    // An entry is a logical line, however many display lines it fills. Moving by display lines
    // would tear the 60 characters apart.
    void wrappedEntryMovesWhole()
    {
        const QString longEntry = QString(60, QChar(0x9910));
        m_folder->writeList(ListFiles::kExpenseItems,
                            QStringLiteral("a\r\n") + longEntry + QStringLiteral("\r\n"));
        auto page = itemPage();
        auto* memo = w<QPlainTextEdit>(page.get(), "Memo2");
        caretTo(memo, 1, 50); // on a later display line of the wrapped entry
        w<QPushButton>(page.get(), "RzButton5")->click();
        QCOMPARE(memo->toPlainText(), longEntry + QStringLiteral("\na\n"));
    }

    void addAppendsTheTypedText_data()
    {
        QTest::addColumn<QString>("fileText");
        QTest::addColumn<QString>("typed"); // "<none>": OK on the preset
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("caretLine");

        QTest::newRow("OK on the preset") << "a\r\nb\r\n"
                                          << "<none>" << true << "a\nb\n--\n"
                                          << 3;
        QTest::newRow("typed replaces the preset") << "a\r\nb\r\n"
                                                   << "午餐 " << true << "a\nb\n午餐 \n"
                                                   << 3;
        QTest::newRow("no line break at the end") << "a\r\nb"
                                                  << "<none>" << true << "a\nb\n--" << 2;
        // Accepting an empty field still adds an entry, a blank line: "a\n" becomes "a\n\n".
        QTest::newRow("cleared field") << "a\r\n"
                                       << "" << true << "a\n\n"
                                       << 2;
        QTest::newRow("cancel") << "a\r\nb\r\n"
                                << "x" << false << "a\nb\n"
                                << 0;
    }

    void addAppendsTheTypedText()
    {
        QFETCH(QString, fileText);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(QString, after);
        QFETCH(int, caretLine);

        m_folder->writeList(ListFiles::kExpenseItems, fileText);
        auto page = itemPage();
        auto* memo = w<QPlainTextEdit>(page.get(), "Memo2");
        auto* add = w<QPushButton>(page.get(), "RzButton9");
        add->setFocus();
        QString caption, prompt, preset, selected;
        // Registered before the click, because click() does not return until the dialog is closed.
        // The strings captured by reference are filled during that click and compared afterwards.
        whenModal([&](QWidget* modal) {
            caption = modal->windowTitle();
            prompt = modal->findChild<QLabel*>()->text();
            auto* field = modal->findChild<QLineEdit*>();
            preset = field->text();
            selected = field->selectedText();
            if (typed != QLatin1String("<none>")) {
                if (typed.isEmpty())
                    pressKey(field, Qt::Key_Delete);
                else
                    typeText(field, typed);
            }
            auto* dialog = qobject_cast<QDialog*>(modal);
            ok ? dialog->accept() : dialog->reject();
        });
        add->click();
        QCOMPARE(caption, QStringLiteral("请输入项目名称"));
        // The label shows \n where the text from inputPrompt() holds \r. Both forms are pinned so
        // that the constant and its display cannot drift apart.
        QCOMPARE(prompt, QStringLiteral(
                             "如果是有二级项目请仿照如下书写       \n一级项目名称--二级项目名称1          "));
        QCOMPARE(
            ItemListPage::inputPrompt(),
            QStringLiteral("如果是有二级项目请仿照如下书写       \r一级项目名称--二级项目名称1          "));
        QCOMPARE(preset, QStringLiteral("--"));
        QCOMPARE(selected, QStringLiteral("--"));
        QCOMPARE(memo->toPlainText(), after);
        // The caret is not compared after a cancel, so the 0 in that row carries no meaning.
        if (ok)
            QCOMPARE(memo->textCursor().blockNumber(), caretLine);
        // The page's focus stays on the button (the offscreen platform does not
        // make the page active again after the box).
        QCOMPARE(page->focusWidget(), add);
        // Nothing reaches the file before 保存.
        QCOMPARE(bytesOrMissing(file(ListFiles::kExpenseItems)), gbk(fileText));
    }

    // The field's limit is 255 bytes counted in GBK, where a Chinese character takes two, not a
    // number of characters. A refused insertion leaves the text as it was, so shorter input can
    // still fit afterwards.
    void inputBoxRefusesWhatTheFieldCannotHold()
    {
        auto page = itemPage();
        auto* memo = w<QPlainTextEdit>(page.get(), "Memo2");
        whenModal([&](QWidget* modal) {
            auto* field = modal->findChild<QLineEdit*>();
            typeText(field, QString(127, QChar(0x9910)));           // 254 bytes
            typeText(field, QStringLiteral("好"));                  // would be 256: refused
            typeText(field, QString::fromUtf8("\xF0\x9F\x98\x80")); // GBK cannot hold it
            typeText(field, QStringLiteral("a"));                   // 255: fits
            // This would make 256 bytes and is refused, so the entry ends in "a".
            typeText(field, QStringLiteral("b"));
            qobject_cast<QDialog*>(modal)->accept();
        });
        w<QPushButton>(page.get(), "RzButton9")->click();
        QCOMPARE(memo->toPlainText(), QStringLiteral("餐饮\n交通--公交\n交通--打车\n") +
                                          QString(127, QChar(0x9910)) + QStringLiteral("a\n"));
    }

    // Deleting takes the entry together with one line break, so no blank line stays behind in the
    // middle, and the text still ends with a break when the last entry goes.
    void deleteAsksWithNoAsDefault_data()
    {
        QTest::addColumn<Button>("answer");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("after");

        QTest::newRow("No") << Button::No << 1 << "餐饮\n交通--公交\n交通--打车\n";
        QTest::newRow("Yes in the middle") << Button::Yes << 1 << "餐饮\n交通--打车\n";
        QTest::newRow("Yes on the last") << Button::Yes << 2 << "餐饮\n交通--公交\n";
    }

    void deleteAsksWithNoAsDefault()
    {
        QFETCH(Button, answer);
        QFETCH(int, line);
        QFETCH(QString, after);

        auto page = itemPage();
        auto* memo = w<QPlainTextEdit>(page.get(), "Memo2");
        caretTo(memo, line);
        // Queued before the press, since the box is answered while click() is still running.
        m_boxes->answer(answer);
        w<QPushButton>(page.get(), "RzButton10")->click();
        QCOMPARE(m_boxes->count(), 1);
        const auto box = m_boxes->last();
        QCOMPARE(box.caption, QStringLiteral("系统提示"));
        QCOMPARE(box.text, QStringLiteral("确定要删除该项目吗？删除后不可恢复！"));
        QCOMPARE(box.icon, Icon::Critical);
        QCOMPARE(box.buttons, (QList<Button>{Button::Yes, Button::No}));
        // With No as the default, a stray Enter on the box does not lose the entry.
        QCOMPARE(box.defaultButton, Button::No);
        QCOMPARE(memo->toPlainText(), after);
    }

    // The file has no final line break, and deleting 交通 removes only that line's text: the break
    // after 餐饮 stays, so 餐饮\r\n is written.
    void deletingTheLastEntryThenSavingEndsWithALineBreak()
    {
        m_folder->writeList(ListFiles::kExpenseItems, QStringLiteral("餐饮\r\n交通"));
        auto page = itemPage();
        caretTo(w<QPlainTextEdit>(page.get(), "Memo2"), 1);
        m_boxes->answer(Button::Yes);
        w<QPushButton>(page.get(), "RzButton10")->click();
        w<QPushButton>(page.get(), "RzButton11")->click();
        QCOMPARE(m_boxes->last().text, QStringLiteral("保存成功！"));
        QCOMPARE(m_boxes->last().caption, QStringLiteral("栎川账簿"));
        QCOMPARE(bytesOrMissing(file(ListFiles::kExpenseItems)), gbk(QStringLiteral("餐饮\r\n")));
    }

    void saveWritesTheCheckedDirectionsFileOnly()
    {
        auto page = itemPage();
        w<QRadioButton>(page.get(), "RzRadioButton2")->click();
        caretTo(w<QPlainTextEdit>(page.get(), "Memo2"), 1);
        w<QPushButton>(page.get(), "RzButton5")->click();
        w<QPushButton>(page.get(), "RzButton11")->click();
        QCOMPARE(m_boxes->last().text, QStringLiteral("保存成功！"));
        QCOMPARE(bytesOrMissing(file(ListFiles::kIncomeItems)), gbk(QStringLiteral("奖金\r\n工资\r\n")));
        QCOMPARE(bytesOrMissing(file(ListFiles::kExpenseItems)),
                 gbk(QStringLiteral("餐饮\r\n交通--公交\r\n交通--打车\r\n")));
    }

    // Once a read fails, the text box no longer matches the checked direction. Saving must then be
    // refused, or the expense entries would be written as the income list.
    void failedReadBlocksSave()
    {
        auto page = itemPage();
        auto* memo = w<QPlainTextEdit>(page.get(), "Memo2");
        QVERIFY(QFile::remove(file(ListFiles::kIncomeItems)));
        w<QRadioButton>(page.get(), "RzRadioButton2")->click();
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().icon, Icon::Critical);
        // The box names the file that could not be read.
        QVERIFY(m_boxes->last().text.contains(QStringLiteral("xms.dll")));
        // The expense list stays on show, but may not reach the income file.
        QCOMPARE(memo->toPlainText(), QStringLiteral("餐饮\n交通--公交\n交通--打车\n"));
        w<QPushButton>(page.get(), "RzButton11")->click();
        QCOMPARE(m_boxes->last().text, QStringLiteral("保存失败！"));
        // The refused save must not create the missing file either.
        QVERIFY(!QFile::exists(file(ListFiles::kIncomeItems)));

        // Back to "支", read successfully: saving works again.
        w<QRadioButton>(page.get(), "RzRadioButton1")->click();
        w<QPushButton>(page.get(), "RzButton11")->click();
        QCOMPARE(m_boxes->last().text, QStringLiteral("保存成功！"));

        // A failed showing blocks too, until a read succeeds.
        QVERIFY(QFile::remove(file(ListFiles::kExpenseItems)));
        // The direction is 支 again, so this showing tries the expense file that was just removed.
        page->TabSheet7Show();
        w<QPushButton>(page.get(), "RzButton11")->click();
        QCOMPARE(m_boxes->last().text, QStringLiteral("保存失败！"));
        QVERIFY(!QFile::exists(file(ListFiles::kExpenseItems)));
        m_folder->writeList(ListFiles::kExpenseItems, QStringLiteral("新\r\n"));
        page->TabSheet7Show();
        w<QPushButton>(page.get(), "RzButton11")->click();
        QCOMPARE(m_boxes->last().text, QStringLiteral("保存成功！"));
    }

    void saveFailsWithoutTheFolder()
    {
        auto page = itemPage();
        // Removed after the page has read its list, so it is the writing that fails here and not
        // the block set by a failed read.
        QVERIFY(QDir(m_folder->path() + QStringLiteral("/opt")).removeRecursively());
        w<QPushButton>(page.get(), "RzButton11")->click();
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("保存失败！"));
    }

    void enterInTheItemListMovesTheFocus()
    {
        auto page = itemPage();
        auto* memo = w<QPlainTextEdit>(page.get(), "Memo2");
        memo->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), memo);
        // The filter installed by showPage() turns Return into a move to the next control, here
        // RzButton5, the 上移 button.
        pressKey(memo, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w<QPushButton>(page.get(), "RzButton5"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("餐饮\n交通--公交\n交通--打车\n"));
    }

    // The typed text is written as it stands: blanks around a name and blank lines are kept, \n
    // becomes \r\n, and no break is added after a last line that lacks one.
    void memberListSave_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("written");

        QTest::newRow("new member with blanks")
            << "爸爸\n妈妈\n 小明 " << gbk(QStringLiteral("爸爸\r\n妈妈\r\n 小明 "));
        QTest::newRow("blank line kept") << "爸爸\n\n妈妈\n" << gbk(QStringLiteral("爸爸\r\n\r\n妈妈\r\n"));
        // An empty list still has to produce a file. Had it been deleted, bytesOrMissing() would
        // return its marker and not empty bytes.
        QTest::newRow("empty") << "" << QByteArray();
    }

    void memberListSave()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, written);

        auto page = showPage<MemberListPage>();
        page->TabSheet10Show();
        auto* memo = w<QPlainTextEdit>(page.get(), "Memo4");
        QCOMPARE(memo->toPlainText(), QStringLiteral("爸爸\n妈妈\n"));
        QCOMPARE(w<QLabel>(page.get(), "Label46")->text(),
                 QStringLiteral("一个成员一行，可以自行编辑修改！"));
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // Replaces the list that TabSheet10Show() loaded; unlike the item list, this one is edited
        // as free text.
        memo->setPlainText(typed);
        w<QPushButton>(page.get(), "RzButton16")->click();
        QCOMPARE(m_boxes->count(), 1);
        const auto box = m_boxes->last();
        QCOMPARE(box.caption, QStringLiteral("提示"));
        QCOMPARE(box.text, QStringLiteral("保存成功！"));
        QCOMPARE(box.icon, Icon::None);
        QCOMPARE(box.buttons, QList<Button>{Button::Ok});
        QCOMPARE(bytesOrMissing(file(ListFiles::kMembers)), written);

        // Unsaved changes are gone at the next showing.
        memo->setPlainText(QStringLiteral("x"));
        page->TabSheet10Show();
        QCOMPARE(memo->toPlainText(), typed.isEmpty() ? QString() : QString(typed));
    }

    void memberListFailures()
    {
        // An existing but empty file is a valid list and shows no error; only a file that cannot
        // be read does, as the second half checks.
        m_folder->writeList(ListFiles::kMembers, QString());
        auto page = showPage<MemberListPage>();
        auto* memo = w<QPlainTextEdit>(page.get(), "Memo4");
        page->TabSheet10Show();
        QCOMPARE(memo->toPlainText(), QString());
        QCOMPARE(m_boxes->count(), 0);

        memo->setPlainText(QStringLiteral("爸爸"));
        QVERIFY(QFile::remove(file(ListFiles::kMembers)));
        page->TabSheet10Show();
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().icon, Icon::Critical);
        QVERIFY(m_boxes->last().text.contains(QStringLiteral("cy.dll")));
        // A failed read leaves the text in place, so what the user typed is not wiped.
        QCOMPARE(memo->toPlainText(), QStringLiteral("爸爸"));

        QVERIFY(QDir(m_folder->path() + QStringLiteral("/opt")).removeRecursively());
        w<QPushButton>(page.get(), "RzButton16")->click();
        QCOMPARE(m_boxes->last().caption, QStringLiteral("提示"));
        QCOMPARE(m_boxes->last().text, QStringLiteral("保存失败！"));
        QCOMPARE(m_boxes->last().icon, Icon::None);
        // One box from the failed read and one from the failed save.
        QCOMPARE(m_boxes->count(), 2);
    }

    // Ctrl+Enter breaks the line and keeps the focus, while plain Enter leaves the text alone and
    // moves on to the save button.
    void enterAndCtrlEnterInTheMemberList()
    {
        auto page = showPage<MemberListPage>();
        page->TabSheet10Show();
        auto* memo = w<QPlainTextEdit>(page.get(), "Memo4");
        memo->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), memo);
        // The loaded text ends with a line break, so the end is an empty third line and 小明 needs
        // no break before it.
        memo->moveCursor(QTextCursor::End);
        typeText(memo, QStringLiteral("小明"));
        pressKey(memo, Qt::Key_Return, Qt::ControlModifier);
        typeText(memo, QStringLiteral("小红"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("爸爸\n妈妈\n小明\n小红"));
        QCOMPARE(QApplication::focusWidget(), memo);
        pressKey(memo, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w<QPushButton>(page.get(), "RzButton16"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("爸爸\n妈妈\n小明\n小红"));
    }
};

int main(int argc, char** argv)
{
    // Has to come before the QApplication is constructed, which is why main() is written out here
    // in place of QTEST_MAIN.
    prepareTestEnvironment();
    QApplication app(argc, argv);
    TestListPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_listpages.moc"
