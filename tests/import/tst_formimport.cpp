/*
 * Drives the bill import window through its real controls and compares what it shows, says and
 * writes with fixed expectations. Before a test, a temporary program folder with a ledger and a
 * rules file is set up, the data module opens that ledger, and a recorder takes the message boxes;
 * the test then creates the window on top of these and opens a bill, often picks columns or items,
 * and presses the import button. Results are read back from the preview model, the labels, the
 * recorded boxes and, with a direct query, the journal table. Steps that could block on a FIFO or
 * read without end run under a watchdog thread. The helpers at the top invent bills, ZIP entries
 * and special files.
 */
#include "BoundedRun.h"
#include "FormImport.h"
#include "ImportPreviewModel.h"
#include "ImportRules.h"
#include "JournalWriter.h"
#include "Ledger.h"
#include "ListFiles.h"
#include "MessageBoxRecorder.h"
#include "Modal.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"
#include "TestEnvironment.h"
#include "XlsxFixtures.h"
#include "ZipFixtures.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using MessageBoxes::Icon;

namespace {

// ZB_BILLS_DIR has to reach the compiler as a string literal, since QStringLiteral pastes its
// prefix onto it. The sample bills are read where they lie, so tests open them but write their own
// files into the temporary folder.
QString billPath(const QString& name)
{
    return QDir(QStringLiteral(ZB_BILLS_DIR)).filePath(name);
}

// Bounds a step of this process that might hang or eat memory. After the time
// it opens the FIFOs for writing, which lets a reader waiting in open() go on,
// and notes that it had to; past the memory bound it ends the test program.
class Watchdog final
{
public:
    // Starts the thread at once, so the object must be created just before the step it guards. An
    // empty list of FIFOs leaves the time bound without effect; the memory bound holds either way.
    explicit Watchdog(const QStringList& fifos, int seconds = 10, qint64 memoryBytes = qint64(1) << 30)
    {
        // The bound is on growth, not on the total: with the default of 1 << 30 bytes, a process
        // that already holds 200 MiB may reach 1224 MiB before it is ended.
        const qint64 limit = BoundedRun::residentBytes() + memoryBytes;
        // The list, the time and the limit are copied into the thread, while the two flags are
        // reached through this. The object therefore has to outlive the thread, which the join in
        // the destructor ensures.
        m_thread = std::thread([this, fifos, seconds, limit] {
            const auto start = std::chrono::steady_clock::now();
            while (!m_stop) {
                if (BoundedRun::residentBytes() > limit) {
                    std::fputs("Watchdog: the step under test took more than its memory bound\n", stderr);
                    // Reading something endless such as /dev/zero cannot be released from outside
                    // the way a waiting FIFO reader can, so the whole process is ended before the
                    // machine runs short of memory.
                    std::abort();
                }
                // Once the time is over this branch runs again on each turn of the loop until the
                // destructor stops it, so a reader that opens the FIFO late, or opens it a second
                // time, is let go as well.
                if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) {
                    for (const QString& fifo : fifos) {
                        // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody
                        // has it open for reading. A valid descriptor thus proves that a reader
                        // was there, and only then is the flag set; without O_NONBLOCK this thread
                        // would itself hang and the join would never return.
                        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                        if (fd >= 0) {
                            ::close(fd);
                            m_fired = true;
                        }
                    }
                }
                // Sets how fine the watch is: memory is looked at about every 20 ms, and the
                // destructor may have to wait about that long for the loop to see the stop flag.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~Watchdog()
    {
        // The flag has to be set before the join, because the loop has no other normal way out.
        // Destroying a std::thread that is still joinable would end the program.
        m_stop = true;
        m_thread.join();
    }
    // The thread holds a pointer to this one object, so a copy would have flags that no thread
    // looks at.
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Ask this while the watchdog is still in scope, right after the guarded step. True means that
    // the step was found holding a FIFO open for reading after the time was up, so it would have
    // waited for a writer.
    bool fired() const { return m_fired; }

private:
    // Both flags are shared between the test's thread and the watching one without a lock, hence
    // atomic. They are initialised before the constructor's body starts the thread.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

// Makes path a special file of this kind: "fifo" (also returned as the FIFO to
// release), "zero link" (a link to /dev/zero), "folder"; "huge" is a sparse
// regular file over the size a bill may have.
QString makeSpecial(const QString& path, const QString& kind)
{
    // Clears the way first, as mkfifo and QFile::link both fail on a name that is taken; the rules
    // file saved by init() is such a case. QFile::remove does not delete a folder.
    QFile::remove(path);
    if (kind == QLatin1String("fifo")) {
        // A failure here ends the program with qFatal rather than a failed check, because a
        // QVERIFY can't return from a function that has a value to give back.
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            qFatal("mkfifo failed");
        return path;
    }
    if (kind == QLatin1String("zero link"))
        QFile::link(QStringLiteral("/dev/zero"), path);
    else if (kind == QLatin1String("folder"))
        QDir().mkpath(path);
    else if (kind == QLatin1String("huge")) {
        // Resizing to CsvTable::kMaxBytes + 1 makes the file one byte too long, the smallest size
        // past the limit, without writing its contents.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(CsvTable::kMaxBytes + 1))
            qFatal("cannot make a sparse file");
    }
    // An empty string tells the caller that there is no FIFO to release; callers turn it into an
    // empty list for the Watchdog.
    return {};
}

// An Alipay bill of this many rows, each its own transaction, as UTF-8.
QByteArray largeAlipayBill(int rows)
{
    QByteArray bytes =
        "导出信息：\n交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,"
        "商家订单号,备注,\n";
    // A rough guess at 140 bytes a row, which only saves reallocations while the text grows; a
    // wrong guess would change no result.
    bytes.reserve(rows * 140);
    // The remainders keep the dates valid, as no day goes past 28, while the number made from i
    // stays unique. Row 0 becomes 2024-01-01 with 1.50 and 20240000000000; row 100 becomes
    // 2024-05-17 with 11.50 and 20240000000100.
    for (int i = 0; i < rows; ++i)
        bytes += QStringLiteral(
                     "2024-%1-%2 12:00:00,餐饮美食,楼下面馆,,牛肉面,支出,%3.50,余额宝,交易成功,2024%4,,,\n")
                     .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                     .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                     .arg(i % 90 + 1)
                     .arg(i, 10, 10, QLatin1Char('0'))
                     .toUtf8();
    return bytes;
}

// A CSV of no bill's layout, of this many rows, as UTF-8.
QByteArray largeCsv(int rows)
{
    // The header uses titles that differ from those of the Alipay bill above, so the window can't
    // place the columns itself and the test has to pick them.
    QByteArray bytes = "时间,收/支,款项,说明\n";
    bytes.reserve(rows * 40);
    // The text in the last column ends in the row's index, which lets a test tell rows apart: the
    // second row, i = 1, reads 早餐1.
    for (int i = 0; i < rows; ++i)
        bytes += QStringLiteral("2024-%1-%2,支,%3.50,早餐%4\n")
                     .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                     .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                     .arg(i % 90 + 1)
                     .arg(i)
                     .toUtf8();
    return bytes;
}

// Picks an entry as the user does, so the window's "activated" handler runs.
// An invented Alipay bill of today's layout, in GBK as Alipay writes it; the
// company line names one of the two companies that have sent it.
QByteArray alipayGbkBill(const QString& company)
{
    // The marker %1 stands twice in the text, and a single arg() call replaces both. A literal
    // percent sign followed by a digit must not be added here, as arg() would take it for another
    // marker.
    const QString text =
        QStringLiteral(
            "------------------------------------------------------------------------------------\n"
            "导出信息：\n姓名：栎川小住\n支付宝账户：lichuan@example.invalid\n"
            "起始时间：[2026-01-01 00:00:00]    终止时间：[2026-03-31 23:59:59]\n"
            "导出交易类型：[全部]\n导出时间：[2026-04-01 10:00:00]\n共2笔记录\n"
            "收入：1笔 100.00元\n支出：1笔 25.50元\n不计收支：0笔 0.00元\n\n"
            "特别提示：\n1.本回单内容可表明%1受理了你的交易申请。\n"
            "2.本回单内容仅供个人对账使用。\n"
            "------------------------%1  电子客户回单------------------------\n"
            "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,"
            "商家订单号,备注,\n"
            "2026-03-05 12:00:00,餐饮美食,栎川面馆,,牛肉面,支出,25.50,余额,交易成功,"
            "2026030522001400009001\t,T0001\t,,\n"
            "2026-03-06 09:00:00,转账红包,小栎,,转账收款,收入,100.00,余额,交易成功,"
            "2026030622001400009002\t,,,\n")
            .arg(company);
    // GB18030 extends GBK, so characters that GBK has come out as the same bytes and the result
    // can stand for a GBK file.
    QStringEncoder gbk("GB18030");
    return gbk.encode(text);
}

// Fills in an entry for ZipFixtures::zip(). By default the entry is neither encrypted nor given a
// password, so plain entries need just a name and their bytes.
ZipFixtures::Entry zipEntry(const QString& name, const QByteArray& bytes,
                            ZipFixtures::Encryption encryption = ZipFixtures::Encryption::None,
                            const QByteArray& password = {})
{
    ZipFixtures::Entry entry;
    entry.name = name;
    entry.bytes = bytes;
    entry.encryption = encryption;
    entry.password = password;
    return entry;
}

// Ends the program if the file can't be opened, so that a missing fixture is not mistaken for an
// empty bill further on.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// Chooses an entry by its text as a user would. The signal is emitted by hand because QComboBox
// sends activated() for a user's choice but not for setCurrentIndex(), so handlers tied to it
// would otherwise not run. An unknown text fails the check and returns from this helper only; the
// calling test goes on.
void pick(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

} // namespace

class TestFormImport : public QObject
{
    Q_OBJECT

private:
    // The members are declared in the order in which they are needed: the folder holds the ledger
    // that the data module opens, and the window works on the data module. cleanup() releases them
    // the other way round.
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<TDataModule2> m_data;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<FormImport> m_form;

    // Finds a control by object name and type, which makes those names part of what the tests rely
    // on. A missing control ends the program, since callers use the pointer without checking it.
    template <class T> T* w(const char* name)
    {
        auto* found = m_form->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    // Fetched from the view on each call rather than kept, so the helpers still read the right
    // model if the window is recreated or gives its view another one.
    QAbstractItemModel* model() { return w<QTableView>("gridPreview")->model(); }
    QString rulesPath() const { return ListFiles::listPath(m_folder->path(), ImportRules::kFile); }

    // Must run after the rules and lists a test needs are in place, because the window gets the
    // folder when it is constructed. To open a second window, reset m_form first: the assignment
    // builds the new window before it destroys the old one, so both would exist for a while.
    void openForm()
    {
        m_form = std::make_unique<FormImport>(*m_data, m_folder->path());
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    // Reads one column from top to bottom as the text the model gives for display, so that a whole
    // column can be compared with one list and a failure shows where they differ.
    QStringList column(int column)
    {
        QStringList texts;
        for (int row = 0; row < model()->rowCount(); ++row)
            texts << model()->index(row, column).data().toString();
        return texts;
    }
    QList<int> checkedRows()
    {
        QList<int> rows;
        // A row for which the model gives no check state yields an invalid QVariant, which toInt()
        // turns into 0, the value of Qt::Unchecked; such rows are simply left out.
        for (int row = 0; row < model()->rowCount(); ++row)
            if (model()->index(row, ImportPreviewModel::Import).data(Qt::CheckStateRole).toInt() ==
                Qt::Checked)
                rows << row;
        return rows;
    }
    // Space on a row's check box, as the keyboard toggles it.
    void toggle(int row)
    {
        auto* grid = w<QTableView>("gridPreview");
        // The key acts on the grid's current cell, so that has to be the check box cell before
        // Space is sent. This way the view's own key handling is tested too, not just the model's
        // setData().
        grid->setFocus();
        grid->setCurrentIndex(model()->index(row, ImportPreviewModel::Import));
        QTest::keyClick(grid, Qt::Key_Space);
    }
    QString totals() { return w<QLabel>("labelTotals")->text(); }
    // Writes into the temporary folder, which goes away with the test, and returns the full path.
    // The QFile closes as the function returns, so the data has left its buffer before the window
    // reads the file.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString file = QDir(m_folder->path()).filePath(name);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file));
        return file;
    }
    void import() { w<QPushButton>("buttonImport")->click(); }

    // Queries the table itself instead of asking the window, so it shows what was really stored.
    // The order by 编号 makes the list comparable, and the amounts appear as SQLite prints them:
    // 25.50 in a bill becomes 25.5 and 5000 becomes 5000.0.
    QStringList journal()
    {
        Statement rows(
            m_data->ledger(),
            QStringLiteral("select 日期, 方向, 项目, 金额, 成员, 是否必须, 备注 from shouzhi order by 编号"));
        QStringList lines;
        while (rows.step()) {
            QStringList cells;
            for (int c = 0; c < 7; ++c)
                cells << rows.columnText(c);
            lines << cells.join(QLatin1Char('|'));
        }
        return lines;
    }

private slots:
    // Fixes the resolution that Qt assumes at 96 dpi, so that sizes such as the expected 900 by
    // 600 don't depend on the display the tests run on.
    void initTestCase() { QApplication::setAttribute(Qt::AA_Use96Dpi, true); }

    // Runs before each test and data row, so that none sees what another has written. It does not
    // open the window, because many tests first have to put other files in place.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        ImportRules rules;
        // The tests count on these rules: a text with 面馆 becomes 餐饮, one with 地铁 becomes 交通--公交,
        // and for income 转账 becomes 奖金. Changing one shifts the items, the checked rows and the
        // totals expected further down.
        rules.setRules(QStringLiteral("支"), {{QStringLiteral("面馆"), QStringLiteral("餐饮")},
                                              {QStringLiteral("地铁"), QStringLiteral("交通--公交")},
                                              {QStringLiteral("早餐"), QStringLiteral("餐饮")}});
        rules.setRules(QStringLiteral("收"), {{QStringLiteral("转账"), QStringLiteral("奖金")}});
        rules.save(rulesPath());
        // The folder gives up its own connection to the ledger before the data module opens the
        // same file on the next line.
        m_folder->closeLedger();
        m_data = std::make_unique<TDataModule2>(m_folder->ledgerPath(), m_folder->key());
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }

    void cleanup()
    {
        // The window goes first because it was built on a reference to the data module, and the
        // folder goes last because the ledger in it is open until the data module is gone.
        m_form.reset();
        m_boxes.reset();
        m_data.reset();
        m_folder.reset();
    }

    // Checks the window before a bill is opened: the column mapping is hidden, the first member is
    // chosen and the totals are zero. Pressing import at this point has to end in a message
    // instead of an empty import.
    void windowShowsItsControls()
    {
        openForm();
        QCOMPARE(m_form->objectName(), QStringLiteral("FormImport"));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("导入账单"));
        QVERIFY(m_form->isModal());
        QCOMPARE(m_form->size(), QSize(900, 600));
        QVERIFY(!w<QGroupBox>("groupMapping")->isVisible());
        auto* member = w<QComboBox>("comboMember");
        QVERIFY(!member->isEditable());
        QCOMPARE(member->count(), 2);
        QCOMPARE(member->currentText(), QStringLiteral("爸爸"));
        QStringList titles;
        for (int c = 0; c < model()->columnCount(); ++c)
            titles << model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, QStringList({"导入", "日期", "方向", "项目", "金额", "成员", "备注", "状态"}));
        QCOMPARE(totals(), QStringLiteral("收入 0 笔，合计 0 元；支出 0 笔，合计 0 元"));
        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("没有选中要导入的记录。"));
    }

    // Follows one bill through its whole life: preview, changes by hand, import, import of a row
    // left out, and opening the same file again, when the rows must be known as imported and can't
    // be written twice.
    void alipayBillImportsTheCheckedRowsOnce()
    {
        openForm();
        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(w<QLabel>("labelSummary")->text(), QStringLiteral("支付宝账单，共 8 行，其中 1 行无法读取"));
        // Three rows start out new with an item from a rule and are checked. Row 5 is new as well
        // but no rule knows it, so it waits unchecked; the rows that don't count as income or
        // expense and the unreadable one stay unchecked too.
        QCOMPARE(column(ImportPreviewModel::State),
                 QStringList({"新", "新", "不计收支", "不计收支（交易关闭）", "不计收支（退款成功）", "新",
                              "新", "无法读取"}));
        QCOMPARE(column(ImportPreviewModel::Item),
                 QStringList({"餐饮", "奖金", "", "（请选择）", "", "（请选择）", "交通--公交", ""}));
        QCOMPARE(column(ImportPreviewModel::Remark).at(1), QStringLiteral("李四 转账收款 房租 三月"));
        QVERIFY(column(ImportPreviewModel::Remark).at(7).contains(QStringLiteral("第 29 行")));
        QCOMPARE(checkedRows(), QList<int>({0, 1, 6}));
        // The two expenses are 25.5 from row 0 and 8 from row 6. Checking row 5 adds 1288 and
        // gives 1321.5; taking row 6 out again leaves 1313.5.
        QCOMPARE(totals(), QStringLiteral("收入 1 笔，合计 5000 元；支出 2 笔，合计 33.5 元"));

        pick(w<QComboBox>("comboMember"), QStringLiteral("妈妈"));
        QCOMPARE(column(ImportPreviewModel::Member), QStringList(8, QStringLiteral("妈妈")));

        // An item picked for the row no rule knew checks it; a row unchecked by hand.
        QVERIFY(model()->setData(model()->index(5, ImportPreviewModel::Item), QStringLiteral("餐饮")));
        QCOMPARE(totals(), QStringLiteral("收入 1 笔，合计 5000 元；支出 3 笔，合计 1321.5 元"));
        toggle(6);
        QCOMPARE(checkedRows(), QList<int>({0, 1, 5}));
        QCOMPARE(totals(), QStringLiteral("收入 1 笔，合计 5000 元；支出 2 笔，合计 1313.5 元"));

        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("已导入 3 条记录。"));
        QCOMPARE(m_form->importedCount(), 3);
        QCOMPARE(journal(), QStringList({"2024-03-05|支|餐饮|25.5|妈妈|是|张三的面馆 牛肉面",
                                         "2024-03-06|收|奖金|5000.0|妈妈|是|李四 转账收款 房租 三月",
                                         "2024-03-10|支|餐饮|1288.0|妈妈|是|孙七数码 耳机"}));
        // The preview shows what is in the journal now; the row left out stays left out.
        QCOMPARE(column(ImportPreviewModel::State).mid(5, 2), QStringList({"已导入", "新"}));
        QCOMPARE(checkedRows(), QList<int>());
        QCOMPARE(totals(), QStringLiteral("收入 0 笔，合计 0 元；支出 0 笔，合计 0 元"));

        // The row left out is still new and can be checked and imported later. The window's count
        // goes on from 3 to 4, since it adds up the imports made instead of showing the last one.
        toggle(6);
        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("已导入 1 条记录。"));
        QCOMPARE(m_form->importedCount(), 4);

        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        QCOMPARE(column(ImportPreviewModel::State),
                 QStringList({"已导入", "已导入", "不计收支", "不计收支（交易关闭）", "不计收支（退款成功）",
                              "已导入", "已导入", "无法读取"}));
        QCOMPARE(w<QLabel>("labelSummary")->text(),
                 QStringLiteral("支付宝账单，共 8 行，其中 1 行无法读取，4 行已导入"));
        // An imported row loses its check box for the user, so the second import finds nothing
        // selected and the journal stays at four entries.
        QVERIFY(!(model()->flags(model()->index(0, ImportPreviewModel::Import)) & Qt::ItemIsUserCheckable));
        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("没有选中要导入的记录。"));
        QCOMPARE(journal().size(), 4);
        QCOMPARE(m_form->importedCount(), 4);
    }

    // Row 3 is a closed transaction. Giving it an item does not check it, unlike row 5 in the test
    // above, so the toggle turns it on. The button that checks all then returns to rows 0, 1 and
    // 6: it skips row 3, which a user has to choose, and row 5, which has no item.
    void checkButtonsSelectNewRowsOrNone()
    {
        openForm();
        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        QVERIFY(model()->setData(model()->index(3, ImportPreviewModel::Item), QStringLiteral("餐饮")));
        toggle(3); // 交易关闭: checked only by hand
        QCOMPARE(checkedRows(), QList<int>({0, 1, 3, 6}));
        w<QPushButton>("buttonUncheckAll")->click();
        QCOMPARE(checkedRows(), QList<int>());
        QCOMPARE(totals(), QStringLiteral("收入 0 笔，合计 0 元；支出 0 笔，合计 0 元"));
        w<QPushButton>("buttonCheckAll")->click();
        QCOMPARE(checkedRows(), QList<int>({0, 1, 6}));
    }

    void rulesWindowGivesItemsToRowsNotPickedByHand()
    {
        openForm();
        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        QVERIFY(model()->setData(model()->index(0, ImportPreviewModel::Item), QStringLiteral("交通--打车")));
        // The file is changed behind the window's back and picked up through the rules window.
        // setRules() replaces the whole list for 支, so the rule for 地铁 is gone afterwards.
        ImportRules rules = ImportRules::load(rulesPath());
        rules.setRules(QStringLiteral("支"), {{QStringLiteral("张三"), QStringLiteral("交通--公交")},
                                              {QStringLiteral("数码"), QStringLiteral("交通--打车")}});
        rules.save(rulesPath());
        // Has to be set up before the click, because the click does not return until the modal
        // window has closed.
        whenModal([](QWidget* modal) {
            QCOMPARE(modal->windowTitle(), QStringLiteral("项目规则"));
            modal->findChild<QPushButton*>(QStringLiteral("buttonSave"))->click();
        });
        w<QPushButton>("buttonRules")->click();
        const QStringList items = column(ImportPreviewModel::Item);
        // Row 0 now matches the rule for 张三 but keeps the item picked by hand. Row 5 gains an item
        // from 数码 and becomes checked; row 6 loses the one it had and becomes unchecked.
        QCOMPARE(items.at(0), QStringLiteral("交通--打车")); // picked by hand
        QCOMPARE(items.at(5), QStringLiteral("交通--打车"));
        QCOMPARE(items.at(6), QStringLiteral("（请选择）"));
        QCOMPARE(checkedRows(), QList<int>({0, 1, 5}));
    }

    // Opens a CSV whose columns the window does not know, maps them one by one, imports, and
    // checks that the mapping is stored under the file's header and chosen again by a new window.
    void genericCsvImportsUnderTheMappingItRemembers()
    {
        // The member list has to contain 张三 before the window opens, so that the name found in the
        // file's member column is one that the program knows.
        m_folder->writeList(ListFiles::kMembers, QStringLiteral("爸爸\r\n张三\r\n"));
        openForm();
        const QString file = billPath(QStringLiteral("generic.csv"));
        m_form->openFile(file);
        QVERIFY(w<QGroupBox>("groupMapping")->isVisible());
        auto* date = w<QComboBox>("comboMapDate");
        // Seven entries are the six columns of the file plus （无）, which stands first and means
        // that no column is chosen.
        QCOMPARE(date->count(), 7);
        QCOMPARE(date->itemText(0), QStringLiteral("（无）"));
        QCOMPARE(date->currentIndex(), 0);
        QCOMPARE(model()->rowCount(), 0);

        pick(date, QStringLiteral("日期"));
        pick(w<QComboBox>("comboMapAmount"), QStringLiteral("金额"));
        QCOMPARE(model()->rowCount(), 0); // no direction yet
        pick(w<QComboBox>("comboMapDirection"), QStringLiteral("收支"));
        // Rows appear as soon as date, amount and direction are all mapped. The other three
        // columns are optional, and each one picked afterwards refreshes the rows already shown.
        QCOMPARE(model()->rowCount(), 8);
        pick(w<QComboBox>("comboMapItem"), QStringLiteral("摘要"));
        pick(w<QComboBox>("comboMapMember"), QStringLiteral("成员"));
        pick(w<QComboBox>("comboMapRemark"), QStringLiteral("备注"));
        QCOMPARE(column(ImportPreviewModel::State),
                 QStringList({"新", "新", "新", "新", "新", "无法读取", "无法读取", "无法读取"}));
        // The first item is taken from the column as it stands, while others come from the rules.
        // The second row gets neither and waits for a choice, which is why four of the five new
        // rows are imported.
        QCOMPARE(column(ImportPreviewModel::Item).mid(0, 5),
                 QStringList({"工资", "（请选择）", "餐饮", "餐饮", "餐饮"}));
        QCOMPARE(column(ImportPreviewModel::Member).mid(0, 5),
                 QStringList({"张三", "爸爸", "张三", "张三", "张三"}));
        QCOMPARE(totals(), QStringLiteral("收入 1 笔，合计 12000 元；支出 3 笔，合计 36 元"));

        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("已导入 4 条记录。"));
        QCOMPARE(journal().first(), QStringLiteral("2024-03-01|收|工资|12000.0|张三|是|三月工资"));
        ColumnMapping expected;
        // The mapping counts the file's columns from 0, whereas entry 0 of the combo boxes is （无）.
        // The date is thus column 0 here, though it was entry 1 in the box.
        expected.date = 0;
        expected.item = 1;
        expected.direction = 2;
        expected.amount = 3;
        expected.member = 4;
        expected.remark = 5;
        QVERIFY(ImportRules::load(rulesPath()).mappingFor({"日期", "摘要", "收支", "金额", "成员", "备注"}) ==
                expected);

        // A new window preselects the mapping and shows the rows as imported.
        m_form.reset();
        openForm();
        m_form->openFile(file);
        QCOMPARE(w<QComboBox>("comboMapDirection")->currentText(), QStringLiteral("收支"));
        QCOMPARE(w<QComboBox>("comboMapRemark")->currentText(), QStringLiteral("备注"));
        // The file has no column with a transaction number, yet the four rows written before are
        // recognised. The second one was not imported and is still new, but without an item it
        // stays unchecked.
        QCOMPARE(column(ImportPreviewModel::State).mid(0, 5),
                 QStringList({"已导入", "新", "已导入", "已导入", "已导入"}));
        QCOMPARE(checkedRows(), QList<int>());
        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("没有选中要导入的记录。"));
    }

    // When the sign gives the direction, -12.50 becomes an expense and +100 an income, and the
    // direction column is no longer needed. The rows appear only once the check box is clicked.
    void signedAmountsNeedNoDirectionColumn()
    {
        const QString file = QDir(m_folder->path()).filePath(QStringLiteral("signed.csv"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("时间,金额,说明\n2024-03-01,-12.50,早餐\n2024-03-02,+100,退款\n");
        // Closed explicitly because the object lives until the end of the test; without this the
        // window could read the file before the buffered bytes are written.
        out.close();
        openForm();
        m_form->openFile(file);
        pick(w<QComboBox>("comboMapDate"), QStringLiteral("时间"));
        pick(w<QComboBox>("comboMapAmount"), QStringLiteral("金额"));
        pick(w<QComboBox>("comboMapRemark"), QStringLiteral("说明"));
        QCOMPARE(model()->rowCount(), 0);
        w<QCheckBox>("checkSignedAmount")->click();
        QVERIFY(!w<QComboBox>("comboMapDirection")->isEnabled());
        QCOMPARE(column(ImportPreviewModel::Direction), QStringList({"支", "收"}));
        // No item column is mapped, so the rule for 早餐 finds its text in the remark. 退款 matches no
        // income rule and the second row is left to the user.
        QCOMPARE(column(ImportPreviewModel::Item), QStringList({"餐饮", "（请选择）"}));
    }

    void unreadableFileIsReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // "<none>": no such file

        QTest::newRow("missing") << "missing.csv" << QByteArray("<none>");
        QTest::newRow("empty") << "empty.csv" << QByteArray();
        QTest::newRow("quote never closed") << "open.csv" << QByteArray("日期,金额\n\"2024-03-01,12\n");
        QTest::newRow("two lines of text, no bill")
            << "notes.csv" << QByteArray("买菜记得带袋子\n周末去超市\n");
    }

    // A good bill is opened first so that there is something to lose: a file that can't be read
    // must give one error box naming it, and leave both the rows and the file label as they were.
    void unreadableFileIsReported()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);

        const QString file = QDir(m_folder->path()).filePath(name);
        // The marker means that the file is not created at all, which is a different case from the
        // empty file. The QFile ends with this block, so the bytes are on disk before the window
        // opens.
        if (bytes != "<none>") {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        openForm();
        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        m_form->openFile(file);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().icon, Icon::Critical);
        QVERIFY2(m_boxes->last().text.contains(name), qPrintable(m_boxes->last().text));
        // The bill shown before stays.
        QCOMPARE(model()->rowCount(), 8);
        QCOMPARE(w<QLabel>("labelFile")->text(),
                 QDir::toNativeSeparators(billPath(QStringLiteral("alipay.csv"))));
    }

    // Opens a bill of 10000 rows and checks the number of rows, the checked ones and the totals.
    // The elapsed time is written to the log and not compared with a limit.
    void tenThousandRowsShowAtOnce()
    {
        // The sample bill's preamble and header, then rows of the same shape.
        QFile sample(billPath(QStringLiteral("alipay.csv")));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        QStringDecoder fromGb18030("GB18030");
        const QString sampleText = fromGb18030.decode(sample.readAll());
        // First takes the preamble up to the header, then appends the header line itself. At that
        // point text.size() is the position where the header starts, and the + 1 includes its line
        // break.
        QString text = sampleText.left(sampleText.indexOf(QStringLiteral("交易时间,")));
        text +=
            sampleText.mid(text.size(), sampleText.indexOf(QLatin1Char('\n'), text.size()) - text.size() + 1);
        for (int i = 0; i < 10000; ++i)
            text +=
                QStringLiteral("2024-03-%1 12:00:00,餐饮美食,张三的面馆,,牛肉面,支出,%2.10,余额宝,交易成功,"
                               "20240305220014%3,,,\r\n")
                    .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                    .arg(i % 50)
                    .arg(i, 8, 10, QLatin1Char('0'));
        const QString file = QDir(m_folder->path()).filePath(QStringLiteral("big.csv"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QStringEncoder toGb18030("GB18030");
        out.write(toGb18030.encode(text));
        out.close();

        openForm();
        QElapsedTimer clock;
        clock.start();
        m_form->openFile(file);
        QCoreApplication::processEvents();
        qInfo("opening a bill of 10000 rows: %lld ms", clock.elapsed());
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(model()->rowCount(), 10000);
        QCOMPARE(checkedRows().size(), 10000);
        // The amounts run from 0.10 to 49.10 and repeat every 50 rows. The whole parts add up to
        // 200 times 1225, or 245000, and the 10000 times 0.10 add another 1000, which makes
        // 246000.
        QCOMPARE(totals(), QStringLiteral("收入 0 笔，合计 0 元；支出 10000 笔，合计 246000 元"));
    }

    void rowsSharingANumberAreEachImported_data()
    {
        QTest::addColumn<bool>("firstImportedBefore"); // by a version that kept only the first
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QString>("message");

        QTest::newRow("a new bill") << false << QStringList{"新", "新", "新"} << "已导入 3 条记录。";
        QTest::newRow("its first row imported before")
            << true << QStringList{"已导入", "新", "新"} << "已导入 2 条记录。";
    }

    // Three different payments carry the same number, R0001. The number alone must not decide that
    // a row was imported, or the second and third would be lost; still, opening the bill again has
    // to find all three.
    void rowsSharingANumberAreEachImported()
    {
        QFETCH(bool, firstImportedBefore);
        QFETCH(QStringList, states);
        QFETCH(QString, message);

        const QString file =
            writeFile(QStringLiteral("repeated.csv"),
                      "导出信息：\n交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/"
                      "付款方式,交易状态,交易订单号,"
                      "商家订单号,备注,\n"
                      "2024-03-05 12:00:00,餐饮美食,楼下面馆,,牛肉面,支出,25.50,余额宝,交易成功,R0001,,,\n"
                      "2024-03-06 12:30:00,餐饮美食,楼下面馆,,拉面,支出,18.00,余额宝,交易成功,R0001,,,\n"
                      "2024-03-07 18:00:00,餐饮美食,楼下面馆,,炒饭,支出,22.00,余额宝,交易成功,R0001,,,\n");
        if (firstImportedBefore) {
            Ledger& ledger = m_data->ledger();
            // The second statement links to the first through last_insert_rowid(), so they have to
            // run one after the other on the same connection with no other insert between them.
            ledger.exec(
                QStringLiteral("INSERT INTO shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) VALUES "
                               "('2024-03-05', '支', '餐饮', 25.5, '爸爸', '是', '楼下面馆 牛肉面')"));
            ledger.exec(QStringLiteral("INSERT INTO daoru (来源, 交易号, 编号, 导入时间) VALUES "
                                       "('alipay', 'R0001', last_insert_rowid(), '2024-03-08 09:00:00')"));
        }
        const int before = journal().size();
        openForm();
        m_form->openFile(file);
        QCOMPARE(column(ImportPreviewModel::State), states);
        import();
        QCOMPARE(m_boxes->last().text, message);
        // Only the rows shown as new may be added. That is 0 + 3 for a new bill and 1 + 2 when the
        // first row was there before, so the journal holds three entries in both cases.
        QCOMPARE(journal().size(), before + states.count(QStringLiteral("新")));
        QCOMPARE(column(ImportPreviewModel::State), QStringList(3, QStringLiteral("已导入")));

        // The same bill again writes nothing.
        m_form->openFile(file);
        QCOMPARE(column(ImportPreviewModel::State), QStringList(3, QStringLiteral("已导入")));
        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("没有选中要导入的记录。"));
        QCOMPARE(journal().size(), 3);
    }

    void aBrokenRulesFileLeavesTheMembers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("a folder") << "folder"
                                  << "这是一个文件夹";
        QTest::newRow("a FIFO") << "fifo"
                                << "不是普通文件";
        QTest::newRow("a link to /dev/zero") << "zero link"
                                             << "不是普通文件";
    }

    // Puts something that is not a regular file where the rules are expected. The window must say
    // so once, without hanging, and stay usable: the member list is still filled, and rows can be
    // imported after an item is picked by hand.
    void aBrokenRulesFileLeavesTheMembers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        // Replaces the rules file that init() saved, so it has to come before openForm(), which is
        // the step that is watched.
        const QString fifo = makeSpecial(rulesPath(), kind);
        {
            // The braces limit the watch to opening the window. The flag is asked inside them, and
            // the thread is joined before the other checks begin.
            const Watchdog watchdog(fifo.isEmpty() ? QStringList() : QStringList{fifo});
            openForm();
            QVERIFY2(!watchdog.fired(), "opening the window waited for the FIFO's writer");
        }
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().icon, Icon::Critical);
        QCOMPARE(m_boxes->last().text,
                 QStringLiteral("无法读取文件“%1”：%2。").arg(QDir::toNativeSeparators(rulesPath()), why));
        auto* member = w<QComboBox>("comboMember");
        QCOMPARE(member->count(), 2);
        QCOMPARE(member->currentText(), QStringLiteral("爸爸"));

        // No rules: the rows wait for an item, and take the member chosen.
        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        QCOMPARE(column(ImportPreviewModel::Item).at(0), QStringLiteral("（请选择）"));
        QVERIFY(model()->setData(model()->index(0, ImportPreviewModel::Item), QStringLiteral("餐饮")));
        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("已导入 1 条记录。"));
        QCOMPARE(journal(), QStringList({"2024-03-05|支|餐饮|25.5|爸爸|是|张三的面馆 牛肉面"}));
    }

    void hostileBillFilesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // %1: the file's name
        // The marker %1 stays in the text on purpose, as the test fills in the file's name; the
        // kinds that are not regular files share this message.
        const QString notRegular = QStringLiteral("无法读取文件“%1”：不是普通文件。");
        QTest::newRow("a FIFO") << "fifo" << notRegular;
        QTest::newRow("a link to /dev/zero") << "zero link" << notRegular;
        QTest::newRow("a file over 256 MB") << "huge"
                                            << "文件“%1”超过 256 MB，无法导入。";
    }

    // Does for the bill itself what the test above does for the rules file. The window is opened
    // before the watch starts, so only the reading of the bill is guarded, and the eight rows
    // shown before have to survive the refusal.
    void hostileBillFilesAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        openForm();
        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        const QString file = QDir(m_folder->path()).filePath(QStringLiteral("账单.csv"));
        const QString fifo = makeSpecial(file, kind);
        {
            const Watchdog watchdog(fifo.isEmpty() ? QStringList() : QStringList{fifo});
            m_form->openFile(file);
            QVERIFY2(!watchdog.fired(), "the read waited for the FIFO's writer");
        }
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().icon, Icon::Critical);
        QCOMPARE(m_boxes->last().text, message.arg(QStringLiteral("账单.csv")));
        // The bill shown before stays.
        QCOMPARE(model()->rowCount(), 8);
    }

    // A cancelled or closed read of a bill keeps the 8 rows shown before. A cancelled read after a
    // column pick shows no rows at all, and the summary says so.
    void theWindowAnswersWhileABillIsRead_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("rows"); // in the preview afterwards
        QTest::addColumn<QString>("summary");

        QTest::newRow("a bill read whole") << "open" << 60000 << "支付宝账单，共 60000 行";
        QTest::newRow("a read cancelled") << "cancel" << 8 << "支付宝账单，共 8 行，其中 1 行无法读取";
        QTest::newRow("the window closed while reading")
            << "close" << 8 << "支付宝账单，共 8 行，其中 1 行无法读取";
        QTest::newRow("a column picked in a large CSV") << "pick" << 200000 << "CSV 文件，共 200000 行";
        QTest::newRow("a column picked while the rows are read reads them again")
            << "repick" << 200000 << "CSV 文件，共 200000 行";
        QTest::newRow("a read under a column pick cancelled")
            << "cancel pick" << 0 << "CSV 文件：已取消读取，没有显示任何记录";
    }

    // Reads files large enough for the event loop to run during the read, and uses a timer to act
    // in the middle of it: click cancel, close the window, or pick another column.
    void theWindowAnswersWhileABillIsRead()
    {
        QFETCH(QString, action);
        QFETCH(int, rows);
        QFETCH(QString, summary);

        // The three actions ending in pick use the CSV whose columns must be mapped, the others
        // the Alipay bill. Actions with openOnly leave the read alone and only count the events.
        const bool generic = action.endsWith(QLatin1String("pick"));
        const bool openOnly = action == QLatin1String("open") || action == QLatin1String("pick");
        const QString file =
            writeFile(QStringLiteral("large.csv"), generic ? largeCsv(200000) : largeAlipayBill(60000));
        openForm();
        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        if (generic) {
            m_form->openFile(file);
            // Date and direction are mapped before the timer starts. The amount, picked later, is
            // the last column needed, so that pick is what starts the long read.
            pick(w<QComboBox>("comboMapDate"), QStringLiteral("时间"));
            pick(w<QComboBox>("comboMapDirection"), QStringLiteral("收/支"));
        }

        // Events keep coming while the rows are read; one of them may cancel the read.
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            // Acts on the first tick only. Without this guard a tick that arrives while the action
            // is still being handled would do it again, for example by picking the column a second
            // time inside the nested read.
            if (++ticks > 1 || openOnly)
                return;
            if (action == QLatin1String("close")) {
                m_form->reject();
                return;
            }
            if (action == QLatin1String("repick")) {
                // This pick happens while the outer one is still reading, further down the same
                // call stack. The read that follows must use the new mapping, which the remark of
                // the second row shows at the end.
                pick(w<QComboBox>("comboMapRemark"), QStringLiteral("说明"));
                return;
            }
            // The progress window has to exist as a child of the form while the rows are read;
            // once the read is over, however it ended, the test expects it to be gone.
            auto* progress = m_form->findChild<QProgressDialog*>();
            QVERIFY(progress);
            auto* cancel = progress->findChild<QPushButton*>();
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QStringLiteral("取消"));
            cancel->click();
        });
        // An interval of 0 makes the timer fire whenever events are processed, so ticks remains 0
        // if the window never gets to its events during the read.
        tick.start(0);
        if (generic)
            pick(w<QComboBox>("comboMapAmount"), QStringLiteral("款项"));
        else
            m_form->openFile(file);
        tick.stop();
        QVERIFY2(ticks > 0, "the window took no events while the bill was read");
        QVERIFY(!m_form->findChild<QProgressDialog*>());
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(model()->rowCount(), rows);
        QCOMPARE(w<QLabel>("labelSummary")->text(), summary);
        QCOMPARE(m_form->isVisible(), action != QLatin1String("close"));
        if (action == QLatin1String("repick"))
            QCOMPARE(model()->index(1, ImportPreviewModel::Remark).data().toString(),
                     QStringLiteral("早餐1"));
    }

    // Maps a statement that has separate columns for income and expense. The check box for two
    // amounts switches off the single amount, the direction and the sign option, as the column
    // with the figure gives the direction.
    void bankStatementMapsIncomeAndExpenseColumns()
    {
        const QString file =
            writeFile(QStringLiteral("bank.csv"),
                      "交易日期,摘要,收入金额,支出金额,余额\n2024-03-01,工资,8000.00,0.00,8000.00\n"
                      "2024-03-02,早餐,,12.00,7988.00\n2024-03-03,转账,,,7988.00\n");
        openForm();
        m_form->openFile(file);
        pick(w<QComboBox>("comboMapDate"), QStringLiteral("交易日期"));
        QVERIFY(!w<QComboBox>("comboMapIncome")->isEnabled());
        w<QCheckBox>("checkTwoAmounts")->click();
        QVERIFY(!w<QComboBox>("comboMapAmount")->isEnabled());
        QVERIFY(!w<QComboBox>("comboMapDirection")->isEnabled());
        QVERIFY(!w<QCheckBox>("checkSignedAmount")->isEnabled());
        QCOMPARE(w<QLabel>("labelSummary")->text(),
                 QStringLiteral("CSV 文件：请选择日期、收入和支出各在哪一列"));
        pick(w<QComboBox>("comboMapIncome"), QStringLiteral("收入金额"));
        QCOMPARE(model()->rowCount(), 0);
        pick(w<QComboBox>("comboMapExpense"), QStringLiteral("支出金额"));
        pick(w<QComboBox>("comboMapItem"), QStringLiteral("摘要"));
        QCOMPARE(column(ImportPreviewModel::State), QStringList({"新", "新", "无法读取"}));
        QCOMPARE(column(ImportPreviewModel::Direction).mid(0, 2), QStringList({"收", "支"}));
        QCOMPARE(column(ImportPreviewModel::Amount).mid(0, 2), QStringList({"8000.00", "12.00"}));
        QVERIFY(
            column(ImportPreviewModel::Remark).at(2).contains(QStringLiteral("第 4 行：收入和支出都是空的")));
        import();
        // The unreadable row is left out. 工资 is kept as an item and 早餐 turns into 餐饮 by the rule;
        // the remark is empty in the journal because no column was mapped to it.
        QCOMPARE(m_boxes->last().text, QStringLiteral("已导入 2 条记录。"));
        QCOMPARE(journal(),
                 QStringList({"2024-03-01|收|工资|8000.0|爸爸|是|", "2024-03-02|支|餐饮|12.0|爸爸|是|"}));

        // The next window remembers the two columns.
        m_form.reset();
        openForm();
        m_form->openFile(file);
        QVERIFY(w<QCheckBox>("checkTwoAmounts")->isChecked());
        QCOMPARE(w<QComboBox>("comboMapExpense")->currentText(), QStringLiteral("支出金额"));
        QCOMPARE(column(ImportPreviewModel::State), QStringList({"已导入", "已导入", "无法读取"}));
    }

    // Sends hand-made drag events to the window. Two files at once are refused when they enter; a
    // single one is accepted and then opened like a chosen file. The events only point to their
    // QMimeData, so those objects have to outlive them.
    void droppedBillOpensAsIfChosen()
    {
        openForm();
        const QPoint at = m_form->rect().center();
        QMimeData two;
        two.setUrls({QUrl::fromLocalFile(billPath(QStringLiteral("alipay.csv"))),
                     QUrl::fromLocalFile(billPath(QStringLiteral("wechat.csv")))});
        QDragEnterEvent refused(at, Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData one;
        one.setUrls({QUrl::fromLocalFile(billPath(QStringLiteral("alipay.csv")))});
        QDragEnterEvent enter(at, Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &drop);
        QVERIFY(drop.isAccepted());
        // Waits for the rows instead of comparing at once, so the test also holds if the bill is
        // opened after the drop event has been handled.
        QTRY_COMPARE(model()->rowCount(), 8);
        QCOMPARE(w<QLabel>("labelFile")->text(),
                 QDir::toNativeSeparators(billPath(QStringLiteral("alipay.csv"))));
        QCOMPARE(m_boxes->count(), 0);
    }

    // Undoing an import may delete only the entries that are still as they were imported. One of
    // three is edited here, so two go, and the edited one stays in the journal and in the list of
    // imports.
    void undoingAnImportKeepsWhatChangedSince()
    {
        openForm();
        auto* imports = w<QTableWidget>("gridImports");
        QCOMPARE(imports->rowCount(), 0);
        QVERIFY(!w<QPushButton>("buttonUndoImport")->isEnabled());
        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("已导入 3 条记录。"));
        QCOMPARE(imports->rowCount(), 1);
        QCOMPARE(imports->item(0, 0)->text(), QStringLiteral("alipay.csv"));
        QCOMPARE(imports->item(0, 2)->text(), QStringLiteral("3"));

        // The income entry is changed by hand after the import.
        QVector<qint64> keys;
        Statement rows(m_data->ledger(), QStringLiteral("select 编号 from shouzhi order by 编号"));
        while (rows.step())
            keys << rows.columnInt(0);
        QCOMPARE(keys.size(), 3);
        // The keys are sorted by 编号, so index 1 is the income entry of 2024-03-06. Its amount goes
        // from 5000 to 4800 and its remark changes too, which is what the undo has to notice.
        m_data->writer().modify(keys.at(1),
                                EntryValues{QDate(2024, 3, 6), QStringLiteral("收"), QStringLiteral("奖金"),
                                            QStringLiteral("4800"), QStringLiteral("爸爸"),
                                            QStringLiteral("是"), QStringLiteral("房租少收了")},
                                JournalWriter::Rules::Typed);

        // The button is enabled now that there is an import, but no row is selected, so the click
        // has to end in a hint.
        w<QPushButton>("buttonUndoImport")->click();
        QCOMPARE(m_boxes->last().text, QStringLiteral("请先在“以往导入”中选中要撤销的一次导入。"));
        imports->selectRow(0);
        // The answer is set before the click because the question is asked and answered while the
        // click is being handled. After No the journal must be untouched.
        m_boxes->answer(MessageBoxes::Button::No);
        w<QPushButton>("buttonUndoImport")->click();
        QCOMPARE(m_boxes->last().icon, Icon::Question);
        QVERIFY2(m_boxes->last().text.startsWith(QStringLiteral("撤销导入“alipay.csv”（")) &&
                     m_boxes->last().text.contains(QStringLiteral("，3 条记录）吗？")),
                 qPrintable(m_boxes->last().text));
        QCOMPARE(journal().size(), 3);

        m_boxes->answer(MessageBoxes::Button::Yes);
        w<QPushButton>("buttonUndoImport")->click();
        const QString done = m_boxes->last().text;
        QVERIFY2(done.startsWith(QStringLiteral(
                     "已撤销导入，删除了 2 条记录。\n另有 1 条记录在导入后改动过，保留了：\n")),
                 qPrintable(done));
        QVERIFY2(done.contains(QStringLiteral("2024-03-06")) && done.contains(QStringLiteral("4800")),
                 qPrintable(done));
        QCOMPARE(journal(), QStringList({"2024-03-06|收|奖金|4800.0|爸爸|是|房租少收了"}));
        QVERIFY(m_form->journalChanged());
        // The import stays listed for as long as an entry of it remains; its count drops from 3 to
        // 1.
        QCOMPARE(imports->rowCount(), 1);
        QCOMPARE(imports->item(0, 2)->text(), QStringLiteral("1"));

        // The preview is judged again: the deleted rows are new once more, the kept one imported.
        QCOMPARE(column(ImportPreviewModel::State).mid(0, 2), QStringList({"新", "已导入"}));
        QCOMPARE(column(ImportPreviewModel::State).at(6), QStringLiteral("新"));
        // The two deleted rows are checked again without any action by the user, so a second
        // import writes them back. It gets its own line in the list, beside the one with the kept
        // entry.
        QCOMPARE(checkedRows(), QList<int>({0, 6}));
        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("已导入 2 条记录。"));
        QCOMPARE(journal().size(), 3);
        QCOMPARE(imports->rowCount(), 2);
    }

    // A bill picked as it arrived: a WeChat Pay workbook of either layout, or an
    // Alipay CSV in GBK, in a ZIP locked either way, or the workbook on its own.
    void billsAsTheyArriveArePreviewed_data()
    {
        QTest::addColumn<QString>("what"); // "wechat-old", "wechat-new", "alipay-a", "alipay-b"
        QTest::addColumn<int>("encryption");
        QTest::addColumn<bool>("zipped");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("amounts");

        const QString wechat = QStringLiteral("微信支付账单，共 4 行");
        const QStringList wechatAmounts{"12.00", "88.80", "1234.50", "200.00"};
        const auto e = [](ZipFixtures::Encryption m) { return int(m); };
        QTest::newRow("WeChat workbook, header on row 17, no ZIP")
            << "wechat-old" << e(ZipFixtures::Encryption::None) << false << wechat << wechatAmounts;
        QTest::newRow("WeChat workbook, header on row 17, traditional ZIP")
            << "wechat-old" << e(ZipFixtures::Encryption::Traditional) << true << wechat << wechatAmounts;
        QTest::newRow("WeChat workbook, header on row 18, AES-256 ZIP")
            << "wechat-new" << e(ZipFixtures::Encryption::Aes256) << true << wechat << wechatAmounts;
        QTest::newRow("WeChat workbook, header on row 18, traditional ZIP")
            << "wechat-new" << e(ZipFixtures::Encryption::Traditional) << true << wechat << wechatAmounts;
        QTest::newRow("Alipay GBK CSV, 支付宝（中国）网络技术有限公司, AES-256 ZIP")
            << "alipay-a" << e(ZipFixtures::Encryption::Aes256) << true
            << QStringLiteral("支付宝账单，共 2 行") << QStringList{"25.50", "100.00"};
        QTest::newRow("Alipay GBK CSV, 支付宝支付科技有限公司, AES-256 ZIP")
            << "alipay-b" << e(ZipFixtures::Encryption::Aes256) << true
            << QStringLiteral("支付宝账单，共 2 行") << QStringList{"25.50", "100.00"};
    }

    // Builds the bill, packs it if the row asks for it, opens it and imports it. The password may
    // be asked once for a locked ZIP and not at all for a bare workbook.
    void billsAsTheyArriveArePreviewed()
    {
        QFETCH(QString, what);
        QFETCH(int, encryption);
        QFETCH(bool, zipped);
        QFETCH(QString, summary);
        QFETCH(QStringList, amounts);

        QByteArray bill;
        QString inner;
        if (what.startsWith(QLatin1String("wechat"))) {
            inner = QStringLiteral("微信支付账单流水文件(20240301-20240331)_20240401093000.xlsx");
            const QString workbook = QDir(m_folder->path()).filePath(QStringLiteral("w.xlsx"));
            QVERIFY(XlsxFixtures::writeWeChatBill(workbook,
                                                  what == QLatin1String("wechat-new")
                                                      ? XlsxFixtures::WeChatLayout::New
                                                      : XlsxFixtures::WeChatLayout::Old,
                                                  XlsxFixtures::sampleWeChatRows()));
            bill = fileBytes(workbook);
        } else {
            inner = QStringLiteral("支付宝交易明细(20260101-20260331).csv");
            bill = alipayGbkBill(what == QLatin1String("alipay-a")
                                     ? QStringLiteral("支付宝（中国）网络技术有限公司")
                                     : QStringLiteral("支付宝支付科技有限公司"));
        }
        const auto method = ZipFixtures::Encryption(encryption);
        // The ZIP carries the same WeChat name even when an Alipay bill is inside, so the expected
        // summary shows that the kind of bill does not come from the name of the ZIP.
        const QString picked =
            zipped ? writeFile(QStringLiteral(
                                   "微信支付账单流水文件(20240301-20240331)——【解压密码可在微信支付公众号查看"
                                   "】.zip"),
                               ZipFixtures::zip({zipEntry(inner, bill, method, QByteArray("204811"))}))
                   : writeFile(inner, bill);
        openForm();
        QStringList asked;
        // Replaces the two questions the window would put to the user: the first hands over a
        // password, the second chooses among several bills. Each ZIP here has one entry, so the -1
        // is not meant to be needed.
        m_form->setQuestions(
            [&asked](const QString& fileName, bool again, QString& password) {
                asked << fileName + (again ? QStringLiteral(" again") : QString());
                password = QStringLiteral("204811");
                return true;
            },
            [](const QString&, const QStringList&) { return -1; });
        m_form->openFile(picked);
        QCOMPARE(m_boxes->count(), 0);
        // The question names the ZIP by its file name alone. A second entry in the list, or one
        // ending in again, would mean that the right password had been refused.
        QCOMPARE(asked, method == ZipFixtures::Encryption::None ? QStringList()
                                                                : QStringList{QFileInfo(picked).fileName()});
        QCOMPARE(w<QLabel>("labelSummary")->text(), summary);
        QCOMPARE(column(ImportPreviewModel::Amount), amounts);
        QVERIFY(!w<QGroupBox>("groupMapping")->isVisible());
        if (zipped)
            QCOMPARE(w<QLabel>("labelFile")->text(),
                     QDir::toNativeSeparators(picked) + QStringLiteral(" 中的 ") + inner);

        w<QPushButton>("buttonCheckAll")->click();
        import();
        QVERIFY2(m_boxes->last().text.startsWith(QStringLiteral("已导入 ")),
                 qPrintable(m_boxes->last().text));
        // The list of imports records the file the user picked, so for a ZIP it shows the name of
        // the ZIP and not that of the bill inside.
        QCOMPARE(w<QTableWidget>("gridImports")->item(0, 0)->text(), QFileInfo(picked).fileName());
    }

    // The flag passed to the question is false the first time and true after a wrong password. The
    // first part ends with the right password, the second with the user giving up.
    void aWrongPasswordIsSaidAndAskedAgain()
    {
        const QString picked =
            writeFile(QStringLiteral("bill.zip"),
                      ZipFixtures::zip({zipEntry(QStringLiteral("支付宝交易明细.csv"),
                                                 alipayGbkBill(QStringLiteral("支付宝支付科技有限公司")),
                                                 ZipFixtures::Encryption::Aes256, QByteArray("135790"))}));
        openForm();
        QStringList answers{QStringLiteral("111111"), QStringLiteral("135790")};
        QList<bool> again;
        m_form->setQuestions(
            [&](const QString&, bool asked, QString& password) {
                again << asked;
                // An empty list plays the user who cancels: returning false ends the asking. In
                // the second part this happens after one wrong answer, which is why the flags are
                // again false and then true.
                if (answers.isEmpty())
                    return false;
                password = answers.takeFirst();
                return true;
            },
            [](const QString&, const QStringList&) { return -1; });
        m_form->openFile(picked);
        QCOMPARE(again, QList<bool>({false, true}));
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(model()->rowCount(), 2);

        // Given up at the prompt: the bill shown before stays, nothing is said.
        answers = {QStringLiteral("000000")};
        again.clear();
        m_form->openFile(picked);
        QCOMPARE(again, QList<bool>({false, true}));
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(model()->rowCount(), 2);
    }

    // Lets the user choose when a ZIP holds more than one bill. The entries have no password, so
    // the first question just returns false.
    void aZipOfSeveralBillsAsksWhichOne()
    {
        const QString workbook = QDir(m_folder->path()).filePath(QStringLiteral("w.xlsx"));
        QVERIFY(XlsxFixtures::writeWeChatBill(workbook, XlsxFixtures::WeChatLayout::New,
                                              XlsxFixtures::sampleWeChatRows()));
        const QString picked =
            writeFile(QStringLiteral("two.zip"),
                      ZipFixtures::zip({zipEntry(QStringLiteral("说明.txt"), QByteArray("invented")),
                                        zipEntry(QStringLiteral("支付宝交易明细.csv"),
                                                 alipayGbkBill(QStringLiteral("支付宝支付科技有限公司"))),
                                        zipEntry(QStringLiteral("微信支付账单.xlsx"), fileBytes(workbook))}));
        openForm();
        QStringList offered;
        m_form->setQuestions([](const QString&, bool, QString&) { return false; },
                             [&offered](const QString&, const QStringList& names) {
                                 offered = names;
                                 // The index counts the names offered, not the entries of the ZIP.
                                 // The text file is not offered, so 1 means the WeChat workbook,
                                 // whereas it would be the Alipay bill in the ZIP's own order.
                                 return 1;
                             });
        m_form->openFile(picked);
        QCOMPARE(offered, QStringList({"支付宝交易明细.csv", "微信支付账单.xlsx"}));
        QCOMPARE(w<QLabel>("labelSummary")->text(), QStringLiteral("微信支付账单，共 4 行"));
    }

    void hostileZipsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<QString>("message");

        // 300 MiB of one repeated letter is over the 256 MB allowed for an entry, yet packs into a
        // small ZIP, so the size of the ZIP itself gives no hint.
        const QByteArray bomb(300 * 1024 * 1024, 'a');
        QTest::newRow("a bomb") << ZipFixtures::zip({zipEntry(QStringLiteral("bomb.csv"), bomb)})
                                << "文件“bad.zip”中的“bomb.csv”解压后超过 256 MB，无法导入";
        QTest::newRow("a path leading out")
            << ZipFixtures::zip(
                   {zipEntry(QStringLiteral("../x.csv"), QByteArray("日期,金额\n2024-03-01,1\n"))})
            << "文件“bad.zip”中的“../x.csv”指向压缩包以外的位置，无法读取";
        const QByteArray whole = ZipFixtures::zip({zipEntry(QStringLiteral("a.csv"), QByteArray(4000, 'x'))});
        // A ZIP has its directory at the end, so cutting the file in half removes the list of its
        // entries.
        QTest::newRow("cut off") << whole.left(whole.size() / 2) << "文件“bad.zip”已损坏或不完整，无法读取";
    }

    // No bill is open beforehand, so after the single error box the preview must be empty, and so
    // must the journal. The messages in the table leave out the final full stop, which is added in
    // the comparison.
    void hostileZipsAreRefused()
    {
        QFETCH(QByteArray, zip);
        QFETCH(QString, message);
        const QString picked = writeFile(QStringLiteral("bad.zip"), zip);
        zip.clear();
        openForm();
        m_form->openFile(picked);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().icon, Icon::Critical);
        QCOMPARE(m_boxes->last().text, message + QStringLiteral("。"));
        QCOMPARE(model()->rowCount(), 0);
        QCOMPARE(journal(), QStringList());
    }

    // An import is written as a whole or not at all. It is made to fail in the middle, after which
    // the journal must be empty, the count 0, and the same rows still checked for another try.
    void failedImportWritesNothing()
    {
        openForm();
        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        // The condition lets the first insert through and stops the second, so there is something
        // to roll back. A TEMP trigger exists only on the connection that created it, so it must
        // be set through the data module's ledger, the one the window writes to.
        m_data->ledger().exec(QStringLiteral("CREATE TEMP TRIGGER stop_second BEFORE INSERT ON main.shouzhi "
                                             "WHEN (SELECT count(*) FROM main.shouzhi) >= 1 "
                                             "BEGIN SELECT RAISE(ABORT, '磁盘已满'); END"));
        import();
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().icon, Icon::Critical);
        QCOMPARE(m_boxes->last().text, QStringLiteral("导入失败，没有写入任何记录：磁盘已满。"));
        QCOMPARE(journal(), QStringList());
        QCOMPARE(m_form->importedCount(), 0);
        QCOMPARE(checkedRows(), QList<int>({0, 1, 6}));
    }
};

int main(int argc, char** argv)
{
    // Comes before the QApplication because Qt reads settings such as the platform plugin from the
    // environment while that object is constructed.
    prepareTestEnvironment();
    QApplication app(argc, argv);
    TestFormImport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formimport.moc"
