/*
 * Starts the program on a temporary folder, opens the page through the N13 action, fills in its
 * three fields and presses save. The outcome is read from three places: the recorded message
 * boxes, the number of recorded exit calls, and the chushijine table through a ledger opened after
 * the save. ProgramFixture supplies the helpers that start the program and reach its controls.
 */
#include "AppExitRecorder.h"
#include "Ledger.h"
#include "MessageBoxRecorder.h"
#include "ProgramFixture.h"
#include "RunningProgram.h"
#include "TempProgramFolder.h"
#include "Typing.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

// The opening balance page ("初始金额维护") inside the real main window: saving
// the date, amount and remark ends the program; a refused amount or a table
// without its row saves nothing and keeps the page as it is.
class TestOpeningBalancePage : public QObject, protected ProgramFixture
{
    Q_OBJECT

    QString page(const char* stack) { return w<QStackedWidget>(stack)->currentWidget()->objectName(); }

private slots:
    // The program is not started here, so a test can still change the database before calling
    // start().
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }
    void cleanup()
    {
        // The program goes first, while the recorder and the folder it works on still exist.
        m_program.reset();
        m_boxes.reset();
        m_folder.reset();
    }

    void openingBalanceWithoutARowFails()
    {
        // With no row left there is nothing for the save to update, which must count as a failure
        // although the input is valid.
        m_folder->exec(QStringLiteral("delete from chushijine"));
        m_folder->closeLedger();
        start();
        // Drops boxes recorded during start, so the count below covers the save alone.
        m_boxes->clear();
        AppExitRecorder exits;
        trigger("N13");
        w<QDateEdit>("DateTimePicker4")->setDate(QDate(2014, 5, 6));
        w<QLineEdit>("Edit7")->setText(QStringLiteral("12.5"));
        w<QPlainTextEdit>("Memo3")->setPlainText(QStringLiteral("现金"));
        w<QPushButton>("RzButton12")->click();
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("对不起，保存失败！"));
        QCOMPARE(exits.calls(), 0);
        QCOMPARE(w<QDateEdit>("DateTimePicker4")->date(), QDate(2014, 5, 6));
        QCOMPARE(w<QLineEdit>("Edit7")->text(), QStringLiteral("12.5"));
        QCOMPARE(w<QPlainTextEdit>("Memo3")->toPlainText(), QStringLiteral("现金"));
        QCOMPARE(page("RzPageControl3"), QStringLiteral("TabSheet8"));
        // The failed save must not have inserted a row of its own.
        Statement rows(*m_folder->openLedger(), QStringLiteral("select count(*) from chushijine"));
        QVERIFY(rows.step());
        QCOMPARE(rows.columnInt(0), 0);
    }

    void openingBalanceSave_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("saved");
        // Blanks around the amount are accepted: " 12.5 " is stored as 12.5.
        QTest::newRow("amount") << " 12.5 " << true;
        QTest::newRow("empty amount") << "" << false;
        QTest::newRow("point alone") << "." << false;
        // The amount rule of the entry page, which a minus sign breaks too.
        QTest::newRow("negative") << "-5" << false;
        QTest::newRow("exponent") << "1E5" << false;
        // 13 digits before the point and 3 after it make 16.
        QTest::newRow("16 significant digits") << "1234567890123.456" << false;
        QTest::newRow("1E15 written out") << "1000000000000000" << false;
    }
    void openingBalanceSave()
    {
        QFETCH(QString, amount);
        QFETCH(bool, saved);
        start();
        m_boxes->clear();
        AppExitRecorder exits;
        trigger("N13");
        w<QDateEdit>("DateTimePicker4")->setDate(QDate(2014, 5, 6));
        // setText() bypasses the checks made on typing and pasting, so a bad amount really reaches
        // the save.
        w<QLineEdit>("Edit7")->setText(amount);
        // Blank lines and blanks at both ends are to be trimmed while the inner line break stays.
        // The two kinds of quotes must come through the SQL unchanged.
        w<QPlainTextEdit>("Memo3")->setPlainText(QStringLiteral("\n\n现金：'5' \"元\"\n银行  \n"));
        w<QPushButton>("RzButton12")->click();
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text,
                 saved ? QStringLiteral("你已经成功更新初始金额！程序即将关闭，关闭后请重新打开程序。")
                       : QStringLiteral("对不起，保存失败！"));
        QCOMPARE(exits.calls(), saved ? 1 : 0);
        auto ledger = m_folder->openLedger();
        Statement row(*ledger, QStringLiteral("select 日期, 初始金额, 备注信息 from chushijine"));
        QVERIFY(row.step());
        if (saved) {
            QCOMPARE(row.columnText(0), QStringLiteral("2014-05-06"));
            QCOMPARE(row.columnDouble(1), 12.5);
            QCOMPARE(row.columnText(2), QStringLiteral("现金：'5' \"元\"\n银行"));
        } else {
            // The original row's contents are not fixed here, so it is enough that the new date
            // did not get in.
            QVERIFY(row.columnText(0) != QStringLiteral("2014-05-06"));
        }
    }

    // A paste is judged by the text it would produce: "-5" after "12" would give "12-5" and is
    // dropped whole, while ".5" gives "12.5".
    void openingAmountPastesFollowTheRule()
    {
        start();
        trigger("N13");
        auto* amount = w<QLineEdit>("Edit7");
        amount->setText(QStringLiteral("12"));
        amount->setFocus();
        // Puts the caret at the end without selecting; over a selection the paste would replace
        // "12" and not extend it.
        amount->end(false);
        QApplication::clipboard()->setText(QStringLiteral("-5"));
        pressKey(amount, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(amount->text(), QStringLiteral("12"));
        QApplication::clipboard()->setText(QStringLiteral(".5"));
        pressKey(amount, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(amount->text(), QStringLiteral("12.5"));
        // With input methods off, no composed text can enter the amount.
        QVERIFY(!amount->testAttribute(Qt::WA_InputMethodEnabled));
    }
};

QTEST_MAIN(TestOpeningBalancePage)
#include "tst_openingbalancepage.moc"
