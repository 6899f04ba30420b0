/*
 * Counts how often onFocusEnter and onFocusLeave report a combo box, with the counting done by the
 * lambdas in PickerWindow. A move between controls of the window counts once each way. Focus trips
 * that are not a real departure from the field, to the combo's own popup, a message box or another
 * window, must leave both counts as they were.
 */
#include "FocusEnter.h"
#include "MessageBoxes.h"
#include "Modal.h"
#include "Typing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A line edit, an editable combo box that counts its focus entries and exits,
// and another line edit.
struct PickerWindow
{
    PickerWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(combo);
        layout->addWidget(after);
        combo->setEditable(true);
        combo->addItems({QStringLiteral("爸爸"), QStringLiteral("妈妈")});
        onFocusEnter(combo, [this] { ++enters; });
        onFocusLeave(combo, [this] { ++leaves; });
        window.show();
        // Focus events are delivered in the active window, hence this call and the wait at the
        // start of the tests.
        QApplication::setActiveWindow(&window);
    }

    QWidget window;
    QLineEdit* before = new QLineEdit;
    QComboBox* combo = new QComboBox;
    QLineEdit* after = new QLineEdit;
    int enters = 0;
    int leaves = 0;
};

} // namespace

class FocusEnterTest final : public QObject
{
    Q_OBJECT
private slots:
    void tabbingInAndOutCountsOnce();
    void mouseIntoTheComboTextCountsOnce();
    void ownPopupDoesNotCount();
    void messageBoxDoesNotCount();
    void otherWindowDoesNotCount();
};

void FocusEnterTest::tabbingInAndOutCountsOnce()
{
    PickerWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.before->setFocus(Qt::OtherFocusReason);
    QCOMPARE(w.enters, 0);

    pressKey(w.before, Qt::Key_Tab);
    QVERIFY(w.combo->hasFocus());
    QCOMPARE(w.enters, 1);
    QCOMPARE(w.leaves, 0);

    pressKey(w.combo, Qt::Key_Tab);
    QVERIFY(w.after->hasFocus());
    QCOMPARE(w.leaves, 1);

    // Shift+Tab comes back from the other side: a second entry, with no further leave.
    pressKey(w.after, Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(w.combo->hasFocus());
    QCOMPARE(w.enters, 2);
    QCOMPARE(w.leaves, 1);
}

void FocusEnterTest::mouseIntoTheComboTextCountsOnce()
{
    PickerWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.before->setFocus(Qt::OtherFocusReason);
    // The click lands on the inner line edit, which passes the focus on to the combo as its proxy;
    // the two widgets must count as one entry.
    QTest::mouseClick(w.combo->lineEdit(), Qt::LeftButton);
    QVERIFY(w.combo->hasFocus());
    QCOMPARE(w.enters, 1);
}

void FocusEnterTest::ownPopupDoesNotCount()
{
    PickerWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.combo->setFocus(Qt::OtherFocusReason);
    QCOMPARE(w.enters, 1);

    w.combo->showPopup();
    QTRY_VERIFY(w.combo->view()->isVisible());
    w.combo->hidePopup();
    QTRY_VERIFY(!w.combo->view()->isVisible());
    QTRY_VERIFY(w.combo->hasFocus());
    // Leaves time for a late, queued report to show up before the counts are read.
    QTest::qWait(20);
    QCOMPARE(w.enters, 1);
    QCOMPARE(w.leaves, 0);
}

void FocusEnterTest::messageBoxDoesNotCount()
{
    PickerWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.combo->setFocus(Qt::OtherFocusReason);
    QCOMPARE(w.enters, 1);

    bool shown = false;
    bool boxTookTheFocus = false;
    // Set up before the box opens, because shown is checked as soon as note returns.
    whenModal([&shown, &boxTookTheFocus](QWidget* modal) {
        shown = true;
        boxTookTheFocus =
            QTest::qWaitForWindowActive(modal) && !QApplication::focusWidget()->inherits("QComboBox");
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->done(0);
        else
            modal->close();
    });
    MessageBoxes::note(QStringLiteral("保存成功！"));
    QVERIFY(shown);
    QVERIFY(boxTookTheFocus);

    QApplication::setActiveWindow(&w.window);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTRY_VERIFY(w.combo->hasFocus());
    // Getting the focus back from the box must not count as a new entry.
    QCOMPARE(w.enters, 1);
    QCOMPARE(w.leaves, 0);
}

void FocusEnterTest::otherWindowDoesNotCount()
{
    PickerWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.combo->setFocus(Qt::OtherFocusReason);
    QCOMPARE(w.enters, 1);

    // A separate top-level window: the combo really loses the focus here, yet neither count moves.
    QLineEdit other;
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!w.combo->hasFocus());

    QApplication::setActiveWindow(&w.window);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTRY_VERIFY(w.combo->hasFocus());
    QCOMPARE(w.enters, 1);
    QCOMPARE(w.leaves, 0);
}

int runFocusEnterTest(int argc, char** argv)
{
    FocusEnterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FocusEnterTest.moc"
