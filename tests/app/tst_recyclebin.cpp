/*
 * Drives the program's own widgets to follow a deleted entry from the journal into the bin and
 * back, or out for good. Each test gets a new folder with an opening balance and four entries, and
 * the folder's ledger is closed before the program starts on it. The bin window is modal, so its
 * checks are handed over as a callback before the action that opens it, and the answer to a
 * question is set before the click that raises it. Some tests also write or read the table
 * huishouzhan directly, for ages and contents that clicking alone cannot produce or prove.
 */
#include "Dataset.h"
#include "Ledger.h"
#include "MessageBoxRecorder.h"
#include "Modal.h"
#include "ProgramFixture.h"
#include "TDataModule2.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using Button = MessageBoxes::Button;

// The window "回收站" on the running program: what the entry page deletes is
// listed there, comes back into the journal and the balance line, or is
// emptied away after the user's yes.
class TestRecycleBin : public QObject, protected ProgramFixture
{
    Q_OBJECT

    QStringList labels()
    {
        // Listed in the order of the sum rather than of the label numbers: opening balance,
        // income, expense, balance. 100, 50, 3 and 147元 therefore read as 100 + 50 - 3 = 147.
        QStringList texts;
        for (const char* name : {"Label36", "Label38", "Label37", "Label39"})
            texts << w<QLabel>(name)->text();
        return texts;
    }
    QStringList remarks()
    {
        // Read from the dataset behind the page, so the order of this list is also the order of
        // the rows deleteRow() counts.
        const Dataset& journal = m_program->data().ADOQuery1();
        QStringList texts;
        for (int row = 0; row < journal.recordCount(); ++row)
            texts << journal.displayText(row, journal.fieldIndex(QStringLiteral("备注")));
        return texts;
    }
    // Deletes the entry shown at that row of the entry page's grid, answering yes.
    void deleteRow(int row)
    {
        w<QTableView>("DBGrid1")->selectRow(row);
        // The click below returns only after the question has been dealt with, so the answer has
        // to be in place before it.
        m_boxes->answer(Button::Yes);
        w<QPushButton>("RzButton3")->click();
    }
    // The bin window's rows, each cell of a row joined by "|".
    static QStringList rowsOf(QTableView* grid)
    {
        QStringList rows;
        const QAbstractItemModel* model = grid->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            // Joins the texts of the cells as the model gives them, so a changed number format or
            // column order shows up in the comparisons too.
            for (int column = 0; column < model->columnCount(); ++column)
                cells << model->index(row, column).data().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    // Opens "回收站..." and runs the steps in the window before it closes.
    void inBin(const std::function<void(QWidget*, QTableView*)>& steps)
    {
        // A failed check inside the callback only leaves the callback. This flag lets the outer
        // function notice that the window never came or was not the expected one.
        bool ran = false;
        whenModal([&](QWidget* modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("FormRecycleBin"));
            QCOMPARE(modal->windowTitle(), QStringLiteral("回收站"));
            auto* grid = modal->findChild<QTableView*>(QStringLiteral("gridBin"));
            QVERIFY(grid);
            ran = true;
            // A check that fails within the steps returns from the steps alone, so the close
            // button is still pressed and the modal window does not hold up the run.
            steps(modal, grid);
            modal->findChild<QPushButton*>(QStringLiteral("buttonClose"))->click();
        });
        trigger("N21");
        QVERIFY(ran);
    }
    static void click(QWidget* modal, const char* name)
    {
        modal->findChild<QPushButton*>(QLatin1String(name))->click();
    }

private slots:
    // Runs before each test and each data row, so deletions and purges of one do not reach the
    // next. The entries have different dates, which fixes the journal's order, latest first: 红包,
    // 公交, 三月, 早点.
    void init()
    {
        makeFolder();
        m_folder->setOpening(QStringLiteral("2024-01-01"), 100.0, QStringLiteral("现金"));
        m_folder->addEntry(QStringLiteral("2024-03-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 12.5,
                           QStringLiteral("妈妈"), QStringLiteral("早点"));
        m_folder->addEntry(QStringLiteral("2024-03-02"), QStringLiteral("收"), QStringLiteral("工资"), 800,
                           QStringLiteral("爸爸"), QStringLiteral("三月"));
        m_folder->addEntry(QStringLiteral("2024-03-03"), QStringLiteral("支"), QStringLiteral("交通"), 3,
                           QStringLiteral("爸爸"), QStringLiteral("公交"));
        m_folder->addEntry(QStringLiteral("2024-03-04"), QStringLiteral("收"), QStringLiteral("红包"), 50,
                           QStringLiteral("妈妈"), QStringLiteral("红包"));
        m_folder->closeLedger();
    }
    void cleanup() { closeAll(); }

    void deletedEntriesAreListedAndRestored()
    {
        start(BoxesOfTheStart::Cleared);
        QCOMPARE(remarks(), (QStringList{"红包", "公交", "三月", "早点"}));
        // Row 2 is 三月. Once it is gone 早点 moves up into row 2, so the same index deletes both, 三月
        // first and 早点 last.
        deleteRow(2);
        deleteRow(2);
        QCOMPARE(remarks(), (QStringList{"红包", "公交"}));
        QCOMPARE(labels(), (QStringList{"100", "50", "3", "147元"}));
        // Drops the boxes of the two deletions, so the counts below start from zero.
        m_boxes->clear();

        inBin([this](QWidget* modal, QTableView* grid) {
            QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("删除时间"));
            QStringList rows = rowsOf(grid);
            QCOMPARE(rows.size(), 2);
            for (QString& row : rows) {
                // The time of deletion is not known to the test, so only its form is checked. It
                // is then cut off, and the rest of the row can be compared exactly.
                QVERIFY(QDateTime::fromString(row.section(QLatin1Char('|'), 0, 0),
                                              QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                            .isValid());
                row = row.section(QLatin1Char('|'), 1);
            }
            // The latest deleted first.
            QCOMPARE(rows,
                     (QStringList{"2024-03-01|支|餐饮|12.5|妈妈|早点", "2024-03-02|收|工资|800|爸爸|三月"}));

            // Nothing selected: said so, nothing restored.
            grid->clearSelection();
            click(modal, "buttonRestore");
            QCOMPARE(m_boxes->count(), 1);
            QCOMPARE(m_boxes->last().text, QStringLiteral("请先选中要恢复的记录。"));
            QCOMPARE(grid->model()->rowCount(), 2);

            // Row 1 is 三月, the entry deleted first; 早点 stays behind in the bin.
            grid->selectRow(1);
            click(modal, "buttonRestore");
            QCOMPARE(rowsOf(grid).size(), 1);
            QVERIFY(rowsOf(grid).first().endsWith(QStringLiteral("|早点")));
        });
        // The journal and the balance line are read again once the window is closed.
        QCOMPARE(remarks(), (QStringList{"红包", "公交", "三月"}));
        // The restored 800 counts as income again: 50 + 800 = 850, and 100 + 850 - 3 = 947.
        QCOMPARE(labels(), (QStringList{"100", "850", "3", "947元"}));
        // Still the one box about the missing selection: restoring itself asks and reports
        // nothing.
        QCOMPARE(m_boxes->count(), 1);
    }

    void emptyingAsksFirst()
    {
        start(BoxesOfTheStart::Cleared);
        deleteRow(0);
        m_boxes->clear();
        inBin([this](QWidget* modal, QTableView* grid) {
            m_boxes->answer(Button::No);
            click(modal, "buttonEmptyBin");
            // Copied before the next click, which brings up another request. No is the default
            // button, so a stray Enter does not empty the bin.
            const MessageBoxes::Request asked = m_boxes->last();
            QCOMPARE(asked.text, QStringLiteral("清空回收站后，其中的记录将无法恢复。确定清空吗？"));
            QCOMPARE(asked.icon, MessageBoxes::Icon::Question);
            QCOMPARE(asked.buttons, (QList<Button>{Button::Yes, Button::No}));
            QCOMPARE(asked.defaultButton, Button::No);
            QCOMPARE(grid->model()->rowCount(), 1);

            m_boxes->answer(Button::Yes);
            click(modal, "buttonEmptyBin");
            QCOMPARE(grid->model()->rowCount(), 0);
        });
        // Looks into the stored table through a separate ledger object, since an empty grid alone
        // would not prove that the rows are gone from the file.
        auto ledger = m_folder->openLedger();
        Statement count(*ledger, QStringLiteral("select count(*) from huishouzhan"));
        QVERIFY(count.step());
        QCOMPARE(count.columnInt(0), qint64(0));
        QCOMPARE(remarks(), (QStringList{"公交", "三月", "早点"}));
    }

    // Each limit is tested one day to either side: 9 and 11 days around a limit of 10, 89 and 91
    // around 90. The time the test itself takes cannot move a row across it.
    void startUpForgetsWhatIsBinnedTooLong_data()
    {
        QTest::addColumn<QByteArray>("settings"); // appended to zhangbu.ini
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("keepDays given") << QByteArray("[bin]\nkeepDays=10\n") << QStringList{"九天前"};
        QTest::newRow("90 days when not given")
            << QByteArray() << QStringList{"九天前", "十一天前", "八十九天前"};
    }
    void startUpForgetsWhatIsBinnedTooLong()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, kept);
        QFile ini(m_folder->path() + QStringLiteral("/zhangbu.ini"));
        QVERIFY(ini.open(QIODevice::Append));
        // The leading line break puts the section header on a line of its own, whatever the file
        // ends with.
        ini.write("\n" + settings);
        ini.close();
        const QDateTime now = QDateTime::currentDateTime();
        for (const auto& [days, remark] : {std::pair{9, "九天前"}, std::pair{11, "十一天前"},
                                           std::pair{89, "八十九天前"}, std::pair{91, "九十一天前"}}) {
            // Rows are written straight into the bin because the program would stamp a deletion
            // with the present time. Adding 100 to the age gives them the distinct numbers 109,
            // 111, 189 and 191.
            m_folder->exec(
                QStringLiteral("insert into huishouzhan (编号, 日期, 方向, 项目, 金额, 成员, 是否必须, "
                               "备注, 删除时间) values (%1, '2024-02-01', '支', '餐饮', 1, '妈妈', '是', "
                               "'%2', '%3')")
                    .arg(100 + days)
                    .arg(QString::fromUtf8(remark),
                         now.addDays(-days).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        }
        m_folder->closeLedger();
        start(BoxesOfTheStart::Cleared);
        inBin([&kept](QWidget*, QTableView* grid) {
            QStringList remarks;
            // The remark is the last column, so section -1 picks it. The expected lists run from
            // the youngest deletion to the oldest, the order of the window.
            for (const QString& row : rowsOf(grid))
                remarks << row.section(QLatin1Char('|'), -1);
            QCOMPARE(remarks, kept);
        });
    }

    // A bin another tool left without its time column cannot be purged: the
    // program starts all the same.
    void aFailedPurgeDoesNotStopTheStart()
    {
        m_folder->exec(QStringLiteral("drop table huishouzhan; create table huishouzhan (编号 INTEGER)"));
        m_folder->closeLedger();
        // Boxes raised during the start are kept here, so the count of 0 shows that the failed
        // purge is not reported to the user either.
        start(BoxesOfTheStart::Kept);
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(remarks().size(), 4);
    }
};

QTEST_MAIN(TestRecycleBin)
#include "tst_recyclebin.moc"
