/*
 * Exports journal rows to a workbook, reads the file back with SheetFile and compares it cell by
 * cell. Most tests add rows to the ledger of a temporary program folder, reload the dataset and
 * then call SheetWriter for the file alone or JournalExport for the whole way up to opening it.
 * init() points TMPDIR and the handler of file addresses at the test itself, and useFakeSoffice()
 * narrows PATH. Those settings belong to the process, so cleanup() puts them back after each test.
 */
#include "ExportFolder.h"
#include "JournalExport.h"
#include "SheetFile.h"
#include "SheetWriter.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"

#include <memory>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using Calls = QList<QPair<int, int>>;
// Lets the list of (done, total) pairs be a test column.
Q_DECLARE_METATYPE(Calls)

// "导出结果": the cells the workbook holds when read back from the file, the
// start of the spreadsheet, and that a failed or cancelled export leaves nothing.
class TestExport final : public QObject
{
    Q_OBJECT
public slots:
    // Stands for the desktop's handler of file addresses.
    void openUrl(const QUrl& url) { m_openedUrls.append(url); }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyResultGivesHeaderAlone();
    void rowsFollowTheDataset();
    void textStaysLiteral_data();
    void textStaysLiteral();
    void amountIsItsGeneralForm_data();
    void amountIsItsGeneralForm();
    void dateIsADateCell_data();
    void dateIsADateCell();
    void runsOfOneDateKeepEachRowsCell();
    void progressAndCancel_data();
    void progressAndCancel();
    void failedWriteLeavesNoFile_data();
    void failedWriteLeavesNoFile();
    void opensUntitledCopyInCalc();
    void opensFileAddressWithoutCalc();
    void failedExportOpensNothing_data();
    void failedExportOpensNothing();
    void removeEarlierFilesKeepsForeignFiles();

private:
    Dataset& journal() { return m_data->ADOQuery1(); }
    // Call it after adding rows and before exporting, so that the dataset holds them.
    void reload() { m_data->journalReloadFull(); }
    QString scratch(const QString& name) const { return m_scratch->filePath(name); }
    QString outPath() const { return scratch(QStringLiteral("out/查账结果.xlsx")); }
    // PATH holds only the test's own bin folder, with or without a fake soffice.
    void useFakeSoffice(bool present, const QByteArray& interpreter = "/bin/sh");
    QStringList recordedArguments() const;
    QStringList exportFolders() const;
    void addRemarkRow(const QString& remark);

    // Full path of unzip, looked up while PATH is still the real one; SheetFile can then start it
    // after useFakeSoffice() has narrowed PATH.
    QString m_unzip;
    // The environment as it was before the first test, for cleanup() to restore.
    QByteArray m_path;
    QByteArray m_tmpdir;
    std::unique_ptr<TempProgramFolder> m_folder;
    // Works on the ledger inside m_folder, so it is made after the folder and destroyed before it.
    std::unique_ptr<TDataModule2> m_data;
    std::unique_ptr<QTemporaryDir> m_scratch;
    QList<QUrl> m_openedUrls;
};

void TestExport::initTestCase()
{
    m_unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    QVERIFY2(!m_unzip.isEmpty(), "the tests read the workbook back with unzip");
    m_path = qgetenv("PATH");
    m_tmpdir = qgetenv("TMPDIR");
}

void TestExport::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
    m_data = std::make_unique<TDataModule2>(m_folder->ledgerPath(), m_folder->key());
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
    for (const char* name : {"tmp", "bin", "out"})
        QVERIFY(QDir(m_scratch->path()).mkdir(QString::fromLatin1(name)));
    // Exports of this test go to its own temporary folder, never the shared one.
    qputenv("TMPDIR", QFile::encodeName(scratch(QStringLiteral("tmp"))));
    // The handler is called by its name through the meta-object system, so openUrl has to stay a
    // slot with exactly this name.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
    m_openedUrls.clear();
}

void TestExport::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    qputenv("PATH", m_path);
    // A null value means TMPDIR was not set at all, so it is removed again and not left behind as
    // an empty variable.
    if (m_tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_tmpdir);
    m_data.reset();
    m_folder.reset();
    m_scratch.reset();
}

// Writes a shell script named soffice that records its arguments, one to a line, in record.txt. An
// interpreter that does not exist gives a program that is found but cannot be started. The last
// step leaves PATH with the test's bin folder alone, so a soffice installed on the machine is not
// found either way.
void TestExport::useFakeSoffice(bool present, const QByteArray& interpreter)
{
    const QString soffice = scratch(QStringLiteral("bin/soffice"));
    QFile::remove(soffice);
    if (present) {
        const QByteArray record = QFile::encodeName(scratch(QStringLiteral("record.txt")));
        QFile script(soffice);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The record is written under another name and then renamed, so a test waiting for
        // record.txt cannot see it half written. mv is given by its full path because PATH holds
        // only the bin folder.
        script.write("#!" + interpreter + "\nprintf '%s\\n' \"$@\" > '" + record + ".tmp' && /bin/mv '" +
                     record + ".tmp' '" + record + "'\n");
        // Closed first, so that the whole script is in the file before anything can start it.
        script.close();
        QVERIFY(
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    qputenv("PATH", QFile::encodeName(scratch(QStringLiteral("bin"))));
}

// Gives the recorded arguments and deletes the record, so that waiting for record.txt again means
// waiting for the next start. Without a record the list is empty.
QStringList TestExport::recordedArguments() const
{
    QFile record(scratch(QStringLiteral("record.txt")));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments = QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'));
    // Every argument ends with a line break, so splitting "a\nb\n" leaves an empty piece at the
    // end.
    arguments.removeLast();
    record.remove();
    return arguments;
}

// Names of whatever in this test's temporary folder carries the export prefix; an empty list means
// that nothing was left behind.
QStringList TestExport::exportFolders() const
{
    return QDir(scratch(QStringLiteral("tmp")))
        .entryList({QStringLiteral("zhangbu-export-*")}, QDir::AllEntries);
}

// The other fields are fixed, since only the length of the remark matters to the tests that use
// this.
void TestExport::addRemarkRow(const QString& remark)
{
    m_folder->addEntry(QStringLiteral("2026-03-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 9,
                       QStringLiteral("我"), remark);
}

void TestExport::emptyResultGivesHeaderAlone()
{
    reload();
    QVERIFY(SheetWriter::write(journal(), outPath()));
    const SheetFile sheet(outPath(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));

    const QStringList header{"日期", "方向", "项目", "金额", "成员", "备注"};
    const QStringList refs{"A1", "B1", "C1", "D1", "E1", "F1"};
    // The map's keys come sorted, and comparing all of them proves that no seventh cell was
    // written.
    QCOMPARE(sheet.cells().keys(), refs);
    for (int c = 0; c < 6; ++c) {
        const SheetFile::Cell cell = sheet.cells().value(refs[c]);
        QVERIFY(cell.isText());
        QCOMPARE(cell.value, header[c]);
        QCOMPARE(cell.style, -1); // no bold header, nothing formatted
    }
    // One width for every column of the sheet; the file holds 10 with Excel's
    // cell padding (10 + 5/7 of a character, in 1/256 steps), shown as 10.
    QCOMPARE(sheet.columns().size(), 1);
    QCOMPARE(sheet.columns()[0].min, 1);
    // 16384 is the last column an .xlsx sheet can have.
    QCOMPARE(sheet.columns()[0].max, 16384);
    // 10 + 5/7 is 10.714285…; times 256 that is 2742.857…, cut to 2742, and 2742 / 256 is
    // 10.7109375.
    QCOMPARE(sheet.columns()[0].width, 10.7109375);
    QVERIFY(sheet.columns()[0].custom);
}

void TestExport::rowsFollowTheDataset()
{
    // Inserted out of order; the journal holds them newest date first.
    m_folder->addEntry("2026-01-02", "支", "餐饮--早餐", 12, "妈妈", "");
    m_folder->addEntry("2026-01-04", "收", "工资", 8000.5, "爸爸", "一月");
    // Plain SQL puts real nulls in item, member and remark, beside the empty remark of the first
    // entry. Both kinds must leave the cell out.
    m_folder->exec("insert into shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                   "values ('2026-01-01', '支', null, 5, null, '是', null)");
    m_folder->addEntry("2026-01-03", "支", "交通", 3.5, "我", "地铁");
    reload();
    journal().setCurrentRow(1);
    // Made after the row is selected, so that this move does not count.
    QSignalSpy moves(&journal(), &Dataset::currentRowChanged);

    QVERIFY(SheetWriter::write(journal(), outPath()));
    QCOMPARE(moves.count(), 0); // read by row index, the grid's selection stays
    const SheetFile sheet(outPath(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));

    struct Row
    {
        // Excel's day number: 46023 is 1 January 2026, so the rows run from 4 January down to the
        // 1st.
        int date;
        const char* direction;
        const char* item;
        double amount;
        const char* member;
        const char* remark;
    };
    const Row rows[] = {{46026, "收", "工资", 8000.5, "爸爸", "一月"},
                        {46025, "支", "交通", 3.5, "我", "地铁"},
                        {46024, "支", "餐饮--早餐", 12, "妈妈", nullptr},
                        {46023, "支", nullptr, 5, nullptr, nullptr}};
    // An absent cell comes back as a default one, whose empty type is neither text nor number, so
    // the checks on it fail.
    const auto cell = [&sheet](const char* column, int row) {
        return sheet.cells().value(QString::fromLatin1(column) + QString::number(row));
    };
    // Null stands for a cell that must not exist. A check that fails in here leaves only the
    // lambda, but the test is still marked as failed.
    const auto checkText = [&](const char* column, int row, const char* text) {
        const QString ref = QString::fromLatin1(column) + QString::number(row);
        if (!text) {
            QVERIFY2(!sheet.cells().contains(ref), qPrintable(ref + " should be empty"));
            return;
        }
        QVERIFY2(cell(column, row).isText(), qPrintable(ref));
        QCOMPARE(cell(column, row).value, QString::fromUtf8(text));
    };
    for (int i = 0; i < 4; ++i) {
        // The header takes row 1 and sheet rows count from 1, so the dataset's row 0 is row 2
        // here.
        const int r = i + 2;
        QVERIFY(cell("A", r).isNumber());
        QCOMPARE(cell("A", r).value.toInt(), rows[i].date);
        QCOMPARE(cell("A", r).numberFormat, QStringLiteral("yyyy-mm-dd"));
        checkText("B", r, rows[i].direction);
        checkText("C", r, rows[i].item);
        QVERIFY(cell("D", r).isNumber());
        // The amount carries no style at all, unlike the date, which needs one to show as a date.
        QCOMPARE(cell("D", r).style, -1);
        QCOMPARE(cell("D", r).value.toDouble(), rows[i].amount);
        checkText("E", r, rows[i].member);
        checkText("F", r, rows[i].remark);
    }
    QVERIFY(!sheet.hasRow(6)); // no gap, no total row
}

// Texts that a spreadsheet would turn into a formula, a date, a number or a truth value if they
// were typed in. The last row guards the outer blanks, which are easily lost in XML.
void TestExport::textStaysLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("formula") << "=1+1";
    QTest::newRow("hyperlink") << "=HYPERLINK(\"http://example.com\",\"点我\")";
    QTest::newRow("looks like a date") << "1-2";
    QTest::newRow("leading zeros") << "0012";
    QTest::newRow("plus sign") << "+86 138";
    QTest::newRow("minus sign") << "-5";
    QTest::newRow("at sign") << "@SUM(1)";
    QTest::newRow("boolean word") << "TRUE";
    QTest::newRow("blanks at both ends") << " 两端 ";
}

void TestExport::textStaysLiteral()
{
    QFETCH(QString, text);
    // The text goes into direction, item, member and remark, the four columns checked below; date
    // and amount stay ordinary.
    m_folder->addEntry("2026-03-01", text, text, 1, text, text);
    reload();
    QVERIFY(SheetWriter::write(journal(), outPath()));
    const SheetFile sheet(outPath(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    for (const char* ref : {"B2", "C2", "E2", "F2"}) {
        const SheetFile::Cell cell = sheet.cells().value(QString::fromLatin1(ref));
        // isText() is also false for a cell with a formula, so "=1+1" has to arrive as a plain
        // string.
        QVERIFY2(cell.isText(), ref);
        QCOMPARE(cell.value, text);
        QCOMPARE(cell.style, -1);
    }
}

// The expected numbers have at most 15 significant digits. 0.1 + 0.2 is stored as
// 0.30000000000000004 and comes out as 0.3, and the 16 digits of 1234567890123456 are rounded to
// 1.23456789012346E15.
void TestExport::amountIsItsGeneralForm_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.3";
    QTest::newRow("two decimals") << 1570.55 << "1570.55";
    QTest::newRow("whole") << 100.0 << "100";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("a third") << 1.0 / 3 << "0.333333333333333";
    QTest::newRow("small") << 1.5e-6 << "1.5E-6";
    QTest::newRow("large") << 123456789012.34 << "123456789012.34";
    QTest::newRow("negative") << -12.5 << "-12.5";
    QTest::newRow("fifteen digits") << 999999999999999.0 << "999999999999999";
    QTest::newRow("sixteen digits, rounded") << 1234567890123456.0 << "1.23456789012346E15";
    QTest::newRow("six decimals") << 0.000001 << "1E-6";
}

void TestExport::amountIsItsGeneralForm()
{
    QFETCH(double, stored);
    QFETCH(QString, shown);
    m_folder->addEntry("2026-03-01", "支", "餐饮", stored, "我");
    reload();
    QVERIFY(SheetWriter::write(journal(), outPath()));
    const SheetFile sheet(outPath(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    const SheetFile::Cell cell = sheet.cells().value("D2");
    QVERIFY(cell.isNumber());
    // Compared as numbers, because the file may spell the same value another way, for instance
    // with a small e.
    QCOMPARE(cell.value.toDouble(), shown.toDouble());
    // QCOMPARE forgives the last digits of a double; the cell holds the shown number itself.
    QVERIFY2(cell.value.toDouble() == shown.toDouble(), qPrintable(cell.value));
}

void TestExport::dateIsADateCell_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("serial"); // Excel's day number; 0 where the date stays text
    QTest::newRow("ordinary") << "2026-01-15" << 46037;
    QTest::newRow("leap day") << "2000-02-29" << 36585;
    // Counting 1 January 1900 as day 1, 1 March is really day 60. Excel gives 60 to a 29 February
    // that did not exist, so 1 March is 61.
    QTest::newRow("after Excel's 29 February 1900") << "1900-03-01" << 61;
    // This day lies before day 1 of Excel's count, so it has no serial number to be written as.
    QTest::newRow("before 1900 stays text") << "1899-12-31" << 0;
}

void TestExport::dateIsADateCell()
{
    QFETCH(QString, date);
    QFETCH(int, serial);
    m_folder->addEntry(date, "支", "餐饮", 1, "我");
    reload();
    QVERIFY(SheetWriter::write(journal(), outPath()));
    const SheetFile sheet(outPath(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    const SheetFile::Cell cell = sheet.cells().value("A2");
    // A date left as text must keep its spelling exactly and needs no date format, so the checks
    // below do not apply.
    if (serial == 0) {
        QVERIFY(cell.isText());
        QCOMPARE(cell.value, date);
        return;
    }
    QVERIFY(cell.isNumber());
    // Compared as text: the day number has to be written whole, without a fraction.
    QCOMPARE(cell.value, QString::number(serial));
    QCOMPARE(cell.numberFormat, QStringLiteral("yyyy-mm-dd"));
}

void TestExport::runsOfOneDateKeepEachRowsCell()
{
    // Rows of one date in a row, broken by a date that stays text and taken up again.
    const QStringList dates{"2026-01-02", "2026-01-02", "1899-12-31",
                            "1899-12-31", "2026-01-02", "2026-01-03"};
    for (const QString& date : dates)
        m_folder->addEntry(date, "支", "餐饮", 1, "我");
    // Ordered by 编号 to keep the rows as they were added. Sorted by date, the equal days would
    // stand together and the broken run would be lost.
    journal().runQuery(QStringLiteral("select * from shouzhi order by 编号"));
    QVERIFY(SheetWriter::write(journal(), outPath()));
    const SheetFile sheet(outPath(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    // An empty string marks a row whose date stays text. The fifth row (cell A6) comes back to the
    // first date after two text rows and must get 46024 again, not what the row above it has.
    const QStringList serials{"46024", "46024", "", "", "46024", "46025"};
    for (int i = 0; i < dates.size(); ++i) {
        const SheetFile::Cell cell = sheet.cells().value(QStringLiteral("A%1").arg(i + 2));
        if (serials[i].isEmpty()) {
            QVERIFY2(cell.isText(), qPrintable(dates[i]));
            QCOMPARE(cell.value, dates[i]);
        } else {
            QVERIFY2(cell.isNumber(), qPrintable(dates[i]));
            QCOMPARE(cell.value, serials[i]);
            QCOMPARE(cell.numberFormat, QStringLiteral("yyyy-mm-dd"));
        }
    }
}

void TestExport::progressAndCancel_data()
{
    QTest::addColumn<int>("cancelAt"); // the progress call that answers false; 0 for none
    QTest::addColumn<Calls>("calls");
    // Every 2000 rows from the first, then once with all rows done before packing.
    const Calls all{{0, 2500}, {2000, 2500}, {2500, 2500}};
    // With 2500 rows the steps of 2000 give the calls 0 and 2000, and the closing call gives 2500.
    // A run cancelled at call n must have made exactly the first n of them.
    QTest::newRow("not cancelled") << 0 << all;
    QTest::newRow("cancelled before the first row") << 1 << all.mid(0, 1);
    QTest::newRow("cancelled midway") << 2 << all.mid(0, 2);
    QTest::newRow("cancelled after the last row") << 3 << all;
}

void TestExport::progressAndCancel()
{
    QFETCH(int, cancelAt);
    QFETCH(Calls, calls);
    // A recursive query numbers the rows 1 to 2500 and inserts them in a single statement.
    m_folder->exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2500) "
                   "insert into shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                   "select '2026-02-01', '支', '餐饮', i, '我', '是', '第' || i || '笔' from n");
    reload();
    Calls seen;
    const auto progress = [&](int done, int total) {
        seen.append({done, total});
        // The size after appending is the number of this call, counted from 1. A cancelAt of 0 is
        // therefore never met and the export runs to its end.
        return seen.size() != cancelAt;
    };
    QCOMPARE(SheetWriter::write(journal(), outPath(), progress), cancelAt == 0);
    if (cancelAt != 0) {
        QCOMPARE(seen, calls);
        // Neither the workbook nor a partly written file may remain in the folder.
        QCOMPARE(QDir(scratch("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        return;
    }
    // Packing the file may take a few more calls, each with every row done.
    QCOMPARE(seen.mid(0, calls.size()), calls);
    for (const auto& call : seen.mid(calls.size()))
        QCOMPARE(call, calls.last());
    const SheetFile sheet(outPath(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    // 2500 rows and the header end at row 2501.
    QVERIFY(sheet.hasRow(2501));
    QVERIFY(!sheet.hasRow(2502));
}

void TestExport::failedWriteLeavesNoFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("remark");
    const QString tooLong(32768, QChar(u'长')); // one more than a cell holds
    QTest::newRow("a folder in place of the file") << "out/查账结果.xlsx"
                                                   << "";
    QTest::newRow("the folder missing") << "out/missing/查账结果.xlsx"
                                        << "";
    QTest::newRow("a text too long for a cell") << "out/查账结果.xlsx" << tooLong;
}

// Each row makes the write fail for another reason and then looks at what the out folder holds.
// The listing would also show a partial file or a "missing" folder created on the way.
void TestExport::failedWriteLeavesNoFile()
{
    QFETCH(QString, target);
    QFETCH(QString, remark);
    addRemarkRow(remark);
    reload();
    const bool folderInPlace = QTest::currentDataTag() == QLatin1String("a folder in place of the file");
    if (folderInPlace)
        QVERIFY(QDir().mkdir(scratch(target)));

    QVERIFY(!SheetWriter::write(journal(), scratch(target)));
    const QStringList left = QDir(scratch("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The folder that blocks the target was there before the write, so it alone may be left, and
    // it must still be a folder.
    QCOMPARE(left, folderInPlace ? QStringList{"查账结果.xlsx"} : QStringList());
    if (folderInPlace)
        QVERIFY(QFileInfo(scratch(target)).isDir());
}

void TestExport::opensUntitledCopyInCalc()
{
    // The script has to be in place before the export looks for a spreadsheet.
    useFakeSoffice(true);
    m_folder->addEntry("2026-01-02", "支", "餐饮", 12, "妈妈");
    m_folder->addEntry("2026-01-03", "支", "交通", 3.5, "我");
    m_folder->addEntry("2026-01-04", "收", "工资", 8000, "爸爸");
    reload();
    QSignalSpy moves(&journal(), &Dataset::currentRowChanged);

    QVERIFY(JournalExport::run(journal(), nullptr));
    // The script runs as a process of its own, so its record may appear some time after run() has
    // returned.
    QTRY_VERIFY(QFile::exists(scratch("record.txt")));
    const QStringList arguments = recordedArguments();
    // The -n option makes the office program open the file as a template for a new document, which
    // therefore has no name yet.
    QCOMPARE(arguments.mid(0, 3), (QStringList{"--norestore", "--calc", "-n"}));
    QCOMPARE(arguments.size(), 4);
    const QString file = arguments[3];
    const QFileInfo folder(QFileInfo(file).absolutePath());
    QVERIFY(folder.fileName().startsWith("zhangbu-export-"));
    QCOMPARE(folder.absolutePath(), QFileInfo(scratch("tmp")).absoluteFilePath());
    // Qt keeps four groups of permission bits: owner, current user, group and others. The mask
    // leaves out the current user's group, which overlaps the rest, so the check reads: everything
    // for the owner, nothing for group and others.
    const QFileDevice::Permissions ownerGroupOther(0x7077);
    QCOMPARE(QFile::permissions(folder.absoluteFilePath()) & ownerGroupOther,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const SheetFile sheet(file, m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    // Three entries and the header fill rows 1 to 4.
    QVERIFY(sheet.hasRow(4));
    QVERIFY(!sheet.hasRow(5));
    // Left on the last row, as after walking every row, with one move of the selection.
    QCOMPARE(journal().currentRow(), 2);
    // One signal in all: the selection must jump to the last row and not pass through each row on
    // the way.
    QCOMPARE(moves.count(), 1);
    // With a spreadsheet at hand the desktop's file handler is not used.
    QVERIFY(m_openedUrls.isEmpty());

    // A second export is a second document; the first one's file stays.
    QVERIFY(JournalExport::run(journal(), nullptr));
    // recordedArguments() has removed the first record, so this waits for the second start.
    QTRY_VERIFY(QFile::exists(scratch("record.txt")));
    const QStringList second = recordedArguments();
    QCOMPARE(second.size(), 4);
    // Each export gets a path of its own, so a document still open in the spreadsheet does not
    // lose its file.
    QVERIFY(second[3] != file);
    QVERIFY(QFile::exists(file));
    QVERIFY(QFile::exists(second[3]));
}

void TestExport::opensFileAddressWithoutCalc()
{
    useFakeSoffice(false);
    reload();
    QVERIFY(JournalExport::run(journal(), nullptr));
    // The address arrives through the handler set in init(), so no real desktop program is opened.
    QCOMPARE(m_openedUrls.size(), 1);
    const QUrl url = m_openedUrls[0];
    QVERIFY(url.isLocalFile());
    QCOMPARE(QFileInfo(url.toLocalFile()).fileName(), QStringLiteral("查账结果.xlsx"));
    const SheetFile sheet(url.toLocalFile(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    // The six header cells alone, as the journal is empty.
    QCOMPARE(sheet.cells().size(), 6);
    QCOMPARE(journal().currentRow(), -1); // an empty result leaves it as it is
}

void TestExport::failedExportOpensNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("no temporary folder") << "tmpdir";
    QTest::newRow("a text too long for a cell") << "long";
    QTest::newRow("the spreadsheet does not start") << "start";
}

// However the export fails, run() must return false, leave no export folder, open nothing and keep
// the selected row.
void TestExport::failedExportOpensNothing()
{
    QFETCH(QString, failure);
    // In the "start" case the script exists and is executable, but its interpreter does not exist,
    // so only the start itself fails, after the file was written.
    useFakeSoffice(true, failure == "start" ? "/nonexistent/sh" : "/bin/sh");
    addRemarkRow(failure == "long" ? QString(32768, QChar(u'长')) : QString());
    addRemarkRow(QString());
    reload();
    // Row 0 of two: a successful export would move the selection to row 1, so finding it unmoved
    // at the end means something.
    journal().setCurrentRow(0);
    if (failure == "tmpdir") {
        // An ordinary file is named as the temporary folder, and no folder can be created inside a
        // file.
        QFile blocker(scratch("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        qputenv("TMPDIR", QFile::encodeName(blocker.fileName()));
    }

    QVERIFY(!JournalExport::run(journal(), nullptr));
    QCOMPARE(exportFolders(), QStringList());
    QVERIFY(!QFile::exists(scratch("record.txt")));
    QVERIFY(m_openedUrls.isEmpty());
    QCOMPARE(journal().currentRow(), 0);
}

void TestExport::removeEarlierFilesKeepsForeignFiles()
{
    // Sets up two export folders of the program's own and several things that merely resemble
    // them, then checks what removeEarlierFiles() takes and what it leaves.
    const QDir tmp(scratch("tmp"));
    // Gives back whether the file was really made, so that each QVERIFY around it catches a setup
    // that went wrong.
    const auto touch = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    // One folder stands for a finished export; the next, with a .part file, for one that broke off
    // while writing.
    const QString done = ExportFolder::create();
    const QString interrupted = ExportFolder::create();
    QVERIFY(!done.isEmpty() && !interrupted.isEmpty());
    QVERIFY(touch(done + "/查账结果.xlsx"));
    QVERIFY(touch(interrupted + "/查账结果.xlsx.part"));
    QVERIFY(touch(interrupted + "/笔记.txt")); // the user's own file
    // Not of this program's making: another name, a folder open to others, a link.
    QVERIFY(tmp.mkdir("other"));
    QVERIFY(touch(tmp.filePath("other/查账结果.xlsx")));
    QVERIFY(touch(tmp.filePath("查账结果.xlsx")));
    QVERIFY(tmp.mkdir("zhangbu-export-open00"));
    // The mode lets group and others read and enter the folder, unlike the owner-only folders that
    // an export makes. The matching name alone must not be enough to have it emptied.
    QVERIFY(QFile::setPermissions(tmp.filePath("zhangbu-export-open00"),
                                  QFileDevice::Permissions(0x7555) | QFileDevice::WriteOwner));
    QVERIFY(touch(tmp.filePath("zhangbu-export-open00/查账结果.xlsx")));
    // The link has a matching name but leads to "other". Following it would delete the workbook
    // there, which the checks below expect to find.
    QVERIFY(QFile::link(tmp.filePath("other"), tmp.filePath("zhangbu-export-link00")));

    JournalExport::removeEarlierFiles();
    // A folder left empty goes as well.
    QVERIFY(!QFileInfo::exists(done));
    // The .part file is gone but the note stays, and for its sake the folder too.
    QCOMPARE(QDir(interrupted).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"笔记.txt"});
    QVERIFY(QFile::exists(tmp.filePath("other/查账结果.xlsx")));
    QVERIFY(QFile::exists(tmp.filePath("查账结果.xlsx")));
    QVERIFY(QFile::exists(tmp.filePath("zhangbu-export-open00/查账结果.xlsx")));
    // The link itself must still be there, and still be a link.
    QVERIFY(QFileInfo(tmp.filePath("zhangbu-export-link00")).isSymLink());
}

// Needs a full application object, as opening addresses through QDesktopServices belongs to Qt's
// GUI part.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
