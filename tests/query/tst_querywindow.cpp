/*
 * Drives the running program's window through its named widgets and actions and checks the result
 * in three places: the widgets, the journal dataset that the query and entry pages share, and the
 * ledger in the folder. Each test gets a new folder with the same four entries, written before the
 * program starts so that its first journal holds them. A test opens the query page first and fills
 * the filters afterwards, because opening the page resets the dates.
 */
#include "Dataset.h"
#include "Ledger.h"
#include "MessageBoxRecorder.h"
#include "RunningProgram.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

// The query page inside the real main window: its result is the journal the
// entry page shows and edits, until the next reload.
class TestQueryWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<RunningProgram> m_program;
    // Keys of the two 交通 entries, kept from init() so that a test can look up the stored row
    // wherever it stands in the grid.
    qint64 m_taxi = 0;
    qint64 m_bus = 0;

    template <class T> T* w(const char* name) { return m_program->find<T>(QLatin1String(name)); }
    void trigger(const char* action) { w<QAction>(action)->trigger(); }
    QString page(const char* stack) { return w<QStackedWidget>(stack)->currentWidget()->objectName(); }
    Dataset& journal() { return m_program->data().ADOQuery1(); }
    // Texts come in row order, so comparing a column checks the sort order as well as the
    // contents.
    QStringList column(const char* name)
    {
        QStringList texts;
        const int c = journal().fieldIndex(QString::fromUtf8(name));
        for (int row = 0; row < journal().recordCount(); ++row)
            texts << journal().displayText(row, c);
        return texts;
    }
    // 交通 entries of 2024, queried through the page as a user would.
    void queryTransport()
    {
        w<QDateEdit>("DateTimePicker2")->setDate(QDate(2024, 1, 1));
        w<QDateEdit>("DateTimePicker3")->setDate(QDate(2024, 12, 31));
        w<QComboBox>("ComboBox5")->setEditText(QStringLiteral("支"));
        // Part of an item is enough: 交通 finds both 交通--打车 and 交通--公交, while 餐饮 stays out.
        w<QComboBox>("ComboBox6")->setEditText(QStringLiteral("交通"));
        w<QPushButton>("RzButton6")->click();
    }
    void pickRow(int row)
    {
        auto* grid = w<QTableView>("DBGrid1");
        grid->selectRow(row);
        // Modify and delete act on the dataset's current row, so the grid's selection must have
        // reached it before a test goes on.
        QCOMPARE(journal().currentRow(), row);
    }
    // Reads the ledger and not the journal, so a change that only reached the shown rows does not
    // pass. A key without a row gives -1, which no entry here has as its amount.
    double storedAmount(qint64 key)
    {
        auto ledger = m_folder->openLedger();
        Statement amount(*ledger, QStringLiteral("select 金额 from shouzhi where 编号=?"));
        amount.bind(1, key);
        return amount.step() ? amount.columnDouble(0) : -1;
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_boxes = std::make_unique<MessageBoxRecorder>();
        m_folder->setOpening(QStringLiteral("2024-01-01"), 100.0, QStringLiteral("现金"));
        m_folder->addEntry(QStringLiteral("2024-03-02"), QStringLiteral("支"), QStringLiteral("餐饮"), 25,
                           QStringLiteral("妈妈"));
        m_taxi = m_folder->addEntry(QStringLiteral("2024-03-05"), QStringLiteral("支"),
                                    QStringLiteral("交通--打车"), 31.5, QStringLiteral("爸爸"));
        m_bus = m_folder->addEntry(QStringLiteral("2024-04-01"), QStringLiteral("支"),
                                   QStringLiteral("交通--公交"), 2, QStringLiteral("妈妈"));
        m_folder->addEntry(QStringLiteral("2024-04-10"), QStringLiteral("收"), QStringLiteral("工资"), 8000,
                           QStringLiteral("爸爸"));
        m_program = std::make_unique<RunningProgram>(*m_folder);
        QVERIFY(m_program->started());
    }
    void cleanup()
    {
        // The program was built on the folder, so it goes first and the folder last.
        m_program.reset();
        m_boxes.reset();
        m_folder.reset();
    }

    void queryMenuShowsTheResetPage()
    {
        trigger("N5");
        QCOMPARE(page("RzPageControl1"), QStringLiteral("TabSheet2"));
        const QDate today = QDate::currentDate();
        QCOMPARE(w<QDateEdit>("DateTimePicker2")->date(), QDate(today.year(), today.month(), 1));
        QCOMPARE(w<QDateEdit>("DateTimePicker3")->date(), today);
        QVERIFY(w<QLabel>("Label12")->text().isEmpty());
        QVERIFY(w<QDateEdit>("DateTimePicker2")->hasFocus());
        // Nothing is queried by showing the page: the whole journal stays.
        QCOMPARE(journal().recordCount(), 4);
    }

    void resultStaysAcrossThePagesUntilAReload()
    {
        trigger("N5");
        queryTransport();
        // 31.5 + 2 = 33.5; the 25 for 餐饮 is not counted.
        QCOMPARE(w<QLabel>("Label12")->text(), QStringLiteral("累计：33.5元"));
        QCOMPARE(column("项目"), (QStringList{"交通--打车", "交通--公交"}));
        // A result runs oldest first, so row 1 is its newest entry; the full reload below gives
        // the opposite order.
        QCOMPARE(journal().currentRow(), 1);
        QCOMPARE(m_boxes->count(), 0);

        trigger("N4");
        QCOMPARE(page("RzPageControl1"), QStringLiteral("TabSheet1"));
        QCOMPARE(journal().recordCount(), 2);

        // Back on the query page: dates and total reset, result and filter texts kept.
        trigger("N5");
        QCOMPARE(journal().recordCount(), 2);
        QVERIFY(w<QLabel>("Label12")->text().isEmpty());
        QCOMPARE(w<QDateEdit>("DateTimePicker3")->date(), QDate::currentDate());
        QCOMPARE(w<QComboBox>("ComboBox6")->currentText(), QStringLiteral("交通"));

        // "查看全部" on the entry page reloads the whole journal, newest first.
        trigger("N4");
        w<QPushButton>("RzButton15")->click();
        QCOMPARE(column("日期"), (QStringList{"2024-04-10", "2024-04-01", "2024-03-05", "2024-03-02"}));
    }

    void modifyWritesTheEntryPickedFromAResult()
    {
        trigger("N5");
        queryTransport();
        // Row 0 is the older entry of the result, the taxi ride of 31.5.
        pickRow(0);
        auto* grid = w<QTableView>("DBGrid1");
        // An item view takes mouse events on its viewport, and visualRect() gives viewport
        // coordinates.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                           grid->visualRect(grid->model()->index(0, 1)).center());
        QCOMPARE(page("RzPageControl1"), QStringLiteral("TabSheet1"));
        auto* amount = w<QLineEdit>("Edit1");
        QCOMPARE(amount->text(), QStringLiteral("31.5"));
        amount->setText(QStringLiteral("35"));
        w<QPushButton>("RzButton2")->click();
        QCOMPARE(m_boxes->last().text, QStringLiteral("修改成功！"));
        QCOMPARE(storedAmount(m_taxi), 35.0);
        QCOMPARE(storedAmount(m_bus), 2.0);
        // Saving reloads the whole journal, so the two rows of the result become four again.
        QCOMPARE(journal().recordCount(), 4);
    }

    void deleteRemovesTheEntryPickedFromAResult()
    {
        trigger("N5");
        queryTransport();
        pickRow(1);
        trigger("N4");
        // The answer is set before the click, as the question comes up while click() is still
        // running.
        m_boxes->answer(MessageBoxes::Button::Yes);
        w<QPushButton>("RzButton3")->click();
        // -1 means that the row is gone; the other amount shows that only the picked entry was
        // deleted.
        QCOMPARE(storedAmount(m_bus), -1.0);
        QCOMPARE(storedAmount(m_taxi), 31.5);
        // The row leaves the result without a reload.
        QCOMPARE(column("项目"), QStringList{"交通--打车"});
    }
};

QTEST_MAIN(TestQueryWindow)
#include "tst_querywindow.moc"
