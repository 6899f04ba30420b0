/*
 * Drives a running copy of the program through its entry page and compares three views of the
 * result: the message boxes shown, the rows in the ledger file and the journal as displayed. A
 * test prepares entries in a temporary folder, calls start(), then types, clicks or moves the
 * focus as a user would. The order matters, because the widgets and the journal can be reached
 * just while the program runs. Folder, recorder and program are shared through the fixture's
 * members and are replaced for each test, so no test sees the entries of another.
 */
#include "App.h"
#include "BalanceSummary.h"
#include "Dataset.h"
#include "EntryPage.h"
#include "LedgerError.h"
#include "MessageBoxRecorder.h"
#include "ProgramFixture.h"
#include "RunningProgram.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"
#include "Typing.h"

#include <memory>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

using MessageBoxes::Button;

namespace {
// Both the save button and the modify button answer a missing required value with this same text,
// so the tests of both compare against it.
const QString kEmpty = QStringLiteral("对不起，有空值！请认真记录。");
}

// QObject has to stay the first base, as moc requires. The fixture is a protected base, so the
// helpers and slots below use its members directly.
class TestEntryPage : public QObject, protected ProgramFixture
{
    Q_OBJECT

private:
    // These accessors look the widget up on every call instead of keeping a pointer, so nothing
    // stale survives from one test's program to the next. They need start() to have run.
    QComboBox* direction() { return w<QComboBox>("ComboBox1"); }
    QComboBox* item() { return w<QComboBox>("ComboBox2"); }
    QComboBox* member() { return w<QComboBox>("ComboBox3"); }
    QLineEdit* amount() { return w<QLineEdit>("Edit1"); }
    QLineEdit* remark() { return w<QLineEdit>("Edit2"); }
    QDateEdit* date() { return w<QDateEdit>("DateTimePicker1"); }
    // Dereferences m_program, so it is valid just between start() and cleanup(). The returned
    // reference must not be kept beyond that.
    Dataset& journal() { return m_program->data().ADOQuery1(); }

    // Hides the fixture's start() and drops the boxes shown during startup. The tests rely on this
    // when they expect a count of 1, or take the first box as the answer to their own click.
    void start() { ProgramFixture::start(BoxesOfTheStart::Cleared); }
    // Sets the texts from the program, which bypasses the filtering that typed keys go through.
    // That is how a refused amount such as "1.2.3" can reach the save at all. The date is left
    // alone and an omitted remark empties that field.
    void fill(const QString& dir, const QString& it, const QString& amt, const QString& mem,
              const QString& rem = {})
    {
        direction()->setEditText(dir);
        item()->setEditText(it);
        amount()->setText(amt);
        member()->setEditText(mem);
        remark()->setText(rem);
    }
    // Counts through a ledger opened from the folder, not through the journal the page shows. A
    // test can therefore tell a row that was really written from one that is merely displayed.
    int entries()
    {
        auto ledger = m_folder->openLedger();
        Statement count(*ledger, QStringLiteral("select count(*) from shouzhi"));
        count.step();
        return int(count.columnInt(0));
    }
    // Returns the text as the grid would display it, not the stored value: an amount of 0.00005
    // comes back as "5E-5". The column name is taken as UTF-8 because the fields have Chinese
    // names.
    QString cell(int row, const char* column)
    {
        return journal().displayText(row, journal().fieldIndex(QString::fromUtf8(column)));
    }
    // Sends a real double click to the viewport, where an item view receives its mouse events. The
    // row has to be visible for its rectangle to be hit. With an empty grid the index is invalid
    // and the click meets no row.
    void doubleClickRow(int row)
    {
        auto* grid = w<QTableView>("DBGrid1");
        grid->selectRow(row);
        const QRect rect = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Copies the drop-down entries in order, so a whole list can be compared at once, including
    // empty lines and surrounding blanks.
    QStringList items(QComboBox* box)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }

private slots:
    // Qt Test runs this before each test function and again for each data row. The program is not
    // started here, so that a test can still add entries to the folder first. The opening date of
    // 2013-01-01 matters to the balance line: entries dated earlier do not count.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_folder->setOpening(QStringLiteral("2013-01-01"), 100.0, QStringLiteral("备注"));
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }
    // Runs after failed tests too. The program goes first because it still works with the folder's
    // files and may show boxes; the recorder and the folder must outlive it.
    void cleanup()
    {
        m_program.reset();
        m_boxes.reset();
        m_folder.reset();
    }

    void addKeepsDateAndDirectionAndEmptiesTheRest()
    {
        start();
        date()->setDate(QDate(2013, 3, 1));
        fill(QStringLiteral("收"), QStringLiteral("工资"), QStringLiteral("20.5"), QStringLiteral("爸爸"),
             QStringLiteral("  三月  "));
        // The click returns after the save and the balance update are both done. The first
        // recorded box therefore belongs to the save and the last one to the balance line.
        w<QPushButton>("RzButton1")->click();
        QCOMPARE(m_boxes->boxes().first().text, QStringLiteral("保存成功！"));
        QCOMPARE(entries(), 1);
        QCOMPARE(journal().recordCount(), 1);
        QCOMPARE(cell(0, "日期"), QStringLiteral("2013-03-01"));
        // The remark was typed with two blanks on either side, so this shows that it is trimmed
        // before it is stored.
        QCOMPARE(cell(0, "备注"), QStringLiteral("三月"));
        QCOMPARE(cell(0, "是否必须"), QStringLiteral("是"));
        QCOMPARE(date()->date(), QDate(2013, 3, 1));
        QCOMPARE(direction()->currentText(), QStringLiteral("收"));
        QVERIFY(amount()->text().isEmpty());
        QVERIFY(remark()->text().isEmpty());
        QVERIFY(item()->currentText().isEmpty());
        QVERIFY(member()->currentText().isEmpty());
        // The drop-down lists are emptied as well, not just the edit texts. They are filled again
        // when the picker gets the focus.
        QCOMPARE(item()->count(), 0);
        QCOMPARE(member()->count(), 0);
        QVERIFY(date()->hasFocus());
        // No expense yet: the balance line stops after the opening date with its note.
        QCOMPARE(m_boxes->last().text,
                 QStringLiteral("注意：在初始金额日期后录入了1条收记录和1条支记录才能准确的进行统计！"));
        QCOMPARE(w<QLabel>("Label45")->text(), QStringLiteral("2013-01-01"));
    }

    void emptyRequiredValueWritesNothing_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("it");
        QTest::addColumn<QString>("amt");
        QTest::addColumn<QString>("mem");
        // Blanks and tabs count as empty. Each row leaves exactly one required field without a
        // value, so a failure points at the check for that field.
        QTest::newRow("direction of blanks") << " \t "
                                             << "餐饮"
                                             << "5"
                                             << "妈妈";
        QTest::newRow("no item") << "支"
                                 << ""
                                 << "5"
                                 << "妈妈";
        QTest::newRow("no amount") << "支"
                                   << "餐饮"
                                   << "  "
                                   << "妈妈";
        QTest::newRow("no member") << "支"
                                   << "餐饮"
                                   << "5"
                                   << "";
    }
    void emptyRequiredValueWritesNothing()
    {
        QFETCH(QString, dir);
        QFETCH(QString, it);
        QFETCH(QString, amt);
        QFETCH(QString, mem);
        start();
        fill(dir, it, amt, mem);
        w<QPushButton>("RzButton1")->click();
        // A count of one also shows that the balance was not worked out again: after a successful
        // save with these entries its notice would follow as a second box.
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, kEmpty);
        QCOMPARE(m_boxes->last().caption, QStringLiteral("栎川账簿"));
        QCOMPARE(entries(), 0);
        QVERIFY(date()->hasFocus());
    }

    // Texts that are not plain decimal numbers, or that carry more than 15 significant digits. The
    // limits meet the accepted rows of amountForms_data: 999999999999999 has 15 digits and passes,
    // 1000000000000000 has 16 and is refused.
    void refusedAmountFailsTheSave_data()
    {
        QTest::addColumn<QString>("amt");
        QTest::newRow("point alone") << ".";
        QTest::newRow("two points") << "1.2.3";
        QTest::newRow("unit") << "12元";
        QTest::newRow("negative") << "-5";
        QTest::newRow("exponent") << "1e308";
        // This is the form in which the grid shows 0.00005. It is accepted as output but not as
        // input, which is why loading a row has to write the amount without an exponent.
        QTest::newRow("general form of a small amount") << "5E-5";
        QTest::newRow("1E15 written out") << "1000000000000000";
        // About 1.7E308, which still fits a double. The refusal must therefore come from the rule
        // for amounts and not from an overflow during conversion.
        QTest::newRow("17 and 307 zeros") << QStringLiteral("17") + QString(307, QLatin1Char('0'));
        QTest::newRow("fifty digits") << QString(50, QLatin1Char('7'));
        QTest::newRow("16 significant digits") << "1234567890123.456";
    }
    void refusedAmountFailsTheSave()
    {
        QFETCH(QString, amt);
        start();
        fill(QStringLiteral("支"), QStringLiteral("餐饮"), amt, QStringLiteral("妈妈"), QStringLiteral("x"));
        w<QPushButton>("RzButton1")->click();
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("保存失败！"));
        QCOMPARE(entries(), 0);
        // After a refusal the form keeps what was entered and the save button stays usable, so the
        // user can correct the amount without typing the rest again.
        QCOMPARE(amount()->text(), amt);
        QCOMPARE(item()->currentText(), QStringLiteral("餐饮"));
        QVERIFY(w<QPushButton>("RzButton1")->isEnabled());
    }

    // The write is committed, then taking it into the journal fails: the entry
    // must never be reported as not saved (a retry would store it twice).
    void storedEntryIsNeverReportedAsFailed_data()
    {
        QTest::addColumn<bool>("modify");
        QTest::addColumn<bool>("rereadFails");
        QTest::newRow("save, journal read again") << false << false;
        QTest::newRow("save, reading fails too") << false << true;
        QTest::newRow("modify, journal read again") << true << false;
        QTest::newRow("modify, reading fails too") << true << true;
    }
    void storedEntryIsNeverReportedAsFailed()
    {
        QFETCH(bool, modify);
        QFETCH(bool, rereadFails);
        // One entry exists beforehand, so the two modes leave different counts: modifying keeps 1
        // row, saving makes 2.
        m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                           QStringLiteral("妈妈"));
        start();
        TDataModule2& data = m_program->data();
        // The hook runs once the row is in the file and throws in place of the normal update of
        // the journal. With rereadFails it also renames the table, so the fallback of reading the
        // whole journal again fails too.
        journal().setBeforeSnapshotUpdate([&data, rereadFails] {
            // Renamed away, the table fails every read of the journal in the engine.
            if (rereadFails)
                data.ledger().exec(QStringLiteral("ALTER TABLE shouzhi RENAME TO shouzhi_moved"));
            throw LedgerError(QStringLiteral("database is locked"));
        });
        // The double click switches the page to modify mode, which is what makes RzButton2 the
        // button to press below.
        if (modify)
            doubleClickRow(0);
        date()->setDate(QDate(2013, 2, 2));
        fill(QStringLiteral("支"), QStringLiteral("交通"), QStringLiteral("7.5"), QStringLiteral("爸爸"));
        w<QPushButton>(modify ? "RzButton2" : "RzButton1")->click();

        // The first box is the answer to the click. A notice from the balance line may follow it,
        // as there is no income entry here.
        const auto box = m_boxes->boxes().first();
        if (rereadFails) {
            QCOMPARE(box.icon, MessageBoxes::Icon::Critical);
            QCOMPARE(box.caption, QStringLiteral("栎川账簿"));
            QVERIFY2(box.text.startsWith(QStringLiteral("记录已写入账簿")), qPrintable(box.text));
            // The name has to be restored before the checks below, because entries() and the query
            // on the stored row both read from shouzhi.
            data.ledger().exec(QStringLiteral("ALTER TABLE shouzhi_moved RENAME TO shouzhi"));
        } else {
            QCOMPARE(box.text, modify ? QStringLiteral("修改成功！") : QStringLiteral("保存成功！"));
        }
        QCOMPARE(entries(), modify ? 1 : 2);
        auto ledger = m_folder->openLedger();
        // Comparing the amount with = is exact here, since 7.5 has a finite binary form. An amount
        // such as 0.1 could not be relied on in the same way.
        Statement stored(*ledger,
                         QStringLiteral("select count(*) from shouzhi where 金额=7.5 and 项目='交通'"));
        QVERIFY(stored.step());
        QCOMPARE(stored.columnInt(0), 1);

        // The journal shows the entry: at once, or after 查看全部 once the file reads again.
        if (rereadFails)
            w<QPushButton>("RzButton15")->click();
        QCOMPARE(journal().recordCount(), modify ? 1 : 2);
        // The journal lists the newest date first, so the entry of February 2nd stands above an
        // untouched one of February 1st. When modifying, it is the sole row.
        QCOMPARE(cell(0, "日期"), QStringLiteral("2013-02-02"));
        QCOMPARE(cell(0, "金额"), QStringLiteral("7.5"));
    }

    // Pairs of typed and displayed text. The amount is stored as a number, so "12." comes back as
    // "12" and ".5" as "0.5", while 15 significant digits survive unchanged.
    void amountForms_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("trailing point") << "12."
                                        << "12";
        QTest::newRow("leading point") << ".5"
                                       << "0.5";
        QTest::newRow("small, shown in the general form") << "0.00005"
                                                          << "5E-5";
        QTest::newRow("15 significant digits") << "1234567890123.45"
                                               << "1234567890123.45";
        QTest::newRow("largest") << "999999999999999"
                                 << "999999999999999";
    }
    void amountForms()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        start();
        fill(QStringLiteral("支"), QStringLiteral("餐饮"), typed, QStringLiteral("妈妈"));
        w<QPushButton>("RzButton1")->click();
        QCOMPARE(m_boxes->boxes().first().text, QStringLiteral("保存成功！"));
        QCOMPARE(cell(0, "金额"), shown);
    }

    void amountKeysAndEcho()
    {
        start();
        amount()->setFocus();
        // The keys go in one at a time, so each is judged against the text so far. 1, 2, point and
        // 5 build "12.5"; the second point, the minus and the letter are dropped.
        for (const char* key : {"1", "2", ".", "5", ".", "-", "a"})
            typeText(amount(), QString::fromLatin1(key));
        QCOMPARE(amount()->text(), QStringLiteral("12.5"));
        QCOMPARE(w<QLabel>("Label31")->text(), QStringLiteral("12.5"));
        // Label31 repeats the amount while the field is being edited. Leaving the field must empty
        // it again.
        remark()->setFocus();
        QVERIFY(w<QLabel>("Label31")->text().isEmpty());
        // With this attribute off, an input method cannot put composed text into the field and so
        // go around the filtering of keys.
        QVERIFY(!amount()->testAttribute(Qt::WA_InputMethodEnabled));
    }

    void amountPastesFollowTheRule()
    {
        start();
        amount()->setFocus();
        // The clipboard text is refused as a whole. Filtering it character by character would have
        // left "1308" in the field, a wrong amount that looks valid.
        QApplication::clipboard()->setText(QStringLiteral("1e308"));
        pressKey(amount(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(amount()->text().isEmpty());
        QApplication::clipboard()->setText(QStringLiteral("1570.55"));
        pressKey(amount(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(amount()->text(), QStringLiteral("1570.55"));
        QCOMPARE(w<QLabel>("Label31")->text(), QStringLiteral("1570.55"));
        // The context menu's paste, the command at the paste shortcut.
        QApplication::clipboard()->setText(QStringLiteral("-9"));
        // Qt hands the menu over to the caller, so the pointer has to own it.
        std::unique_ptr<QMenu> menu(amount()->createStandardContextMenu());
        // The visible name of the command depends on the language. The shortcut after the tab does
        // not depend on the translation of that name, so the action is found by the end of its
        // text.
        const QString keys = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
        QAction* paste = nullptr;
        for (QAction* action : menu->actions())
            if (action->text().endsWith(QLatin1Char('\t') + keys))
                paste = action;
        QVERIFY(paste);
        paste->trigger();
        // The refused paste leaves the earlier amount as it was, neither emptied nor extended.
        QCOMPARE(amount()->text(), QStringLiteral("1570.55"));
    }

    void loadedAmountMustPassTheRuleToBeWritten_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("small amount, loaded without exponent") << 5e-5 << "0.00005"
                                                               << "修改成功！"
                                                               << "5E-5";
        // A double holds 1E300, but written out it has 301 digits and breaks the rule for amounts.
        // Even a change to the remark alone is then refused, because modifying writes the amount
        // along with the other fields.
        QTest::newRow("amount another program wrote")
            << 1e300 << QStringLiteral("1") + QString(300, QLatin1Char('0')) << "修改失败！"
            << "1E300";
    }
    void loadedAmountMustPassTheRuleToBeWritten()
    {
        QFETCH(double, stored);
        QFETCH(QString, loaded);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // Before the opening date, so the balance line leaves it out.
        m_folder->addEntry(QStringLiteral("2012-05-01"), QStringLiteral("支"), QStringLiteral("餐饮"), stored,
                           QStringLiteral("妈妈"), QStringLiteral("早饭"));
        start();
        doubleClickRow(0);
        // The loaded text has no exponent: 5e-5 becomes "0.00005", which passes the rule when
        // written back, while the grid goes on showing "5E-5".
        QCOMPARE(amount()->text(), loaded);
        remark()->setText(QStringLiteral("午饭"));
        w<QPushButton>("RzButton2")->click();
        QCOMPARE(m_boxes->boxes().first().text, message);
        QCOMPARE(cell(0, "金额"), shown);
        // The remark tells whether the row was written: the new text after a success, the old one
        // after a failure.
        QCOMPARE(cell(0, "备注"),
                 message == QStringLiteral("修改成功！") ? QStringLiteral("午饭") : QStringLiteral("早饭"));
    }

    void balanceLineStaysReadable_data()
    {
        QTest::addColumn<QStringList>("figures"); // Label45, Label36, Label38, Label37, Label39
        // True where the labels must stand at the x positions listed in the test. With long
        // figures only the order, the room for the text and the page's edges are checked.
        QTest::addColumn<bool>("designedPlaces");
        QTest::newRow("small figures") << QStringList{"2013-01-06", "100", "50.5", "5", "145.5元"} << true;
        // The figures are passed to the page as finished texts, so they need not add up. These are
        // chosen for their width.
        QTest::newRow("eleven digits and two decimals")
            << QStringList{"2026-12-16", "12345678901.25", "98765432109.75", "12345678901.25",
                           "-12345678901.25元"}
            << false;
    }
    // Each value label is as wide as its text; the captions and values keep their
    // designed places while the figures fit and otherwise make room, within the
    // page of the window at its default size and within the page's designed 807
    // pixels.
    void balanceLineStaysReadable()
    {
        QFETCH(QStringList, figures);
        QFETCH(bool, designedPlaces);
        // The application font is shared by all tests in this process. The guard is set up before
        // setUpLook changes the font, and it also runs when a failed check returns early.
        const auto restoreFont = qScopeGuard([font = QApplication::font()] { QApplication::setFont(font); });
        App::setUpLook(*qApp); // the program's fonts
        start();
        QCOMPARE(m_program->form().size(), QSize(823, 565));
        auto* page = w<EntryPage>("TabSheet1");
        BalanceLine line;
        line.openingDate = figures[0];
        line.openingAmount = figures[1];
        line.income = figures[2];
        line.expense = figures[3];
        line.balance = figures[4];
        page->showBalance(line);
        QCOMPARE(page->findChild<QLabel*>("Label39")->text(), figures[4]);

        // Captions and values alternate from left to right, and designedX follows the same order.
        // Each value is designed to start 62 pixels after its caption, for example 21 and 83, or
        // 639 and 701.
        const QStringList order{"Label40", "Label45", "Label43", "Label36", "Label41",
                                "Label38", "Label42", "Label37", "Label44", "Label39"};
        const QList<int> designedX{21, 83, 163, 225, 315, 377, 477, 539, 639, 701};
        // The page's current width is read once, before the loop resizes anything. The first pass
        // therefore checks the default size and the second the designed 807 pixels.
        for (const int pageWidth : {page->width(), 807}) {
            // The part of the window outside the page keeps its width, so changing the form by the
            // difference gives the page exactly pageWidth.
            m_program->form().resize(m_program->form().width() - page->width() + pageWidth, 565);
            QCOMPARE(page->width(), pageWidth);
            QRect previous;
            for (qsizetype i = 0; i < order.size(); ++i) {
                auto* label = page->findChild<QLabel*>(order[i]);
                const QRect r = label->geometry();
                const QString what = QStringLiteral("%1 \"%2\" at %3, %4 wide in %5")
                                         .arg(order[i], label->text())
                                         .arg(r.x())
                                         .arg(r.width())
                                         .arg(pageWidth);
                QVERIFY2(r.width() >= label->fontMetrics().horizontalAdvance(label->text()),
                         qPrintable(what));
                QVERIFY2(r.height() >= label->fontMetrics().height(), qPrintable(what));
                // QRect::right() is the last pixel inside the rectangle, left + width - 1. A label
                // may therefore end at pageWidth - 1, and neighbours may touch but not overlap.
                QVERIFY2(r.left() >= 0 && r.right() < pageWidth, qPrintable(what));
                QVERIFY2(i == 0 || r.left() > previous.right(), qPrintable(what));
                // A label may grow in height with the font, but it has to stay centred on the same
                // line.
                QCOMPARE(r.center().y(), 136);
                if (designedPlaces)
                    QCOMPARE(r.x(), designedX[i]);
                previous = r;
            }
        }
    }

    // Unlike a save, which keeps date and direction for the next entry, cancelling empties the
    // direction and sets the date to today.
    void cancelEmptiesTheDirectionToo()
    {
        m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                           QStringLiteral("妈妈"));
        start();
        doubleClickRow(0);
        QVERIFY(w<QPushButton>("RzButton2")->isEnabled());
        w<QPushButton>("RzButton14")->click();
        QVERIFY(w<QPushButton>("RzButton1")->isEnabled());
        QVERIFY(!w<QPushButton>("RzButton2")->isEnabled());
        QVERIFY(!w<QPushButton>("RzButton14")->isEnabled());
        QVERIFY(direction()->currentText().isEmpty());
        QVERIFY(item()->currentText().isEmpty());
        QCOMPARE(date()->date(), QDate::currentDate());
        // Everything required except the direction is filled in again. The refusal at the end
        // shows that the page really has no direction, not just an empty display.
        item()->setEditText(QStringLiteral("餐饮"));
        amount()->setText(QStringLiteral("3"));
        member()->setEditText(QStringLiteral("妈妈"));
        w<QPushButton>("RzButton1")->click();
        QCOMPARE(m_boxes->last().text, kEmpty);
    }

    void doubleClickLoadsTheRowAndModifyWritesIt()
    {
        m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                           QStringLiteral("妈妈"), QStringLiteral("早饭"), QStringLiteral("否"));
        m_folder->addEntry(QStringLiteral("2013-02-03"), QStringLiteral("收"), QStringLiteral("工资"), 1000,
                           QStringLiteral("爸爸"));
        start();
        // Newest first: the entry of February 3rd is row 0 and the one to be loaded, of February
        // 1st, is row 1.
        QCOMPARE(cell(0, "日期"), QStringLiteral("2013-02-03"));
        doubleClickRow(1);
        QCOMPARE(date()->date(), QDate(2013, 2, 1));
        QCOMPARE(direction()->currentText(), QStringLiteral("支"));
        QCOMPARE(item()->currentText(), QStringLiteral("餐饮"));
        QCOMPARE(member()->currentText(), QStringLiteral("妈妈"));
        QCOMPARE(amount()->text(), QStringLiteral("5"));
        QCOMPARE(remark()->text(), QStringLiteral("早饭"));
        QCOMPARE(w<QComboBox>("ComboBox4")->currentText(), QStringLiteral("否"));
        // The echo follows editing by the user. An amount loaded from a row must not appear in it.
        QVERIFY(w<QLabel>("Label31")->text().isEmpty());
        QVERIFY(!w<QPushButton>("RzButton1")->isEnabled());

        // Selecting another row before saving must not redirect the write.
        w<QTableView>("DBGrid1")->selectRow(0);
        amount()->setText(QStringLiteral("7.25"));
        // The new date is later than that of the other entry, so after the write the modified
        // entry moves from row 1 to row 0. The checks below read it there.
        date()->setDate(QDate(2013, 2, 5));
        w<QPushButton>("RzButton2")->click();
        QCOMPARE(m_boxes->boxes().first().text, QStringLiteral("修改成功！"));
        QVERIFY(w<QPushButton>("RzButton1")->isEnabled());
        QCOMPARE(journal().currentRow(), 0);
        QCOMPARE(cell(0, "日期"), QStringLiteral("2013-02-05"));
        QCOMPARE(cell(0, "金额"), QStringLiteral("7.25"));
        QCOMPARE(cell(0, "是否必须"), QStringLiteral("否"));
        QCOMPARE(cell(1, "金额"), QStringLiteral("1000"));
        QCOMPARE(entries(), 2);
    }

    // The page must remember the key of the loaded entry. The query takes that entry out of the
    // journal, so a write aimed at the current row would change the bus fare instead.
    void modifyAfterAQueryWritesTheLoadedEntryOnly()
    {
        m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                           QStringLiteral("妈妈"));
        m_folder->addEntry(QStringLiteral("2013-02-02"), QStringLiteral("支"), QStringLiteral("交通--公交"),
                           2, QStringLiteral("爸爸"));
        start();
        doubleClickRow(1); // 餐饮
        journal().runQuery(QStringLiteral("select * from shouzhi where 项目 like :p order by 日期 desc"),
                           {{QStringLiteral("p"), QStringLiteral("%交通%")}});
        QCOMPARE(journal().recordCount(), 1);
        amount()->setText(QStringLiteral("9"));
        w<QPushButton>("RzButton2")->click();
        QCOMPARE(m_boxes->boxes().first().text, QStringLiteral("修改成功！"));
        // The journal shows everything again, and only the loaded entry changed.
        QCOMPARE(journal().recordCount(), 2);
        QCOMPARE(cell(0, "项目"), QStringLiteral("交通--公交"));
        QCOMPARE(cell(0, "金额"), QStringLiteral("2"));
        QCOMPARE(cell(1, "金额"), QStringLiteral("9"));
    }

    void modifyOfADeletedEntryFails()
    {
        m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                           QStringLiteral("妈妈"));
        start();
        doubleClickRow(0);
        // The answer has to be set before the click, because the question is asked and answered
        // while click() is still running.
        m_boxes->answer(Button::Yes);
        w<QPushButton>("RzButton3")->click();
        QCOMPARE(entries(), 0);
        // Drops the boxes of the deletion, so that the first box below belongs to the modify
        // button.
        m_boxes->clear();
        w<QPushButton>("RzButton2")->click();
        QCOMPARE(m_boxes->boxes().first().text, QStringLiteral("修改失败！"));
        QCOMPARE(entries(), 0);
        // A failed write ends modify mode but keeps the fields, so the contents of the deleted
        // entry could be saved as a new one. A missing value, in contrast, leaves the page in
        // modify mode.
        QVERIFY(w<QPushButton>("RzButton1")->isEnabled());
        QCOMPARE(amount()->text(), QStringLiteral("5"));
    }

    void modifyWithAnEmptyFieldStaysInModifyMode()
    {
        const qint64 key = m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"),
                                              QStringLiteral("餐饮"), 5, QStringLiteral("妈妈"));
        start();
        doubleClickRow(0);
        member()->setEditText(QString());
        w<QPushButton>("RzButton2")->click();
        QCOMPARE(m_boxes->last().text, kEmpty);
        QVERIFY(w<QPushButton>("RzButton2")->isEnabled());
        member()->setEditText(QStringLiteral("爸爸"));
        w<QPushButton>("RzButton2")->click();
        // Box 0 is the refusal for the empty member and box 1 the success. The last box would not
        // do, since the balance notice can come after it.
        QCOMPARE(m_boxes->boxes().at(1).text, QStringLiteral("修改成功！"));
        auto ledger = m_folder->openLedger();
        Statement row(*ledger, QStringLiteral("select 成员 from shouzhi where 编号=:k"));
        // Reading by the key that addEntry returned proves that the same row was changed, not
        // replaced by a new one.
        row.bind(QStringLiteral("k"), key);
        QVERIFY(row.step());
        QCOMPARE(row.columnText(0), QStringLiteral("爸爸"));
    }

    void modifyWithoutALoadedEntryWritesNothing()
    {
        start();
        doubleClickRow(0); // empty grid
        // The double click enters modify mode even though there was no row to load.
        QVERIFY(w<QPushButton>("RzButton2")->isEnabled());
        // All required fields are filled, so the failure comes from the missing entry and not from
        // the check for empty values. The button must not fall back to adding a row.
        fill(QStringLiteral("支"), QStringLiteral("餐饮"), QStringLiteral("5"), QStringLiteral("妈妈"));
        w<QPushButton>("RzButton2")->click();
        QCOMPARE(m_boxes->last().text, QStringLiteral("修改失败！"));
        QCOMPARE(entries(), 0);
    }

    void deleteAsksWithNoAsDefault()
    {
        m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                           QStringLiteral("妈妈"));
        m_folder->addEntry(QStringLiteral("2013-02-02"), QStringLiteral("收"), QStringLiteral("工资"), 50,
                           QStringLiteral("妈妈"));
        start();
        m_boxes->answer(Button::No);
        w<QPushButton>("RzButton3")->click();
        const auto question = m_boxes->last();
        QCOMPARE(question.caption, QStringLiteral("系统提示"));
        QCOMPARE(question.text, QStringLiteral("确定要删除该记录吗？删除后不可恢复！"));
        QCOMPARE(question.icon, MessageBoxes::Icon::Critical);
        QCOMPARE(question.defaultButton, Button::No);
        QCOMPARE(entries(), 2);

        m_boxes->clear();
        // Row 1 is the older entry, the expense of 5. Deleting it leaves the income of 50 alone in
        // the journal.
        w<QTableView>("DBGrid1")->selectRow(1);
        m_boxes->answer(Button::Yes);
        w<QPushButton>("RzButton3")->click();
        QCOMPARE(entries(), 1);
        QCOMPARE(journal().recordCount(), 1);
        QCOMPARE(cell(0, "项目"), QStringLiteral("工资"));
        // Income but no expense left: the note, and the expense label keeps its text.
        QCOMPARE(m_boxes->last().text,
                 QStringLiteral("注意：在初始金额日期后录入了1条收记录和1条支记录才能准确的进行统计！"));
        QCOMPARE(w<QLabel>("Label37")->text(), QStringLiteral("5"));
    }

    void deleteOnAnEmptyJournalReportsTheFailure()
    {
        start();
        m_boxes->answer(Button::Yes);
        w<QPushButton>("RzButton3")->click();
        // The first box is the question, answered with Yes, and the second reports that there was
        // nothing to delete.
        QCOMPARE(m_boxes->count(), 2);
        QCOMPARE(m_boxes->last().icon, MessageBoxes::Icon::Critical);
        QCOMPARE(m_boxes->last().caption, QStringLiteral("栎川账簿"));
    }

    // One day back or forward across the end of a month or year: March 1st leads to February 28th
    // in 2013 but to February 29th in 2012.
    void dayButtons_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QDate>("to");
        QTest::newRow("before March 1st") << QDate(2013, 3, 1) << true << QDate(2013, 2, 28);
        QTest::newRow("leap year") << QDate(2012, 3, 1) << true << QDate(2012, 2, 29);
        QTest::newRow("new year") << QDate(2012, 12, 31) << false << QDate(2013, 1, 1);
    }
    void dayButtons()
    {
        QFETCH(QDate, from);
        QFETCH(bool, back);
        QFETCH(QDate, to);
        start();
        date()->setDate(from);
        QLabel* label = w<QLabel>(back ? "Label34" : "Label35");
        // The day buttons are labels and have no click() of their own, so a mouse event is sent.
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(date()->date(), to);
    }

    void itemPickerFollowsTheDirection_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("income") << "收" << QStringList{"工资", "奖金"};
        QTest::newRow("expense with blanks") << " 支 " << QStringList{"餐饮", "交通--公交", "交通--打车"};
        // An unknown direction must give an empty list, even though Memo1 still holds the members
        // from the step before.
        QTest::newRow("other") << "借" << QStringList{};
    }
    void itemPickerFollowsTheDirection()
    {
        QFETCH(QString, dir);
        QFETCH(QStringList, expected);
        start();
        member()->setFocus(); // fills Memo1 with the member list first
        direction()->setEditText(dir);
        item()->setFocus();
        QCOMPARE(items(item()), expected);
        // The first item is chosen on entry. For an empty list value(0) returns an empty string
        // instead of failing, which matches the picker's empty text.
        QCOMPARE(item()->currentText(), expected.value(0));
    }

    void typingADirectionRefillsTheItems()
    {
        start();
        direction()->setFocus();
        // Selecting the old text lets the typed character replace it rather than be added to it.
        direction()->lineEdit()->selectAll();
        typeText(direction()->lineEdit(), QStringLiteral("收"));
        QCOMPARE(items(item()), (QStringList{"工资", "奖金"}));
        // Setting the text from the program is no change of the user's.
        direction()->setEditText(QStringLiteral("支"));
        // The list still belongs to the typed direction. It is the focus entering the item picker
        // that would bring it into line with the new text.
        QCOMPARE(items(item()), (QStringList{"工资", "奖金"}));
    }

    void enteringTheItemPickerReplacesALoadedItem()
    {
        m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"), QStringLiteral("交通--打车"),
                           5, QStringLiteral("妈妈"));
        start();
        doubleClickRow(0);
        QCOMPARE(item()->currentText(), QStringLiteral("交通--打车"));
        // Getting the focus refills the list for the direction and picks its first item. The item
        // loaded from the row is lost by this, even if the user just passes through the field.
        item()->setFocus();
        QCOMPARE(item()->currentText(), QStringLiteral("餐饮"));
    }

    void listFileRulesReachThePicker()
    {
        // Despite its extension the file holds lines of text. The length is given explicitly: 6
        // bytes for the first name with its blanks, 4 for two CR LF pairs, 4 for the second name
        // and 2 for the last line feeds.
        m_folder->writeListBytes(QStringLiteral("opt/cy.dll"),
                                 QByteArray(" \xb0\xd6\xb0\xd6 \r\n\r\n\xc2\xe8\xc2\xe8\n\n", 16));
        start();
        member()->setFocus();
        // Blanks and empty lines are kept, and both CR LF and LF end a line. The last line feed
        // closes the fourth, empty line and does not start a fifth.
        QCOMPARE(items(member()), (QStringList{" 爸爸 ", "", "妈妈", ""}));
        QCOMPARE(member()->currentText(), QStringLiteral(" 爸爸 "));
    }

    void missingListFileIsReportedAndThePickerStaysEmpty()
    {
        start();
        member()->setFocus();
        QFile::remove(m_folder->path() + QStringLiteral("/opt/cy.dll"));
        // The list is read when the picker gets the focus, so the focus has to leave first for the
        // second setFocus() to have an effect.
        remark()->setFocus();
        member()->setFocus();
        QCOMPARE(member()->count(), 0);
        QVERIFY(member()->currentText().isEmpty());
        QCOMPARE(m_boxes->last().icon, MessageBoxes::Icon::Critical);
        QVERIFY(m_boxes->last().text.contains(QStringLiteral("cy.dll")));
        // The failed read empties the picker, but Memo1 keeps the text of the last list that could
        // be read.
        QCOMPARE(w<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("爸爸\n妈妈"));
    }

    void viewAllRestoresTheWholeJournal()
    {
        m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 5,
                           QStringLiteral("妈妈"));
        m_folder->addEntry(QStringLiteral("2013-02-02"), QStringLiteral("收"), QStringLiteral("工资"), 50,
                           QStringLiteral("妈妈"));
        start();
        // Narrows the journal to the income entry without touching the file, so the button has
        // something to restore.
        journal().runQuery(QStringLiteral("select * from shouzhi where 方向='收'"));
        QCOMPARE(journal().recordCount(), 1);
        w<QPushButton>("RzButton15")->click();
        QCOMPARE(journal().recordCount(), 2);
        QCOMPARE(cell(0, "日期"), QStringLiteral("2013-02-02"));
    }
};

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestEntryPage)
#include "tst_entrypage.moc"
