/*
 * Tests the two key filters by sending key, paste, drop and input method events to real widgets
 * and reading back focus and text. EnterWindow holds a row of controls under EnterKeyFilter, where
 * Enter moves the focus or presses a button; AmountWindow holds one field under AmountKeyFilter,
 * which lets through digits, one point and at most 15 significant digits. Typing drops a refused
 * character and goes on, while pasted or dropped text is taken or refused as a whole. The
 * clipboard is shared by the tests, so those that need it fill it first.
 */
#include "AmountKeyFilter.h"
#include "EnterKeyFilter.h"
#include "Typing.h"

#include <memory>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Records the key presses that reach a widget.
class KeyRecorder final : public QObject
{
public:
    // The recorder is a child of the widget it watches and is deleted with it, so the tests keep a
    // plain pointer.
    explicit KeyRecorder(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    QList<int> keys;
    QStringList texts;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            keys << static_cast<QKeyEvent*>(event)->key();
            texts << static_cast<QKeyEvent*>(event)->text();
        }
        return false;
    }
};

// A window in tab order: line edit, a disabled line edit, editable combo box,
// multi-line box, button, line edit; served by the Enter rule.
struct EnterWindow
{
    EnterWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        // The list order becomes the tab order that enterMovesFocus relies on. The disabled field
        // sits between first and combo so that a step in either direction has something to skip.
        for (QWidget* w : std::initializer_list<QWidget*>{first, disabled, combo, memo, button, last})
            layout->addWidget(w);
        first->setObjectName(QStringLiteral("first"));
        disabled->setObjectName(QStringLiteral("disabled"));
        disabled->setEnabled(false);
        combo->setObjectName(QStringLiteral("combo"));
        combo->setEditable(true);
        memo->setObjectName(QStringLiteral("memo"));
        button->setObjectName(QStringLiteral("button"));
        last->setObjectName(QStringLiteral("last"));
        new EnterKeyFilter(&window);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QWidget window;
    QLineEdit* first = new QLineEdit;
    QLineEdit* disabled = new QLineEdit;
    QComboBox* combo = new QComboBox;
    QPlainTextEdit* memo = new QPlainTextEdit;
    QPushButton* button = new QPushButton(QStringLiteral("保存添加"));
    QLineEdit* last = new QLineEdit;
};

// An amount field followed by another field, without the window-wide Enter rule.
struct AmountWindow
{
    AmountWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(amount);
        layout->addWidget(next);
        // With no EnterKeyFilter here, the move in amountEnterAndTabMoveOn has to come from this
        // filter.
        AmountKeyFilter::install(amount);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QWidget window;
    QLineEdit* amount = new QLineEdit;
    QLineEdit* next = new QLineEdit;
};

// The paste command of a line edit's standard context menu, in any language.
QAction* pasteAction(QMenu* menu)
{
    // The text of such an action is its title, a tab and the shortcut, as in Paste, tab, Ctrl+V.
    // Matching the tail avoids the translated title. Without a match the result is null, which the
    // caller checks.
    const QString keys = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* action : menu->actions())
        if (action->text().endsWith(QLatin1Char('\t') + keys))
            return action;
    return nullptr;
}

// Empty when nothing has the focus, so a lost focus fails a comparison instead of stopping the
// program.
QString focusName()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

} // namespace

class KeyRulesTest final : public QObject
{
    Q_OBJECT
private slots:
    void enterMovesFocus_data();
    void enterMovesFocus();
    void enterPressesFocusedButton_data();
    void enterPressesFocusedButton();
    void onlyEnterIsTakenFromTheControl();
    void otherWindowsKeepTheirEnter();

    void amountAccepts_data();
    void amountAccepts();
    void amountTyping_data();
    void amountTyping();
    void amountPointRefusedWhenSelectionHoldsIt();
    void amountEditingKeysWork();
    void amountShortcutsDiscarded();
    void amountPasteAndDropByEveryRoute_data();
    void amountPasteAndDropByEveryRoute();
    void amountEnterAndTabMoveOn();
    void amountInputMethodCannotType();
};

// The tab order is first, disabled, combo, memo, button, last and then round to first. From first
// the next enabled control is combo, and Shift+Enter from combo leads back to first. Alt+Enter
// keeps the focus in place, but the control still must not get it.
void KeyRulesTest::enterMovesFocus_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");
    const int none = Qt::NoModifier;
    QTest::newRow("Enter skips the disabled field") << "first" << int(Qt::Key_Return) << none << "combo";
    QTest::newRow("keypad Enter") << "first" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "combo";
    QTest::newRow("Enter leaves the editable combo") << "combo" << int(Qt::Key_Return) << none << "memo";
    QTest::newRow("Enter leaves the multi-line box") << "memo" << int(Qt::Key_Return) << none << "button";
    QTest::newRow("Enter wraps round") << "last" << int(Qt::Key_Return) << none << "first";
    QTest::newRow("Shift+Enter goes back")
        << "memo" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "combo";
    QTest::newRow("Shift+Enter skips the disabled field")
        << "combo" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "first";
    QTest::newRow("Alt+Enter does nothing")
        << "combo" << int(Qt::Key_Return) << int(Qt::AltModifier) << "combo";
}

void KeyRulesTest::enterMovesFocus()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);

    EnterWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    auto* start = w.window.findChild<QWidget*>(from);
    QVERIFY(start);
    start->setFocus(Qt::OtherFocusReason);
    QCOMPARE(focusName(), from);
    // Without text an Enter reaching the combo would add no item, and the check below would pass
    // for the wrong reason.
    typeText(start, QStringLiteral("记"));

    pressKey(start, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(focusName(), expected);
    // The control did not take the Enter: no new line, no item added to the combo.
    if (from == QLatin1String("memo"))
        QCOMPARE(w.memo->toPlainText(), QStringLiteral("记"));
    // An editable combo box adds its text to the list on Enter by default, so a count of 0 shows
    // the key did not get there.
    if (from == QLatin1String("combo")) {
        QCOMPARE(w.combo->count(), 0);
        QCOMPARE(w.combo->currentText(), QStringLiteral("记"));
    }
}

// A button is pressed with Alt held too, unlike the combo box, where Alt+Enter does nothing.
void KeyRulesTest::enterPressesFocusedButton_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::NoModifier);
    QTest::newRow("Shift+Enter") << int(Qt::ShiftModifier);
    QTest::newRow("Alt+Enter") << int(Qt::AltModifier);
}

void KeyRulesTest::enterPressesFocusedButton()
{
    QFETCH(int, modifiers);
    EnterWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QSignalSpy clicks(w.button, &QPushButton::clicked);
    w.button->setFocus(Qt::OtherFocusReason);

    pressKey(w.button, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));

    QCOMPARE(clicks.count(), 1);
    QCOMPARE(focusName(), QStringLiteral("button"));

    // Enter in last goes round to first and must not press a button that lacks the focus; the
    // count stays at the one click from above.
    w.button->setEnabled(false);
    w.last->setFocus(Qt::OtherFocusReason);
    pressKey(w.last, Qt::Key_Return);
    QCOMPARE(clicks.count(), 1);
}

void KeyRulesTest::onlyEnterIsTakenFromTheControl()
{
    EnterWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    auto* seen = new KeyRecorder(w.memo);
    w.memo->setFocus(Qt::OtherFocusReason);

    // A line feed (Ctrl+J) and ordinary characters reach the box; Enter does not.
    typeText(w.memo, QStringLiteral("a\nb"));
    // typeText sends the line feed as Ctrl+J with the text \n, so it is told from Enter by its
    // key, not by its text.
    QVERIFY(seen->texts.contains(QStringLiteral("\n")));
    QVERIFY(!seen->keys.contains(Qt::Key_Return));
    QCOMPARE(focusName(), QStringLiteral("memo"));
    pressKey(w.memo, Qt::Key_Return);
    QVERIFY(!seen->keys.contains(Qt::Key_Return));
    QVERIFY(!w.memo->toPlainText().contains(QLatin1Char('\n')));
    QCOMPARE(focusName(), QStringLiteral("button"));
}

// Keys are sent straight to the widget, so other gets them although it is not shown and the window
// with the rule is active.
void KeyRulesTest::otherWindowsKeepTheirEnter()
{
    QLineEdit other;
    auto* seen = new KeyRecorder(&other);
    {
        EnterWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        pressKey(&other, Qt::Key_Return);
        QCOMPARE(seen->keys, QList<int>{Qt::Key_Return});
    }
    // The rule ends with its window.
    pressKey(&other, Qt::Key_Return);
    QCOMPARE(seen->keys, (QList<int>{Qt::Key_Return, Qt::Key_Return}));
}

// accepts sees the character and the current text, not the selection or the caret. The rows take
// the characters next to the digit range, / and :, and control codes: 8 passes as Backspace, while
// 3 and 22, from Ctrl+C and Ctrl+V, do not.
void KeyRulesTest::amountAccepts_data()
{
    QTest::addColumn<QChar>("typed");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("digit 0") << QChar(u'0') << QString() << true;
    QTest::newRow("digit 9") << QChar(u'9') << QStringLiteral("12.5") << true;
    QTest::newRow("point into empty") << QChar(u'.') << QString() << true;
    QTest::newRow("point after digits") << QChar(u'.') << QStringLiteral("12") << true;
    QTest::newRow("second point") << QChar(u'.') << QStringLiteral("12.5") << false;
    QTest::newRow("point when text is a point") << QChar(u'.') << QStringLiteral(".") << false;
    QTest::newRow("point anywhere in text") << QChar(u'.') << QStringLiteral(".5") << false;
    QTest::newRow("backspace") << QChar(8) << QStringLiteral("12") << true;
    QTest::newRow("minus") << QChar(u'-') << QString() << false;
    QTest::newRow("plus") << QChar(u'+') << QString() << false;
    QTest::newRow("comma") << QChar(u',') << QStringLiteral("1") << false;
    QTest::newRow("space") << QChar(u' ') << QStringLiteral("1") << false;
    QTest::newRow("letter e") << QChar(u'e') << QStringLiteral("1") << false;
    QTest::newRow("slash just below 0") << QChar(u'/') << QString() << false;
    QTest::newRow("colon just above 9") << QChar(u':') << QString() << false;
    QTest::newRow("Ctrl+C") << QChar(3) << QStringLiteral("1") << false;
    QTest::newRow("Ctrl+V") << QChar(0x16) << QStringLiteral("1") << false;
    QTest::newRow("line feed") << QChar(10) << QString() << false;
    // Unicode calls this a digit too, so a test by QChar::isDigit would let it in; the rule takes
    // 0 to 9 only.
    QTest::newRow("full-width digit") << QChar(0xFF11) << QString() << false;
    QTest::newRow("full-width point") << QChar(0xFF0E) << QString() << false;
    QTest::newRow("Chinese") << QChar(0x5143) << QString() << false;
}

void KeyRulesTest::amountAccepts()
{
    QFETCH(QChar, typed);
    QFETCH(QString, current);
    QFETCH(bool, accepted);
    QCOMPARE(AmountKeyFilter::accepts(typed, current), accepted);
}

// A refused character is dropped and the rest goes on: from -1a+2, 3E5 the digits 1, 2, 3 and 5
// remain. After 15 digits further ones are refused but a point still fits, so 20 digits, a point
// and six more end as 123456789012345 with a point.
void KeyRulesTest::amountTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1 2 . 5 .") << QStringLiteral("12.5.") << QStringLiteral("12.5");
    QTest::newRow("sign, letters and separators dropped")
        << QStringLiteral("-1a+2, 3E5") << QStringLiteral("1235");
    QTest::newRow("point first") << QStringLiteral(".5") << QStringLiteral(".5");
    QTest::newRow("only a point") << QStringLiteral("..") << QStringLiteral(".");
    QTest::newRow("Chinese and full-width digits") << QStringLiteral("五元１２") << QString();
    QTest::newRow("at most 15 significant digits")
        << QStringLiteral("12345678901234567890.123456") << QStringLiteral("123456789012345.");
    QTest::newRow("value below 1E15")
        << QStringLiteral("17") + QString(307, QLatin1Char('0')) << QStringLiteral("170000000000000");
    // Zeros before the first other digit do not count: the 1 after 0.000 is the first of the 15,
    // and the final 6 is the sixteenth.
    QTest::newRow("15 digits after a point")
        << QStringLiteral("0.0001234567890123456") << QStringLiteral("0.000123456789012345");
}

void KeyRulesTest::amountTyping()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    AmountWindow w;
    typeText(w.amount, typed);
    QCOMPARE(w.amount->text(), expected);
}

// The point rule looks at the whole text, not at what would remain: replacing the selected 1.5 by
// a point would leave one point, yet the key is refused.
void KeyRulesTest::amountPointRefusedWhenSelectionHoldsIt()
{
    AmountWindow w;
    w.amount->setText(QStringLiteral("1.5"));
    w.amount->selectAll();
    typeText(w.amount, QStringLiteral("."));
    QCOMPARE(w.amount->text(), QStringLiteral("1.5"));
    // A digit replaces the selection as usual.
    typeText(w.amount, QStringLiteral("7"));
    QCOMPARE(w.amount->text(), QStringLiteral("7"));
}

// Backspace turns 12.5 into 12., Home and Delete take the 1, then End and Left put the caret
// before the point, where the 0 makes 20.
void KeyRulesTest::amountEditingKeysWork()
{
    AmountWindow w;
    typeText(w.amount, QStringLiteral("12.5"));
    pressKey(w.amount, Qt::Key_Backspace);
    QCOMPARE(w.amount->text(), QStringLiteral("12."));
    pressKey(w.amount, Qt::Key_Home);
    pressKey(w.amount, Qt::Key_Delete);
    QCOMPARE(w.amount->text(), QStringLiteral("2."));
    pressKey(w.amount, Qt::Key_End);
    pressKey(w.amount, Qt::Key_Left);
    typeText(w.amount, QStringLiteral("0"));
    QCOMPARE(w.amount->text(), QStringLiteral("20."));
}

void KeyRulesTest::amountShortcutsDiscarded()
{
    AmountWindow w;
    // A known text, so that a cut that got through would show as a change.
    QApplication::clipboard()->setText(QStringLiteral("99"));
    typeText(w.amount, QStringLiteral("12"));
    // Select-all is discarded, so the next digit is added, not replacing.
    pressKey(w.amount, Qt::Key_A, Qt::ControlModifier);
    typeText(w.amount, QStringLiteral("5"));
    QCOMPARE(w.amount->text(), QStringLiteral("125"));
    // Selected in code, because Ctrl+X with nothing selected would cut nothing and prove nothing.
    w.amount->selectAll();
    pressKey(w.amount, Qt::Key_X, Qt::ControlModifier);
    pressKey(w.amount, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.amount->text(), QStringLiteral("125"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("99"));
}

// Five routes times eleven cases give 55 rows, with the same result expected from each route. The
// route names have to match the strings compared in the test; a name it does not know runs as a
// drop.
void KeyRulesTest::amountPasteAndDropByEveryRoute_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");

    struct Case
    {
        const char* name;
        QString current;
        QString pasted;
        QString expected;
    };
    // Compare amountTyping: typed, 17 and 307 zeros keep the first 15 digits, and 1e308 would lose
    // the e and become 1308. Arriving at once, both leave the field empty.
    const QList<Case> cases{
        {"amount", QString(), QStringLiteral("1570.55"), QStringLiteral("1570.55")},
        {"added to the digits", QStringLiteral("12"), QStringLiteral("3.5"), QStringLiteral("123.5")},
        {"up to 15 digits", QStringLiteral("12345678901234"), QStringLiteral("5"),
         QStringLiteral("123456789012345")},
        {"exponent", QString(), QStringLiteral("1e308"), QString()},
        {"17 and 307 zeros", QString(), QStringLiteral("17") + QString(307, QLatin1Char('0')), QString()},
        {"fifty digits", QStringLiteral("3"), QString(50, QLatin1Char('9')), QStringLiteral("3")},
        {"16th digit", QStringLiteral("12345678901234"), QStringLiteral("56"),
         QStringLiteral("12345678901234")},
        {"second point", QStringLiteral("1.5"), QStringLiteral(".5"), QStringLiteral("1.5")},
        {"unit", QStringLiteral("3"), QStringLiteral("12元"), QStringLiteral("3")},
        {"minus", QString(), QStringLiteral("-5"), QString()},
        {"blanks", QString(), QStringLiteral(" 5 "), QString()},
    };
    for (const char* route : {"context menu", "Ctrl+V", "Shift+Insert", "middle click", "drop"})
        for (const Case& c : cases)
            QTest::newRow(
                qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(route), QLatin1String(c.name))))
                << QString::fromLatin1(route) << c.current << c.pasted << c.expected;
}

// Text that arrives without typing passes the same rule, and what breaks it is
// refused whole: the field stays as it was.
void KeyRulesTest::amountPasteAndDropByEveryRoute()
{
    QFETCH(QString, route);
    QFETCH(QString, current);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    AmountWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.amount->setFocus(Qt::OtherFocusReason);
    w.amount->setText(current);
    // The caret goes to the end with nothing selected, so the text is appended: 12 and 3.5 give
    // 123.5.
    w.amount->end(false);
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(pasted);
    // Three pixels from the right edge, behind the text, so a click or drop there inserts at the
    // end.
    const QPoint end(w.amount->width() - 3, w.amount->height() / 2);

    if (route == QLatin1String("context menu")) {
        // Made after the clipboard is filled, since the menu enables paste by what the clipboard
        // holds at that moment.
        std::unique_ptr<QMenu> menu(w.amount->createStandardContextMenu());
        QAction* paste = pasteAction(menu.get());
        QVERIFY(paste && paste->isEnabled());
        paste->trigger();
    } else if (route == QLatin1String("Ctrl+V")) {
        pressKey(w.amount, Qt::Key_V, Qt::ControlModifier);
    } else if (route == QLatin1String("Shift+Insert")) {
        pressKey(w.amount, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (route == QLatin1String("middle click")) {
        if (!clipboard->supportsSelection())
            QSKIP("this platform has no selection to paste");
        // A middle click pastes the selection, which is a separate store from the clipboard filled
        // above.
        clipboard->setText(pasted, QClipboard::Selection);
        QTest::mouseClick(w.amount, Qt::MiddleButton, {}, end);
    } else {
        QMimeData data;
        data.setText(pasted);
        // A drag enters before it drops; the field gets both events in that order, as from a real
        // drag.
        QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(w.amount, &enter);
        QDropEvent drop(QPointF(end), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(w.amount, &drop);
    }
    QCOMPARE(w.amount->text(), expected);
}

void KeyRulesTest::amountEnterAndTabMoveOn()
{
    AmountWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.amount->setFocus(Qt::OtherFocusReason);
    typeText(w.amount, QStringLiteral("8"));
    pressKey(w.amount, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.next);
    QCOMPARE(w.amount->text(), QStringLiteral("8"));

    w.amount->setFocus(Qt::OtherFocusReason);
    pressKey(w.amount, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.next);
    QCOMPARE(w.amount->text(), QStringLiteral("8"));
}

void KeyRulesTest::amountInputMethodCannotType()
{
    AmountWindow w;
    QVERIFY(!w.amount->testAttribute(Qt::WA_InputMethodEnabled));
    // Typed characters come as key events, but an input method commits text in an event of its
    // own, so one is sent here directly, past the switched-off attribute.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("五"));
    QApplication::sendEvent(w.amount, &commit);
    QCOMPARE(w.amount->text(), QString());
}

int runKeyRulesTest(int argc, char** argv)
{
    KeyRulesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "KeyRulesTest.moc"
