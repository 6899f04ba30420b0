/*
 * Writes workbooks from a ledger made for the test and reads them back with SheetFile, so the
 * checks look at the finished file and not at the writer's inner state. Rows go into the ledger
 * through m_folder and reach the journal dataset after reload; from there SheetWriter makes a file
 * at a given path, while JournalExport adds the export folder and the start of the spreadsheet.
 * PATH, TMPDIR and the handler of file addresses are swapped for the test's own and put back by
 * cleanup, so a test may change them freely.
 */
#include "ExportFolder.h"
#include "JournalExport.h"
#include "SheetFile.h"
#include "SheetWriter.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"

#include <climits>
#include <csignal>
#include <dirent.h>
#include <memory>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Calls = QList<QPair<int, int>>;
// Lets Calls serve as a column of test data. The alias is needed too: the comma inside QPair<int,
// int> would split the macro's argument in two.
Q_DECLARE_METATYPE(Calls)

namespace {

// The files this process holds open whose path starts with prefix, as the
// kernel names them ("…/tmp.Ab12Cd (deleted)" for a scratch file already unlinked).
QStringList openFilesUnder(const QString& prefix)
{
    QStringList files;
    // If the folder cannot be opened, the answer is a list with one message, so a comparison with
    // an empty list fails and says why.
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (!descriptors)
        return {QStringLiteral("/proc/self/fd cannot be read")};
    while (const dirent* entry = ::readdir(descriptors)) {
        char target[PATH_MAX];
        const QByteArray link = QByteArrayLiteral("/proc/self/fd/") + entry->d_name;
        // readlink writes no closing NUL, so the returned length decides how much of the buffer
        // counts. The entries "." and ".." are no links: it gives -1 for them and they drop out as
        // empty names.
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        const QString file = length > 0 ? QFile::decodeName(QByteArray(target, int(length))) : QString();
        // The kernel gives resolved paths, so callers pass a canonical prefix. One that leads
        // through a link would match nothing and hide a file left open.
        if (file.startsWith(prefix))
            files << file;
    }
    ::closedir(descriptors);
    return files;
}

// While it lives, no file of this process may grow past the given size: a write
// beyond fails with EFBIG, as on a disk that fills up, instead of ending the process.
class FileSizeLimit final
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        // Ignored before the limit is set, because the signal's default action ends the process.
        // With it ignored, the write returns an error the writer can report.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        // Lowers the soft limit alone. A process without special rights could not raise the hard
        // limit again, and the destructor has to restore the old state.
        const rlimit limit{bytes, m_before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse, so the old signal handler comes back when the limit no longer applies.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    // Not copyable, as a second object would restore the limit while the first still relies on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    void (*m_handler)(int) = SIG_DFL;
};

} // namespace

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
    void unwritableCharacterIsReplaced_data();
    void unwritableCharacterIsReplaced();
    void overLongTextIsCut_data();
    void overLongTextIsCut();
    void amountIsItsGeneralForm_data();
    void amountIsItsGeneralForm();
    void dateIsADateCell_data();
    void dateIsADateCell();
    void runsOfOneDateKeepEachRowsCell();
    void progressAndCancel_data();
    void progressAndCancel();
    void failedWriteLeavesNoFile_data();
    void failedWriteLeavesNoFile();
    void moreRowsThanASheetHoldsIsSaid();
    void opensUntitledCopyInCalc();
    void opensFileAddressWithoutCalc();
    void failedExportOpensNothing_data();
    void failedExportOpensNothing();
    void missingTemporaryFolderFallsBack_data();
    void missingTemporaryFolderFallsBack();
    void removeEarlierFilesKeepsForeignFiles();
    void removeEarlierFilesKeepsRunningCopies();

private:
    // The dataset belongs to m_data, so the reference holds from init to cleanup and no longer.
    Dataset& journal() { return m_data->ADOQuery1(); }
    // Entries added through m_folder go to the ledger behind the dataset's back and show in
    // journal() after this call.
    void reload() { m_data->journalReloadFull(); }
    QString scratch(const QString& name) const { return m_scratch->filePath(name); }
    // Kept in a folder of its own, so a test can list that folder to see whether a failed export
    // left anything.
    QString outPath() const { return scratch(QStringLiteral("out/查账结果.xlsx")); }
    // PATH holds only the test's own bin folder, with or without a fake soffice.
    void useFakeSoffice(bool present, const QByteArray& interpreter = "/bin/sh");
    QStringList recordedArguments() const;
    QStringList exportFolders() const;
    void addRemarkRow(const QString& remark);
    void addRows(int count);
    // A temporary folder whose path is so long that no folder can be made in it.
    QString folderTooDeepForAnother();
    // Starts another copy's export folder holder; its folder, or empty.
    QString startHolder(QProcess& holder);

    // Full path, looked up while PATH is still the real one. Once useFakeSoffice has replaced
    // PATH, the bare name would not be found.
    QString m_unzip;
    QByteArray m_path;
    // Null when the variable was not set, which cleanup tells apart from a variable set to
    // nothing.
    QByteArray m_tmpdir;
    std::unique_ptr<TempProgramFolder> m_folder;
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
    // Qt calls the slot by its name, which is why openUrl is a public slot and not a plain method.
    // File addresses opened by an export then land in m_openedUrls and start no program.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
    m_openedUrls.clear();
}

void TestExport::cleanup()
{
    // Taken back so that no address is sent to this object after the test.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    qputenv("PATH", m_path);
    if (m_tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_tmpdir);
    // The data module goes before the folder that holds its ledger.
    m_data.reset();
    m_folder.reset();
    m_scratch.reset();
}

// The fake writes down the arguments it was given, one to a line, and ends. A test that passes an
// interpreter which does not exist gets a file that is found on PATH yet cannot be run.
void TestExport::useFakeSoffice(bool present, const QByteArray& interpreter)
{
    const QString soffice = scratch(QStringLiteral("bin/soffice"));
    QFile::remove(soffice);
    if (present) {
        const QByteArray record = QFile::encodeName(scratch(QStringLiteral("record.txt")));
        QFile script(soffice);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The record is written under another name and then renamed, so record.txt is complete
        // from the moment it exists. mv has its full path because PATH leads to the test's bin
        // folder, where there is none.
        script.write("#!" + interpreter + "\nprintf '%s\\n' \"$@\" > '" + record + ".tmp' && /bin/mv '" +
                     record + ".tmp' '" + record + "'\n");
        script.close();
        QVERIFY(
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    // Set even when no fake is wanted, so that a soffice installed on the machine is not found in
    // its place.
    qputenv("PATH", QFile::encodeName(scratch(QStringLiteral("bin"))));
}

QStringList TestExport::recordedArguments() const
{
    QFile record(scratch(QStringLiteral("record.txt")));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments = QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'));
    // The script ends each argument with a line break, so the split leaves one empty piece at the
    // end: "a\nb\n" gives "a", "b" and "".
    arguments.removeLast();
    // Removed once read, so the next wait for record.txt waits for the next start and not for this
    // old record.
    record.remove();
    return arguments;
}

// Looks in the test's own tmp folder. Export folders made while TMPDIR points elsewhere do not
// show up here.
QStringList TestExport::exportFolders() const
{
    return QDir(scratch(QStringLiteral("tmp")))
        .entryList({QStringLiteral("zhangbu-export-*")}, QDir::AllEntries);
}

void TestExport::addRemarkRow(const QString& remark)
{
    m_folder->addEntry(QStringLiteral("2026-03-01"), QStringLiteral("支"), QStringLiteral("餐饮"), 9,
                       QStringLiteral("我"), remark);
}

// A recursive query counts from 1 to count, so each row has its own amount and remark. The first
// row comes before the limit is tested, so a count below 1 still inserts one.
void TestExport::addRows(int count)
{
    m_folder->exec(
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                       "insert into shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                       "select '2026-02-01', '支', '餐饮', i, '我', '是', '第' || i || '笔' from n")
            .arg(count));
}

QString TestExport::folderTooDeepForAnother()
{
    // Below PATH_MAX itself, but not with "/zhangbu-export-XXXXXX" added.
    QString path = scratch(QStringLiteral("deep"));
    // A step is 201 characters, which keeps each folder name at 200 and under the usual limit of
    // 255 for a single name.
    const QString step = QLatin1Char('/') + QString(200, QLatin1Char('d'));
    while (path.size() + step.size() < PATH_MAX - 16)
        path += step;
    // Fills up to exactly PATH_MAX - 16. With a PATH_MAX of 4096 the path has 4080 characters, and
    // the 22 of "/zhangbu-export-XXXXXX" would make 4102. The last name stays within 200 letters,
    // as the loop stops less than one step short.
    path += QLatin1Char('/') + QString(PATH_MAX - 17 - path.size(), QLatin1Char('d'));
    return QDir().mkpath(path) ? path : QString();
}

// On return the holder is still running and keeps its folder. The caller ends it, by closing its
// input or by killing it.
QString TestExport::startHolder(QProcess& holder)
{
    holder.start(QStringLiteral(ZB_EXPORT_FOLDER_HOLDER), QStringList());
    if (!holder.waitForStarted(10000))
        return {};
    // Output may arrive in pieces, so this waits for a whole line. Reading earlier could give half
    // a path.
    while (!holder.canReadLine()) {
        if (!holder.waitForReadyRead(10000))
            return {};
    }
    return QFile::decodeName(holder.readLine()).trimmed();
}

void TestExport::emptyResultGivesHeaderAlone()
{
    reload();
    QVERIFY(SheetWriter::write(journal(), outPath()));
    const SheetFile sheet(outPath(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));

    const QStringList header{"日期", "方向", "项目", "金额", "成员", "备注"};
    const QStringList refs{"A1", "B1", "C1", "D1", "E1", "F1"};
    // Compares every key of the sheet, so a stray cell in another row or column fails here too.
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
    // 16384 is the number of columns a sheet has, so the single entry covers them all.
    QCOMPARE(sheet.columns()[0].max, 16384);
    // 10 + 5/7 is 10.714…, or 2742.86 steps of 1/256. Cut to 2742 steps it is 10.7109375, which a
    // double holds exactly.
    QCOMPARE(sheet.columns()[0].width, 10.7109375);
    QVERIFY(sheet.columns()[0].custom);
}

void TestExport::rowsFollowTheDataset()
{
    // Inserted out of order; the journal holds them newest date first.
    m_folder->addEntry("2026-01-02", "支", "餐饮--早餐", 12, "妈妈", "");
    m_folder->addEntry("2026-01-04", "收", "工资", 8000.5, "爸爸", "一月");
    // This row has null for item, member and remark, against the empty remark in the first row
    // added. Both kinds must end as cells that are not written.
    m_folder->exec("insert into shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                   "values ('2026-01-01', '支', null, 5, null, '是', null)");
    m_folder->addEntry("2026-01-03", "支", "交通", 3.5, "我", "地铁");
    reload();
    // Moved before the spy is made, so the spy counts moves by the export and not this one.
    journal().setCurrentRow(1);
    QSignalSpy moves(&journal(), &Dataset::currentRowChanged);

    QVERIFY(SheetWriter::write(journal(), outPath()));
    QCOMPARE(moves.count(), 0); // read by row index, the grid's selection stays
    const SheetFile sheet(outPath(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));

    struct Row
    {
        int date;
        const char* direction;
        const char* item;
        double amount;
        const char* member;
        const char* remark;
    };
    // In the order of the journal, newest first: 46026 is 4 January 2026 and 46023 is 1 January. A
    // null pointer stands for a cell that must be absent.
    const Row rows[] = {{46026, "收", "工资", 8000.5, "爸爸", "一月"},
                        {46025, "支", "交通", 3.5, "我", "地铁"},
                        {46024, "支", "餐饮--早餐", 12, "妈妈", nullptr},
                        {46023, "支", nullptr, 5, nullptr, nullptr}};
    const auto cell = [&sheet](const char* column, int row) {
        return sheet.cells().value(QString::fromLatin1(column) + QString::number(row));
    };
    // A failed check in here leaves the lambda alone, not the test. The failure is recorded and
    // the remaining cells are still looked at.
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
        // Row 1 is the header, so entry 0 of the table is sheet row 2.
        const int r = i + 2;
        QVERIFY(cell("A", r).isNumber());
        QCOMPARE(cell("A", r).value.toInt(), rows[i].date);
        QCOMPARE(cell("A", r).numberFormat, QStringLiteral("yyyy-mm-dd"));
        checkText("B", r, rows[i].direction);
        checkText("C", r, rows[i].item);
        QVERIFY(cell("D", r).isNumber());
        // The amount carries no style, unlike the date beside it, so the spreadsheet shows it in
        // its General form.
        QCOMPARE(cell("D", r).style, -1);
        QCOMPARE(cell("D", r).value.toDouble(), rows[i].amount);
        checkText("E", r, rows[i].member);
        checkText("F", r, rows[i].remark);
    }
    QVERIFY(!sheet.hasRow(6)); // no gap, no total row
}

void TestExport::textStaysLiteral_data()
{
    // Texts that a spreadsheet would turn into a formula, a number, a date or a truth value if
    // they were typed into a cell, and one whose outer blanks XML reading could lose.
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
    // The same text fills the four text columns B, C, E and F, since each of them takes free text
    // and must treat it alike.
    m_folder->addEntry("2026-03-01", text, text, 1, text, text);
    reload();
    QVERIFY(SheetWriter::write(journal(), outPath()));
    const SheetFile sheet(outPath(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    for (const char* ref : {"B2", "C2", "E2", "F2"}) {
        const SheetFile::Cell cell = sheet.cells().value(QString::fromLatin1(ref));
        QVERIFY2(cell.isText(), ref);
        QCOMPARE(cell.value, text);
        QCOMPARE(cell.style, -1);
    }
}

void TestExport::unwritableCharacterIsReplaced_data()
{
    // Texts another program may have written into the ledger. (An unpaired
    // surrogate cannot come from it: the ledger's UTF-8 is read with U+FFFD for
    // a broken sequence.)
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reads"); // the cell as the spreadsheet reads it back
    const QString bad(QChar::ReplacementCharacter);
    // Codes above U+FFFF become two UTF-16 units, which a single QChar cannot hold.
    const auto ucs4 = [](char32_t code) { return QString::fromUcs4(&code, 1); };
    QTest::newRow("U+FFFE") << QStringLiteral("账\uFFFE单") << "账" + bad + "单";
    QTest::newRow("U+FFFF") << QStringLiteral("\uFFFF") << bad;
    QTest::newRow("U+FDD0 and U+FDEF") << QStringLiteral("\uFDD0x\uFDEF") << bad + "x" + bad;
    // Each of these takes two UTF-16 units but is replaced as one character: two of them in a row
    // give two U+FFFD, not four.
    QTest::newRow("last two of planes 1 and 16")
        << ucs4(0x1FFFE) + ucs4(0x1FFFF) + "-" + ucs4(0x10FFFF) << bad + bad + "-" + bad;
    QTest::newRow("NUL") << QStringLiteral("前") + QChar(u'\0') + QStringLiteral("后") << "前" + bad + "后";
    // Kept as they are: characters next to the ones replaced, and control
    // characters, which the sheet holds as escapes.
    QTest::newRow("surrogate pair and U+FFFD")
        << ucs4(0x1F4B0) + bad + QStringLiteral("\uFFFC") << ucs4(0x1F4B0) + bad + QStringLiteral("\uFFFC");
    QTest::newRow("control characters") << QStringLiteral("a\u0001\tb\r\n\u001F") << "a\u0001\tb\r\n\u001F";
}

void TestExport::unwritableCharacterIsReplaced()
{
    QFETCH(QString, text);
    QFETCH(QString, reads);
    m_folder->addEntry("2026-03-01", text, text, 1, text, text);
    reload();
    // Shows that the ledger and the dataset pass the text on unchanged, so a replacement found in
    // the file was made by the writer.
    QCOMPARE(journal().displayText(0, journal().fieldIndex(QStringLiteral("备注"))), text);
    QVERIFY(SheetWriter::write(journal(), outPath()));
    // The sheet's XML is well-formed: it parses to the end.
    const SheetFile sheet(outPath(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    for (const char* ref : {"B2", "C2", "E2", "F2"}) {
        const SheetFile::Cell cell = sheet.cells().value(QString::fromLatin1(ref));
        QVERIFY2(cell.isText(), ref);
        // Control characters stand in the file as "_x0001_" and the like. asRead undoes that
        // before the comparison.
        QCOMPARE(SheetFile::asRead(cell.value), reads);
    }
}

void TestExport::overLongTextIsCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reads"); // the cell as the spreadsheet reads it back
    const QString mark(QChar(u'…'));
    // A pair is cut whole or not at all: 16383 pairs are 32766 units, and the mark fills the last
    // of the 32767.
    const QString pair = QStringLiteral("💰");
    // The limit of 32767 holds for the text as written, too. 2520 escapes take 2520 × 13 = 32760
    // characters and the mark one more, 32761; another escape would reach 32774. Read back, that
    // is 2520 × 7 + 1 = 17641 characters.
    const QString escape = QStringLiteral("_x0041_"); // written as "_x005F_x0041_", 13 characters
    QTest::newRow("exactly a cell") << QString(32767, QChar(u'长')) << QString(32767, QChar(u'长'));
    // The mark counts towards the limit, so a text that is one too long loses two characters:
    // 32766 are kept and the mark is the last.
    QTest::newRow("one more than a cell")
        << QString(32768, QChar(u'长')) << QString(32766, QChar(u'长')) + mark;
    QTest::newRow("100 000 characters")
        << QString(100000, QChar(u'长')) << QString(32766, QChar(u'长')) + mark;
    // 20 000 characters, but 40 000 UTF-16 units when read back.
    QTest::newRow("surrogate pairs") << pair.repeated(20000) << pair.repeated(16383) + mark;
    // 3 000 escapes read back as 21 000 characters, but are written as 39 000.
    QTest::newRow("escapes, longer as written") << escape.repeated(3000) << escape.repeated(2520) + mark;
}

void TestExport::overLongTextIsCut()
{
    QFETCH(QString, text);
    QFETCH(QString, reads);
    addRemarkRow(text);
    reload();
    QString failure;
    QVERIFY2(SheetWriter::write(journal(), outPath(), {}, &failure), qPrintable(failure));
    const SheetFile sheet(outPath(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    const SheetFile::Cell cell = sheet.cells().value("F2");
    QVERIFY(cell.isText());
    const QString read = SheetFile::asRead(cell.value);
    // Sizes come first, so a wrong cut is reported as two numbers before texts of many thousand
    // characters are compared.
    QCOMPARE(read.size(), reads.size());
    QCOMPARE(read, reads);
    QVERIFY(read.size() <= 32767);
    // The other cells of the row are there as ever.
    QCOMPARE(sheet.cells().value("C2").value, QStringLiteral("餐饮"));
}

void TestExport::amountIsItsGeneralForm_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown");
    // The sum is stored as 0.30000000000000004. Fifteen significant digits turn it back into the
    // 0.3 a user expects.
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.3";
    QTest::newRow("two decimals") << 1570.55 << "1570.55";
    QTest::newRow("whole") << 100.0 << "100";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("a third") << 1.0 / 3 << "0.333333333333333";
    QTest::newRow("small") << 1.5e-6 << "1.5E-6";
    QTest::newRow("large") << 123456789012.34 << "123456789012.34";
    QTest::newRow("negative") << -12.5 << "-12.5";
    QTest::newRow("fifteen digits") << 999999999999999.0 << "999999999999999";
    // The sixteenth digit is rounded away: 1234567890123456 becomes 1.23456789012346E15.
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
    // Both sides are compared as numbers, so the file may spell 1.5E-6 in another way as long as
    // it means the same double.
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
    // Excel counts a 29 February 1900 that did not exist as day 60, so 1 March is 61 and later
    // dates sit one higher than a true count from 1 January 1900 = 1.
    QTest::newRow("after Excel's 29 February 1900") << "1900-03-01" << 61;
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
    // The day numbers begin in 1900, so an earlier date has none and is kept as the text the
    // ledger holds.
    if (serial == 0) {
        QVERIFY(cell.isText());
        QCOMPARE(cell.value, date);
        return;
    }
    QVERIFY(cell.isNumber());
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
    // Ordered by 编号 to keep the order of insertion. The journal's own order by date would gather
    // equal dates and lose the interrupted run this test is about.
    journal().runQuery(QStringLiteral("select * from shouzhi order by 编号"));
    QVERIFY(SheetWriter::write(journal(), outPath()));
    const SheetFile sheet(outPath(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    // An empty string marks a row whose date stays text. The fifth row must get 46024 again
    // although text rows lie between, and the sixth must not inherit it.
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
    QTest::newRow("not cancelled") << 0 << all;
    // The writer stops at the first false, so cancelling at call n leaves exactly the first n
    // calls.
    QTest::newRow("cancelled before the first row") << 1 << all.mid(0, 1);
    QTest::newRow("cancelled midway") << 2 << all.mid(0, 2);
    QTest::newRow("cancelled after the last row") << 3 << all;
}

void TestExport::progressAndCancel()
{
    QFETCH(int, cancelAt);
    QFETCH(Calls, calls);
    // 2500 rows are enough for one full step of 2000 and a shorter rest, which tells the regular
    // calls from the final one.
    m_folder->exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2500) "
                   "insert into shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                   "select '2026-02-01', '支', '餐饮', i, '我', '是', '第' || i || '笔' from n");
    reload();
    Calls seen;
    const auto progress = [&](int done, int total) {
        seen.append({done, total});
        // The size counts from 1 here, so a cancelAt of 0 is not reached and the export runs
        // through.
        return seen.size() != cancelAt;
    };
    // A cancelled export returns false, the same answer as a failed one.
    QCOMPARE(SheetWriter::write(journal(), outPath(), progress), cancelAt == 0);
    if (cancelAt != 0) {
        QCOMPARE(seen, calls);
        QCOMPARE(QDir(scratch("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // The scratch file that held the rows is closed, its space given back.
        QCOMPARE(openFilesUnder(QFileInfo(scratch("out")).canonicalFilePath()), QStringList());
        return;
    }
    // Packing the file may take a few more calls, each with every row done.
    QCOMPARE(seen.mid(0, calls.size()), calls);
    for (const auto& call : seen.mid(calls.size()))
        QCOMPARE(call, calls.last());
    const SheetFile sheet(outPath(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    // 2500 rows below the header end in sheet row 2501.
    QVERIFY(sheet.hasRow(2501));
    QVERIFY(!sheet.hasRow(2502));
}

void TestExport::failedWriteLeavesNoFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("reason"); // how the failure ends
    QTest::newRow("a folder in place of the file") << "out/查账结果.xlsx" << 1 << "（那里已有同名的文件夹）";
    QTest::newRow("the folder missing") << "out/missing/查账结果.xlsx" << 1 << "（文件夹不存在）";
    // The file is written to /dev/full, as to a disk that is full.
    QTest::newRow("the disk full while packing") << "out/查账结果.xlsx" << 3000 << "（磁盘已满）";
    QTest::newRow("the file size limit while writing the rows")
        << "out/查账结果.xlsx" << 3000 << "（文件超出了系统允许的大小）";
}

void TestExport::failedWriteLeavesNoFile()
{
    QFETCH(QString, target);
    QFETCH(int, rows);
    QFETCH(QString, reason);
    addRows(rows);
    reload();
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const bool folderInPlace = tag == QLatin1String("a folder in place of the file");
    if (folderInPlace)
        QVERIFY(QDir().mkdir(scratch(target)));
    // The workbook is built under its name with ".part" added. With a link of that name in place,
    // the bytes go to /dev/full, which answers every write as a full disk does.
    if (tag.startsWith(QLatin1String("the disk full")))
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), scratch(target) + QStringLiteral(".part")));

    QString failure;
    bool written = false;
    {
        // The limit lives in this block alone, so it is lifted before the checks run. 64 KB is
        // less than the rows need, so the writing hits it before the workbook is packed.
        std::unique_ptr<FileSizeLimit> limit;
        if (tag.startsWith(QLatin1String("the file size limit")))
            limit = std::make_unique<FileSizeLimit>(64 * 1024);
        written = SheetWriter::write(journal(), scratch(target), {}, &failure);
    }
    QVERIFY(!written);
    QVERIFY2(failure.startsWith(QStringLiteral("无法写入文件“%1”").arg(scratch(target))),
             qPrintable(failure));
    QVERIFY2(failure.endsWith(reason), qPrintable(failure));
    const QStringList left = QDir(scratch("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // A folder that was there before the export must survive it. In the other cases the out folder
    // has to be empty.
    QCOMPARE(left, folderInPlace ? QStringList{"查账结果.xlsx"} : QStringList());
    if (folderInPlace)
        QVERIFY(QFileInfo(scratch(target)).isDir());
    // Not one file of the export stays open.
    QCOMPARE(openFilesUnder(QFileInfo(scratch("out")).canonicalFilePath()), QStringList());
}

void TestExport::moreRowsThanASheetHoldsIsSaid()
{
    // One more row than a sheet holds below its header.
    journal().runQuery(
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                       "where i < 1048576) select '2026-01-01' as 日期, '支' as 方向, i as 金额 "
                       "from n"));
    // The query makes up the rows, so no entry has to be stored. A sheet has 1048576 rows and the
    // header takes one, which leaves room for 1048575.
    QCOMPARE(journal().recordCount(), 1048576);
    QString failure;
    QVERIFY(!SheetWriter::write(journal(), outPath(), {}, &failure));
    QCOMPARE(failure, QStringLiteral("要导出的 1048576 条记录超过了一张工作表最多能容纳的 1048575 条"));
    QCOMPARE(QDir(scratch("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestExport::opensUntitledCopyInCalc()
{
    useFakeSoffice(true);
    m_folder->addEntry("2026-01-02", "支", "餐饮", 12, "妈妈");
    m_folder->addEntry("2026-01-03", "支", "交通", 3.5, "我");
    m_folder->addEntry("2026-01-04", "收", "工资", 8000, "爸爸");
    reload();
    QSignalSpy moves(&journal(), &Dataset::currentRowChanged);

    QVERIFY(JournalExport::run(journal(), nullptr));
    // The spreadsheet is a process of its own and may write its record after run has returned, so
    // this waits for it.
    QTRY_VERIFY(QFile::exists(scratch("record.txt")));
    const QStringList arguments = recordedArguments();
    // -n opens the file as a template for a new untitled document, so saving in the spreadsheet
    // does not write over the exported file.
    QCOMPARE(arguments.mid(0, 3), (QStringList{"--norestore", "--calc", "-n"}));
    QCOMPARE(arguments.size(), 4);
    const QString file = arguments[3];
    const QFileInfo folder(QFileInfo(file).absolutePath());
    QVERIFY(folder.fileName().startsWith("zhangbu-export-"));
    QCOMPARE(folder.absolutePath(), QFileInfo(scratch("tmp")).absoluteFilePath());
    // Qt keeps separate bits for the owner, the current user, the group and others. The mask
    // leaves out 0x0700, the current user's, which would only mirror the owner's here. What
    // remains must be read, write and enter for the owner and nothing for anyone else.
    const QFileDevice::Permissions ownerGroupOther(0x7077);
    QCOMPARE(QFile::permissions(folder.absoluteFilePath()) & ownerGroupOther,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const SheetFile sheet(file, m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    // Three entries below the header end in row 4.
    QVERIFY(sheet.hasRow(4));
    QVERIFY(!sheet.hasRow(5));
    // Left on the last row, as after walking every row, with one move of the selection.
    QCOMPARE(journal().currentRow(), 2);
    QCOMPARE(moves.count(), 1);
    QVERIFY(m_openedUrls.isEmpty());

    // A second export is a second document; the first one's file stays.
    QVERIFY(JournalExport::run(journal(), nullptr));
    QTRY_VERIFY(QFile::exists(scratch("record.txt")));
    const QStringList second = recordedArguments();
    QCOMPARE(second.size(), 4);
    // A new export gets a new folder, so the path differs although the file name is the same.
    QVERIFY(second[3] != file);
    QVERIFY(QFile::exists(file));
    QVERIFY(QFile::exists(second[3]));
}

void TestExport::opensFileAddressWithoutCalc()
{
    useFakeSoffice(false);
    reload();
    QVERIFY(JournalExport::run(journal(), nullptr));
    // No wait is needed here, because the slot is called directly while run is still working.
    QCOMPARE(m_openedUrls.size(), 1);
    const QUrl url = m_openedUrls[0];
    QVERIFY(url.isLocalFile());
    QCOMPARE(QFileInfo(url.toLocalFile()).fileName(), QStringLiteral("查账结果.xlsx"));
    const SheetFile sheet(url.toLocalFile(), m_unzip);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    // The six header cells, as the journal has no entries.
    QCOMPARE(sheet.cells().size(), 6);
    QCOMPARE(journal().currentRow(), -1); // an empty result leaves it as it is
}

void TestExport::failedExportOpensNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("says"); // the start of what the failure says; empty: nothing
    QTest::addColumn<QString>("reason");
    // %1 is filled with the temporary folder's canonical path when the message is checked. In the
    // third case the random end of the export folder's name lies between the two parts compared.
    QTest::newRow("a temporary folder too deep for another") << "deep"
                                                             << "无法在临时文件夹“%1”中建立导出文件夹"
                                                             << "（路径太长）";
    QTest::newRow("a temporary folder without write permission") << "readonly"
                                                                 << "无法在临时文件夹“%1”中建立导出文件夹"
                                                                 << "（没有写入权限）";
    QTest::newRow("the workbook cannot be written") << "full"
                                                    << "无法写入文件“%1/zhangbu-export-"
                                                    << "/查账结果.xlsx”（文件超出了系统允许的大小）";
    QTest::newRow("the spreadsheet does not start") << "start"
                                                    << ""
                                                    << "";
}

void TestExport::failedExportOpensNothing()
{
    QFETCH(QString, failure);
    QFETCH(QString, says);
    QFETCH(QString, reason);
    // The kernel refuses a script whose interpreter does not exist, so the fake is found and
    // executable, yet its start fails.
    useFakeSoffice(true, failure == "start" ? "/nonexistent/sh" : "/bin/sh");
    addRows(failure == "full" ? 3000 : 2);
    reload();
    // A successful export moves the selection to the last row, so starting on the first of the
    // rows shows that a failed one leaves it alone.
    journal().setCurrentRow(0);
    QString location = scratch("tmp");
    if (failure == "deep") {
        location = folderTooDeepForAnother();
        QVERIFY(!location.isEmpty());
        qputenv("TMPDIR", QFile::encodeName(location));
    }
    if (failure == "readonly") {
        if (::geteuid() == 0)
            QSKIP("the superuser writes into a folder without write permission");
        QVERIFY(QFile::setPermissions(location, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    // Runs on every way out, failed checks included. Without write permission the files in the
    // folder could not be removed when the scratch folder is cleared.
    const auto writable = qScopeGuard([&] {
        QFile::setPermissions(scratch("tmp"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });

    // Filled beforehand to show that run clears the text even when it has nothing to say about the
    // failure.
    QString said = QStringLiteral("not set");
    bool opened = false;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (failure == "full")
            limit = std::make_unique<FileSizeLimit>(64 * 1024);
        opened = JournalExport::run(journal(), nullptr, &said);
    }
    QVERIFY(!opened);
    // The messages name the resolved path, and so does the kernel's list of open files. The path
    // as set may lead through a link.
    const QString canonical = QFileInfo(location).canonicalFilePath();
    if (says.isEmpty()) {
        QCOMPARE(said, QString());
    } else {
        QVERIFY2(said.startsWith(says.arg(canonical)), qPrintable(said));
        QVERIFY2(said.endsWith(reason), qPrintable(said));
    }
    QCOMPARE(exportFolders(), QStringList());
    // The slash keeps a neighbour whose name merely begins the same way from matching.
    QCOMPARE(openFilesUnder(canonical + QLatin1Char('/')), QStringList());
    QVERIFY(!QFile::exists(scratch("record.txt")));
    QVERIFY(m_openedUrls.isEmpty());
    QCOMPARE(journal().currentRow(), 0);
}

void TestExport::missingTemporaryFolderFallsBack_data()
{
    QTest::addColumn<QString>("tmpdir");
    QTest::newRow("a folder that does not exist") << "missing/tmp";
    QTest::newRow("a file") << "blocker";
    QTest::newRow("empty") << "";
}

// The export folder goes to the system's temporary folder, never the root.
void TestExport::missingTemporaryFolderFallsBack()
{
    QFETCH(QString, tmpdir);
    // Creates an empty file. As TMPDIR it is a path that exists but cannot hold a folder.
    QFile blocker(scratch("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    qputenv("TMPDIR", tmpdir.isEmpty() ? QByteArray() : QFile::encodeName(scratch(tmpdir)));
    useFakeSoffice(false);
    reload();

    QString failure;
    const bool opened = JournalExport::run(journal(), nullptr, &failure);
    // If no address was opened, value(0) is an empty one and file stays empty, so the guard below
    // finds nothing to remove.
    const QString file = m_openedUrls.value(0).toLocalFile();
    const QString folder = QFileInfo(file).absolutePath();
    // This folder lies in the shared /tmp, outside m_scratch, so the test has to remove it itself.
    // The guard stands before the checks because a failed one returns at once.
    const auto removeFolder = qScopeGuard([&] {
        if (!file.isEmpty())
            ExportFolder::remove(folder);
    });
    QVERIFY2(opened, qPrintable(failure));
    QCOMPARE(QFileInfo(folder).absolutePath(), QStringLiteral("/tmp"));
    QVERIFY2(QFileInfo(folder).fileName().startsWith(QStringLiteral("zhangbu-export-")), qPrintable(folder));
    QVERIFY(QFile::exists(file));
}

void TestExport::removeEarlierFilesKeepsForeignFiles()
{
    const QDir tmp(scratch("tmp"));
    const auto touch = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    // Folders of an older version, which had no lock file.
    const auto olderFolder = [&](const QString& name) {
        return tmp.mkdir(name) &&
               QFile::setPermissions(tmp.filePath(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
    };
    // Two ways to be cleared: one folder holds just the program's workbook and goes altogether,
    // the other also holds a file of the user's and loses nothing but its unfinished ".part" file.
    const QString done = tmp.filePath("zhangbu-export-done00");
    const QString interrupted = tmp.filePath("zhangbu-export-part00");
    QVERIFY(olderFolder("zhangbu-export-done00") && olderFolder("zhangbu-export-part00"));
    QVERIFY(touch(done + "/查账结果.xlsx"));
    QVERIFY(touch(interrupted + "/查账结果.xlsx.part"));
    QVERIFY(touch(interrupted + "/笔记.txt")); // the user's own file
    // Not of this program's making: another name, a folder open to others, a link.
    QVERIFY(tmp.mkdir("other"));
    QVERIFY(touch(tmp.filePath("other/查账结果.xlsx")));
    QVERIFY(touch(tmp.filePath("查账结果.xlsx")));
    QVERIFY(tmp.mkdir("zhangbu-export-open00"));
    // The name fits, but group and others may enter and read it, unlike the folders the program
    // makes for its owner alone.
    QVERIFY(QFile::setPermissions(tmp.filePath("zhangbu-export-open00"),
                                  QFileDevice::Permissions(0x7555) | QFileDevice::WriteOwner));
    QVERIFY(touch(tmp.filePath("zhangbu-export-open00/查账结果.xlsx")));
    // The link has a fitting name and leads to a folder with a workbook inside. Following it would
    // delete that workbook, which the checks below look for.
    QVERIFY(QFile::link(tmp.filePath("other"), tmp.filePath("zhangbu-export-link00")));

    JournalExport::removeEarlierFiles();
    QVERIFY(!QFileInfo::exists(done));
    QCOMPARE(QDir(interrupted).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"笔记.txt"});
    QVERIFY(QFile::exists(tmp.filePath("other/查账结果.xlsx")));
    QVERIFY(QFile::exists(tmp.filePath("查账结果.xlsx")));
    QVERIFY(QFile::exists(tmp.filePath("zhangbu-export-open00/查账结果.xlsx")));
    QVERIFY(QFileInfo(tmp.filePath("zhangbu-export-link00")).isSymLink());
}

// Another copy of the program, from another program folder, may be running
// with its workbook open in the spreadsheet: its folder stays until it ends.
void TestExport::removeEarlierFilesKeepsRunningCopies()
{
    const QString workbook = ExportFolder::fileName();
    QProcess ended;
    const QString endedFolder = startHolder(ended);
    QVERIFY2(!endedFolder.isEmpty(), qPrintable(ended.errorString()));
    // With its input closed, the holder reads the end and exits normally without removing its
    // folder, so a finished copy's workbook is left lying there.
    ended.closeWriteChannel();
    QVERIFY(ended.waitForFinished(10000));
    QCOMPARE(ended.exitCode(), 0);
    QProcess running;
    const QString runningFolder = startHolder(running);
    QVERIFY2(!runningFolder.isEmpty(), qPrintable(running.errorString()));
    // A third folder, held by the test's own process. Clearing must spare it just as it spares the
    // one of another running copy.
    const QString ours = ExportFolder::create();
    QVERIFY(!ours.isEmpty());
    QFile ourWorkbook(QDir(ours).filePath(workbook));
    QVERIFY(ourWorkbook.open(QIODevice::WriteOnly));
    ourWorkbook.close();
    for (const QString& folder : {endedFolder, runningFolder, ours})
        QVERIFY(QFile::exists(QDir(folder).filePath(workbook)));

    JournalExport::removeEarlierFiles();
    // Three folders with the same content and different fates: what counts is whether the process
    // that made a folder is still running.
    QVERIFY(!QFileInfo::exists(endedFolder));
    QVERIFY(QFile::exists(QDir(runningFolder).filePath(workbook)));
    QVERIFY(QFile::exists(QDir(ours).filePath(workbook)));

    // However that copy ends, the next clearing takes its folder.
    running.kill();
    // Waits until the process is really gone, as its hold on the folder lasts as long as it does.
    // Killed, it had no chance to clean up or let go by itself.
    QVERIFY(running.waitForFinished(10000));
    JournalExport::removeEarlierFiles();
    QVERIFY(!QFileInfo::exists(runningFolder));
    QVERIFY(QFile::exists(QDir(ours).filePath(workbook)));

    ExportFolder::remove(ours);
    QVERIFY(!QFileInfo::exists(ours));
    // Nothing is left of the three folders, so each was removed together with its other content
    // and not just emptied.
    QCOMPARE(exportFolders(), QStringList());
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
