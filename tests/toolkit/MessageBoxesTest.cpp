/*
 * Checks the program's message boxes in two ways. Some tests open a real modal box: inspectNextBox
 * is called first, its callback runs while the box blocks the caller, copies what is shown into a
 * SeenBox and then presses a button. The others create a MessageBoxRecorder, which takes the boxes
 * in place of the screen and supplies queued answers. The guard tests build on the recorder to see
 * how a thrown exception turns into an error box.
 */
#include "MessageBoxes.h"
#include "Guard.h"
#include "LedgerError.h"
#include "MessageBoxRecorder.h"
#include "Modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <stdexcept>

using MessageBoxes::Button;
using MessageBoxes::Icon;

// Lets the enums travel through QVariant, which the test table's columns and QFETCH use. The macro
// has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(MessageBoxes::Button)
Q_DECLARE_METATYPE(MessageBoxes::Icon)

namespace {

// What a real box showed, read while it was open.
struct SeenBox
{
    // Stays false when no message box came up, so the tests check it before they look at the other
    // fields.
    bool seen = false;
    bool parentless = false;
    Qt::WindowModality modality = Qt::NonModal;
    QString caption;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttonTexts;
    QString defaultText;
    // Starts as true, the opposite of what the question test expects, so a box that was never read
    // cannot pass. The two flags below start as false for the same reason.
    bool closeButtonHint = true;
    bool openAfterEscape = false;
    bool openAfterClose = false;
    // Box centre minus the centre of the primary screen's available area, in pixels.
    QPoint centreOffset;
};

// Gives null when no button has this text, or when the one that has it is not a QPushButton.
QPushButton* buttonWithText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == text)
            return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

// Reads the box that comes up next, tries Esc and the close request when asked,
// then presses the button with the given caption (Enter when the caption is empty).
void inspectNextBox(SeenBox& seen, const QString& press, bool tryToEscape)
{
    // The callback runs later, inside the call that opens the box, so seen is held by reference
    // and must outlive that call, while press and tryToEscape are copied.
    whenModal([&seen, press, tryToEscape](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Another kind of modal window is closed so that the test does not hang on it; seen.seen
        // stays false and the test fails there.
        if (!box) {
            modal->close();
            return;
        }
        seen.seen = true;
        seen.parentless = box->parentWidget() == nullptr;
        seen.modality = box->windowModality();
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.format = box->textFormat();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen.buttonTexts << b->text();
        // Button order depends on the platform's style, so the texts are sorted to compare the
        // same everywhere: 否 (U+5426) comes before 是 (U+662F).
        seen.buttonTexts.sort();
        seen.defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen.closeButtonHint = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        const QScreen* screen = QGuiApplication::primaryScreen();
        seen.centreOffset = box->geometry().center() - screen->availableGeometry().center();
        // Keys go to the widget that holds the focus, as they would for a user, or to the box
        // itself when none does.
        QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
        if (tryToEscape) {
            QTest::keyClick(focus, Qt::Key_Escape);
            // Read right after each attempt, since the button press below closes the box in any
            // case.
            seen.openAfterEscape = box->isVisible();
            box->close();
            seen.openAfterClose = box->isVisible();
        }
        // Enter shows which button is really the default one. A caption that matches no button
        // presses nothing, and the box is then closed by done(0).
        if (press.isEmpty()) {
            QTest::keyClick(focus, Qt::Key_Return);
        } else if (QPushButton* b = buttonWithText(box, press)) {
            b->click();
        }
        // Never leave a box open, whatever it offered.
        if (box->isVisible())
            box->done(0);
    });
}

} // namespace

class MessageBoxesTest final : public QObject
{
    Q_OBJECT
private slots:
    void withFullStop_data();
    void withFullStop();
    void noteBoxIsPlainCentredWithOneOkButton();
    void questionBoxAnswersAndCannotBeEscaped_data();
    void questionBoxAnswersAndCannotBeEscaped();
    void errorBoxHasErrorIconAndFullStop();
    void responderReceivesEveryBox();
    void recorderRefusesUnexpectedQuestion();
    void guardShowsFailureInErrorBox_data();
    void guardShowsFailureInErrorBox();
};

void MessageBoxesTest::withFullStop_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Chinese text gets 。")
        << QStringLiteral("数据库已损坏") << QStringLiteral("数据库已损坏。");
    QTest::newRow("ASCII text gets .")
        << QStringLiteral("disk I/O error") << QStringLiteral("disk I/O error.");
    QTest::newRow("ends in .") << QStringLiteral("file is not a database.")
                               << QStringLiteral("file is not a database.");
    QTest::newRow("ends in 。") << QStringLiteral("保存失败。") << QStringLiteral("保存失败。");
    // The last character alone decides: the 2 is ASCII, so the text gets "." although it begins in
    // Chinese.
    QTest::newRow("digit last") << QStringLiteral("错误 42") << QStringLiteral("错误 42.");
    // The closing quote ” is U+201D, below U+2E80, so it counts as non-Chinese and gets the ASCII
    // full stop.
    QTest::newRow("closing quote (CJK) last") << QStringLiteral("文件“a”") << QStringLiteral("文件“a”.");
    QTest::newRow("full-width ！ last") << QStringLiteral("失败！") << QStringLiteral("失败！");
    QTest::newRow("full-width ？ last") << QStringLiteral("为何？") << QStringLiteral("为何？");
    // This row and the next pin the border: U+2E80 is the first character to get 。 and U+2E7F the
    // last to get the ASCII stop.
    QTest::newRow("first CJK block U+2E80")
        << QString(QChar(0x2E80)) << QString(QChar(0x2E80)) + QStringLiteral("。");
    QTest::newRow("just below U+2E80")
        << QString(QChar(0x2E7F)) << QString(QChar(0x2E7F)) + QStringLiteral(".");
    QTest::newRow("! last") << QStringLiteral("failed!") << QStringLiteral("failed!");
    QTest::newRow("empty stays empty") << QString() << QString();
}

void MessageBoxesTest::withFullStop()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(MessageBoxes::withFullStop(text), expected);
}

void MessageBoxesTest::noteBoxIsPlainCentredWithOneOkButton()
{
    SeenBox seen;
    inspectNextBox(seen, QStringLiteral("确定"), false);
    // The markup has to come out as typed, which the plain text format ensures; with automatic
    // detection Qt could show a bold x instead.
    MessageBoxes::note(QStringLiteral("保存成功！<b>x</b>"));
    QVERIFY(seen.seen);
    QVERIFY(seen.parentless);
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QCOMPARE(seen.caption, QStringLiteral("栎川账簿"));
    QCOMPARE(seen.text, QStringLiteral("保存成功！<b>x</b>"));
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttonTexts, QStringList{QStringLiteral("确定")});
    QCOMPARE(seen.defaultText, QStringLiteral("确定"));
    // Two pixels either way are allowed, which covers rounding when sizes are halved.
    QVERIFY2(
        qAbs(seen.centreOffset.x()) <= 2 && qAbs(seen.centreOffset.y()) <= 2,
        qPrintable(
            QStringLiteral("off centre by %1,%2").arg(seen.centreOffset.x()).arg(seen.centreOffset.y())));
}

void MessageBoxesTest::questionBoxAnswersAndCannotBeEscaped_data()
{
    // The default button varies apart from the button pressed, so the rows tell a clicked answer
    // from one taken by Enter.
    QTest::addColumn<Button>("defaultButton");
    QTest::addColumn<QString>("press"); // empty: Enter
    QTest::addColumn<Button>("expected");
    QTest::addColumn<QString>("expectedDefault");
    QTest::newRow("default No, 是 clicked")
        << Button::No << QStringLiteral("是") << Button::Yes << QStringLiteral("否");
    QTest::newRow("default No, 否 clicked")
        << Button::No << QStringLiteral("否") << Button::No << QStringLiteral("否");
    QTest::newRow("default No, Enter") << Button::No << QString() << Button::No << QStringLiteral("否");
    QTest::newRow("default Yes, Enter") << Button::Yes << QString() << Button::Yes << QStringLiteral("是");
}

void MessageBoxesTest::questionBoxAnswersAndCannotBeEscaped()
{
    QFETCH(Button, defaultButton);
    QFETCH(QString, press);
    QFETCH(Button, expected);
    QFETCH(QString, expectedDefault);

    SeenBox seen;
    // With true, Esc and a close request are tried before the button is pressed, so the answer
    // below also shows that neither attempt decided the question.
    inspectNextBox(seen, press, true);
    const Button answer = MessageBoxes::titled(QStringLiteral("系统提示"),
                                               QStringLiteral("确定要删除该记录吗？删除后不可恢复！"),
                                               Icon::Critical, {Button::Yes, Button::No}, defaultButton);
    QVERIFY(seen.seen);
    QCOMPARE(seen.caption, QStringLiteral("系统提示"));
    QCOMPARE(seen.text, QStringLiteral("确定要删除该记录吗？删除后不可恢复！"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttonTexts, (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
    QCOMPARE(seen.defaultText, expectedDefault);
    QVERIFY(!seen.closeButtonHint);
    QVERIFY2(seen.openAfterEscape, "Esc closed a question box");
    QVERIFY2(seen.openAfterClose, "a close request closed a question box");
    QCOMPARE(answer, expected);
}

void MessageBoxesTest::errorBoxHasErrorIconAndFullStop()
{
    SeenBox seen;
    inspectNextBox(seen, QStringLiteral("确定"), false);
    // The text ends in ”, so the stop added is the ASCII one.
    MessageBoxes::error(QStringLiteral("无法读取文件“opt/cy.dll”"));
    QVERIFY(seen.seen);
    QCOMPARE(seen.caption, QStringLiteral("栎川账簿"));
    QCOMPARE(seen.text, QStringLiteral("无法读取文件“opt/cy.dll”."));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttonTexts, QStringList{QStringLiteral("确定")});
}

void MessageBoxesTest::responderReceivesEveryBox()
{
    // While the recorder lives, boxes go to it and the calls return without anyone pressing a
    // button, so inspectNextBox is not needed here.
    MessageBoxRecorder boxes;
    MessageBoxes::note(QStringLiteral("保存成功！"));
    // One answer is queued for three boxes. The question takes it and the two boxes with just an
    // OK button need none, which leaves no pending answers at the end.
    boxes.answer(Button::Yes);
    const Button answer = MessageBoxes::titled(QStringLiteral("警告"), QStringLiteral("确认初始化吗？"),
                                               Icon::Warning, {Button::Yes, Button::No}, Button::Yes);
    MessageBoxes::error(QStringLiteral("disk full"));

    QCOMPARE(answer, Button::Yes);
    QCOMPARE(boxes.count(), 3);
    QCOMPARE(boxes.pendingAnswers(), 0);
    const auto all = boxes.boxes();
    QCOMPARE(all[0].caption, QStringLiteral("栎川账簿"));
    QCOMPARE(all[0].text, QStringLiteral("保存成功！"));
    QCOMPARE(all[0].icon, Icon::None);
    QCOMPARE(all[0].buttons, QList<Button>{Button::Ok});
    QCOMPARE(all[1].caption, QStringLiteral("警告"));
    QCOMPARE(all[1].icon, Icon::Warning);
    QCOMPARE(all[1].buttons, (QList<Button>{Button::Yes, Button::No}));
    QCOMPARE(all[1].defaultButton, Button::Yes);
    QCOMPARE(boxes.last().caption, QStringLiteral("栎川账簿"));
    QCOMPARE(boxes.last().text, QStringLiteral("disk full."));
    QCOMPARE(boxes.last().icon, Icon::Critical);
}

void MessageBoxesTest::recorderRefusesUnexpectedQuestion()
{
    MessageBoxRecorder boxes;
    // The recorder reports a test failure from inside titled(), and this line marks that failure
    // as expected; Continue lets the test go on. Without a failure there, the mark would fall on
    // the comparison of the answer, whose success would then be reported as an unexpected pass.
    QEXPECT_FAIL("", "a question with no queued answer fails the test", Continue);
    const Button answer = MessageBoxes::titled(QStringLiteral("系统提示"), QStringLiteral("删除吗？"),
                                               Icon::Question, {Button::Yes, Button::No}, Button::Yes);
    // The answer is No although the default button is Yes, so an unplanned question does not
    // confirm a deletion.
    QCOMPARE(answer, Button::No);
    QCOMPARE(boxes.count(), 1);
}

void MessageBoxesTest::guardShowsFailureInErrorBox_data()
{
    QTest::addColumn<int>("failure"); // 0 none, 1 LedgerError, 2 std::runtime_error, 3 other
    QTest::addColumn<QString>("expectedText");
    // An empty expected text stands for "no box at all" and selects the short branch in the test.
    QTest::newRow("no failure, no box") << 0 << QString();
    // The thrown text has no full stop; the error box adds 。 because the last character is
    // Chinese.
    QTest::newRow("LedgerError, Chinese") << 1 << QStringLiteral("数据集中没有当前记录。");
    QTest::newRow("std::exception, UTF-8") << 2 << QStringLiteral("锁: database is locked.");
    QTest::newRow("anything else") << 3 << QStringLiteral("未知错误。");
}

void MessageBoxesTest::guardShowsFailureInErrorBox()
{
    QFETCH(int, failure);
    QFETCH(QString, expectedText);
    MessageBoxRecorder boxes;
    bool afterThrow = false;
    // guarded() must keep the exception from leaving it, otherwise the checks below would not be
    // reached.
    guarded([&] {
        if (failure == 1)
            throw LedgerError(QStringLiteral("数据集中没有当前记录"));
        // The three bytes are 锁 in UTF-8, so the expected text appears only if what() is decoded
        // as UTF-8.
        if (failure == 2)
            throw std::runtime_error("\xe9\x94\x81: database is locked");
        // An int has no what() to show, so the fixed text 未知错误 is expected.
        if (failure == 3)
            throw 42;
        // Reached only when nothing was thrown, which proves that the function ran to its end.
        afterThrow = true;
    });
    // Returns before boxes.last() is used, as no box was recorded in this case.
    if (expectedText.isEmpty()) {
        QVERIFY(afterThrow);
        QCOMPARE(boxes.count(), 0);
        return;
    }
    QVERIFY(!afterThrow);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().caption, QStringLiteral("栎川账簿"));
    QCOMPARE(boxes.last().text, expectedText);
    QCOMPARE(boxes.last().icon, Icon::Critical);
    QCOMPARE(boxes.last().buttons, QList<Button>{Button::Ok});
}

// The caller must have created the QApplication already, since the real boxes need one. The result
// is qExec's, non-zero when a test failed.
int runMessageBoxesTest(int argc, char** argv)
{
    MessageBoxesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MessageBoxesTest.moc"
