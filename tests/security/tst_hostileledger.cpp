#include "Dataset.h"
#include "FolderState.h"
#include "Ledger.h"
#include "LedgerOpeningTexts.h"
#include "LoginAnswerer.h"
#include "MessageBoxRecorder.h"
#include "ProgramStart.h"
#include "Schema.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"
#include "TForm1.h"
#include "Typing.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using Outcome = ProgramStart::Outcome;

namespace {

const QString kPassword = QStringLiteral("Hostile-Login-3141");
// A key of the right form that is not the ledger's.
const QByteArray kOtherKey = QByteArrayLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f90");
const QString kTitle = QStringLiteral("栎川账簿");
const QString kWrongPassword = QStringLiteral("你输入的密码有误，请重新输入！");
const QString kIncompleteNote =
    QStringLiteral("注意：在初始金额日期后录入了1条收记录和1条支记录才能准确的进行统计！");
constexpr int kEntries = 400;

enum class Damage { RandomBytes, Truncate, Folder, Pipe, WrongKey, Statements, ReadOnlyFolder };

// Every file operation the test makes on the ledger reports its failure here.
void check(bool done, const char* what)
{
    if (!done)
        QFAIL(what);
}

// The file can be neither written nor replaced, for root too: owner-read-only
// and, where the file system has it, immutable (root ignores the mode alone).
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

bool makeReadOnly(const QString& path)
{
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner))
        return false;
    return ::geteuid() != 0 || setImmutable(path, true);
}

// An invented household journal spread over many pages of the file, opened
// once by the program so that its own tables (hangshu, yue) are there.
void seed(TempProgramFolder& folder)
{
    folder.setOpening(QStringLiteral("2024-01-01"), 1000.0, QStringLiteral("开户时的余额"));
    Ledger& ledger = folder.ledger();
    ledger.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < kEntries; ++i) {
        const QDate day = QDate(2024, 1, 1).addDays(i / 3);
        folder.addEntry(day.toString(QStringLiteral("yyyy-MM-dd")),
                        i % 4 ? QStringLiteral("支") : QStringLiteral("收"),
                        i % 4 ? QStringLiteral("餐饮") : QStringLiteral("工资"), 10 + i % 37 * 0.25,
                        i % 2 ? QStringLiteral("爸爸") : QStringLiteral("妈妈"),
                        QStringLiteral("第%1笔，菜市场买菜和日用品").arg(i));
    }
    ledger.exec(QStringLiteral("COMMIT"));
    folder.closeLedger();
    TDataModule2 firstRun(folder.ledgerPath(), folder.key());
}

qint64 countIn(TempProgramFolder& folder, const QString& sql)
{
    auto ledger = folder.openLedger();
    Statement count(*ledger, sql);
    return count.step() ? count.columnInt(0) : -1;
}

// How a start-up went: where it stopped and every box it showed.
struct StartRun
{
    std::unique_ptr<ProgramStart> start;
    Outcome outcome = Outcome::Failed;
    bool loginShown = false;
    bool loggedIn = false;
    QList<MessageBoxes::Request> boxes;
};

// Runs the program's start-up in this process from the folder. The right
// password is typed into the login window twice at most; should the window
// stay after that, "退  出" is pressed.
void startFrom(const QString& folder, MessageBoxRecorder& boxes, StartRun& run)
{
    QDir::setCurrent(folder);
    const LoginAnswerer login({kPassword, kPassword});
    run.start = std::make_unique<ProgramStart>(folder);
    ProgramStart::Hooks hooks;
    hooks.loggedIn = [&run] { run.loggedIn = true; };
    run.outcome = run.start->run(hooks);
    run.loginShown = login.shown();
    run.boxes = boxes.boxes();
}

QString describe(const QList<MessageBoxes::Request>& boxes)
{
    QStringList texts;
    for (const auto& box : boxes)
        texts << box.caption + QStringLiteral(": ") + box.text;
    return texts.join(QStringLiteral(" | "));
}

} // namespace

Q_DECLARE_METATYPE(Damage)

// A ledger that is broken or hostile in each way it can be found in: the start
// stops with the engine's or the program's own text, or goes on as the rules
// for an empty or missing value say; nothing crashes, waits for ever or writes
// to a file it must leave alone.
class TestHostileLedger : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    StartRun m_run;

    template <class T> T* w(const char* name)
    {
        return m_run.start->form()->findChild<T*>(QLatin1String(name));
    }

    void damage(Damage how, qint64 size, const QString& statements)
    {
        const QString path = m_folder->ledgerPath();
        m_folder->closeLedger();
        switch (how) {
        case Damage::RandomBytes: {
            QFile file(path);
            const qint64 length = file.size();
            check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "open the ledger");
            QByteArray noise(length, Qt::Uninitialized);
            quint32 state = 2463534242u;
            for (char& byte : noise) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                byte = char(state);
            }
            check(file.write(noise) == length, "write the noise");
            break;
        }
        case Damage::Truncate: {
            QFile file(path);
            check(file.resize(size >= 0 ? size : file.size() + size), "truncate the ledger");
            break;
        }
        case Damage::Folder:
            check(QFile::remove(path) && QDir().mkdir(path), "put a folder in place of the ledger");
            break;
        case Damage::Pipe:
            check(QFile::remove(path) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0,
                  "put a pipe in place of the ledger");
            break;
        case Damage::WrongKey: {
            check(QFile::remove(path), "remove the ledger");
            Schema::Seed seed;
            seed.loginPassword = kPassword;
            Schema::createLedger(path, kOtherKey, seed);
            break;
        }
        case Damage::Statements:
            m_folder->exec(statements);
            m_folder->closeLedger();
            break;
        case Damage::ReadOnlyFolder:
            // The ledger stays writable; the engine cannot make its journal beside it.
            m_folder->exec(statements);
            m_folder->closeLedger();
            check(::geteuid() != 0 ? QFile::setPermissions(m_folder->path(),
                                                           QFileDevice::ReadOwner | QFileDevice::ExeOwner)
                                   : setImmutable(m_folder->path(), true),
                  "make the program folder read-only");
            break;
        }
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>(kPassword);
        seed(*m_folder);
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }
    void cleanup()
    {
        m_run = StartRun();
        m_boxes.reset();
        setImmutable(m_folder->ledgerPath(), false);
        setImmutable(m_folder->path(), false);
        QFile::setPermissions(m_folder->path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_folder.reset();
    }

    void brokenLedgerAtStart_data()
    {
        QTest::addColumn<Damage>("how");
        QTest::addColumn<qint64>("size");        // Truncate: bytes kept; below zero, bytes cut off the end
        QTest::addColumn<QString>("statements"); // Statements: run on the ledger before the start
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("text");   // each box's text; none when empty
        QTest::addColumn<bool>("unchanged"); // the folder stays byte for byte as it was

        const auto stopsAtLogin = [](const char* tag, Damage how, qint64 size, const QString& sql,
                                     const QString& text) {
            QTest::newRow(tag) << how << size << sql << Outcome::LoggedOut << text << true;
        };
        const QString notADatabase = LedgerOpeningTexts::kNotALedger;
        const QString malformed = LedgerOpeningTexts::kDamaged;
        stopsAtLogin("random bytes", Damage::RandomBytes, 0, {}, notADatabase);
        stopsAtLogin("zero bytes", Damage::Truncate, 0, {}, QStringLiteral("no such table: shouzhi."));
        stopsAtLogin("salt alone", Damage::Truncate, 16, {}, notADatabase);
        stopsAtLogin("first page cut short", Damage::Truncate, 4095, {}, malformed);
        stopsAtLogin("first page alone", Damage::Truncate, 4096, {}, malformed);
        stopsAtLogin("last twelve pages missing", Damage::Truncate, -(12 * 4096), {}, malformed);
        stopsAtLogin("last page missing", Damage::Truncate, -4096, {}, malformed);
        stopsAtLogin("last byte missing", Damage::Truncate, -1, {}, malformed);
        stopsAtLogin("a folder in its place", Damage::Folder, 0, {}, LedgerOpeningTexts::kAFolder);
        stopsAtLogin("a pipe in its place", Damage::Pipe, 0, {}, LedgerOpeningTexts::kUnreadable);
        // The login reads the file; the data module's first write (the kept totals
        // a ledger of an earlier version lacks) needs the folder.
        QTest::newRow("program folder read-only")
            << Damage::ReadOnlyFolder << qint64(0)
            << QStringLiteral("drop trigger yue_insert; drop trigger yue_update; drop trigger yue_delete;"
                              "drop table yue; pragma user_version = 0")
            << Outcome::Failed << LedgerOpeningTexts::kFolderReadOnly << true;
        stopsAtLogin("wrong key", Damage::WrongKey, 0, {}, notADatabase);
        stopsAtLogin("journal table missing", Damage::Statements, 0, QStringLiteral("drop table shouzhi"),
                     QStringLiteral("no such table: shouzhi."));
        stopsAtLogin("password table missing", Damage::Statements, 0, QStringLiteral("drop table userpwd"),
                     QStringLiteral("no such table: userpwd."));
        stopsAtLogin("opening balance table missing", Damage::Statements, 0,
                     QStringLiteral("drop table chushijine"), QStringLiteral("no such table: chushijine."));
        // No stored password to compare with: no entry is accepted.
        stopsAtLogin("password column missing", Damage::Statements, 0,
                     QStringLiteral("drop table userpwd; create table userpwd (kouling text);"
                                    "insert into userpwd values ('%1')")
                         .arg(kPassword),
                     kWrongPassword);

        // Past the login, the data module cannot give a ledger of an earlier version
        // (made by another tool without a column) its indexes:
        // it stops with the engine's text, and leaves no index half made.
        const QString withoutMember =
            QStringLiteral("create table x (编号 integer primary key autoincrement, 日期 text, 方向 text,"
                           " 项目 text, 金额 real, 是否必须 text, 备注 text);"
                           "insert into x select 编号, 日期, 方向, 项目, 金额, 是否必须, 备注 from shouzhi;"
                           "drop table shouzhi; alter table x rename to shouzhi; pragma user_version = 0;");
        QTest::newRow("member column missing")
            << Damage::Statements << qint64(0) << withoutMember << Outcome::Failed
            << QStringLiteral("no such column: 成员。") << true;

        // The journal cannot be read in its order.
        QTest::newRow("date column missing")
            << Damage::Statements << qint64(0)
            << QStringLiteral(
                   "create table x (编号 integer primary key autoincrement, 方向 text, 项目 text,"
                   " 金额 real, 成员 text, 是否必须 text, 备注 text);"
                   "insert into x select 编号, 方向, 项目, 金额, 成员, 是否必须, 备注 from shouzhi;"
                   "drop table shouzhi; alter table x rename to shouzhi; pragma user_version = 0;")
            << Outcome::Failed << QStringLiteral("no such column: 日期。") << true;

        // A value the first showing cannot read ends it silently: no box, no balance.
        QTest::newRow("opening amount column missing")
            << Damage::Statements << qint64(0)
            << QStringLiteral("drop table chushijine; create table chushijine (日期 text, 备注信息 text);"
                              "insert into chushijine values ('2024-01-01', '开户')")
            << Outcome::Running << QString() << false;
    }
    void brokenLedgerAtStart()
    {
        QFETCH(Damage, how);
        QFETCH(qint64, size);
        QFETCH(QString, statements);
        QFETCH(Outcome, outcome);
        QFETCH(QString, text);
        QFETCH(bool, unchanged);

        damage(how, size, statements);
        if (QTest::currentTestFailed())
            return;
        const FolderState before = folderState(m_folder->path());
        startFrom(m_folder->path(), *m_boxes, m_run);

        QVERIFY(m_run.loginShown);
        QVERIFY2(m_run.outcome == outcome, qPrintable(describe(m_run.boxes)));
        const int expectedBoxes = text.isEmpty() ? 0 : outcome == Outcome::LoggedOut ? 2 : 1;
        QVERIFY2(m_run.boxes.size() == expectedBoxes, qPrintable(describe(m_run.boxes)));
        for (const auto& box : m_run.boxes) {
            QCOMPARE(box.text, LedgerOpeningTexts::forLedger(text, m_folder->ledgerPath()));
            if (text == kWrongPassword) {
                QCOMPARE(box.caption, QStringLiteral("警告"));
            } else {
                QCOMPARE(box.caption, kTitle);
                QCOMPARE(box.icon, MessageBoxes::Icon::Critical);
            }
            QVERIFY(!box.text.contains(QString::fromLatin1(m_folder->key())));
        }
        QCOMPARE(m_run.loggedIn, outcome != Outcome::LoggedOut);
        QCOMPARE(m_run.start->data() != nullptr, outcome == Outcome::Running);
        if (outcome == Outcome::Running) {
            QVERIFY(m_run.start->form()->isVisible());
            QVERIFY(w<QLabel>("Label39")->text().isEmpty());
            QCOMPARE(m_run.start->data()->ADOQuery1().recordCount(), kEntries);
        }
        m_run = StartRun();
        if (unchanged)
            QCOMPARE(folderChanges(before, folderState(m_folder->path())), QString());
    }

    // The first row of chushijine as the first showing reads it: it stops at the
    // first value it cannot read, silently; the fields not reached keep their
    // designed contents and the balance line stays empty.
    void openingRowAtFirstShow_data()
    {
        QTest::addColumn<QString>("statements");
        QTest::addColumn<QString>("date");   // DateTimePicker4; empty: not set from the row
        QTest::addColumn<QString>("amount"); // Edit7; empty: not set from the row
        QTest::addColumn<QString>("remark"); // Memo3; empty: not set from the row
        QTest::addColumn<bool>("balance");
        QTest::addColumn<bool>("noteAfterAdd"); // the opening amount cannot be read at the first add

        QTest::newRow("whole row") << QString() << "2024-01-01"
                                   << "1000"
                                   << "开户时的余额" << true << false;
        QTest::newRow("no row") << "delete from chushijine" << QString() << QString() << QString() << false
                                << true;
        QTest::newRow("null date") << "update chushijine set 日期 = null" << QString() << QString()
                                   << QString() << false << false;
        QTest::newRow("null amount") << "update chushijine set 初始金额 = null"
                                     << "2024-01-01" << QString() << QString() << false << true;
        QTest::newRow("null remark") << "update chushijine set 备注信息 = null"
                                     << "2024-01-01"
                                     << "1000" << QString() << false << false;
        QTest::newRow("all null") << "update chushijine set 日期 = null, 初始金额 = null, 备注信息 = null"
                                  << QString() << QString() << QString() << false << true;
        // A ledger made elsewhere, without the checks: a value that is no amount or no date.
        const QString withoutChecks = QStringLiteral(
            "drop table chushijine; create table chushijine (日期 text, 初始金额 real, 备注信息 text);"
            "insert into chushijine values ");
        QTest::newRow("amount that is no number")
            << withoutChecks + QStringLiteral("('2024-01-01', '一千', '开户')") << "2024-01-01" << QString()
            << QString() << false << true;
        QTest::newRow("date that is no date") << withoutChecks + QStringLiteral("('2024-13-45', 5, '开户')")
                                              << QString() << QString() << QString() << false << false;
    }
    void openingRowAtFirstShow()
    {
        QFETCH(QString, statements);
        QFETCH(QString, date);
        QFETCH(QString, amount);
        QFETCH(QString, remark);
        QFETCH(bool, balance);
        QFETCH(bool, noteAfterAdd);
        if (!statements.isEmpty())
            damage(Damage::Statements, 0, statements);
        startFrom(m_folder->path(), *m_boxes, m_run);
        QCOMPARE(m_run.outcome, Outcome::Running);
        QVERIFY2(m_run.boxes.isEmpty(), qPrintable(describe(m_run.boxes)));

        // Fields the first showing did not reach keep their designed contents.
        QCOMPARE(w<QDateEdit>("DateTimePicker4")->date().toString(QStringLiteral("yyyy-MM-dd")),
                 date.isEmpty() ? QStringLiteral("2013-01-06") : date);
        QCOMPARE(w<QLineEdit>("Edit7")->text(), amount.isEmpty() ? QStringLiteral("0") : amount);
        const QString memo = w<QPlainTextEdit>("Memo3")->toPlainText();
        if (remark.isEmpty())
            QVERIFY2(memo.contains(QStringLiteral("这里是方便你修正余额的。")), qPrintable(memo));
        else
            QCOMPARE(memo, remark);
        for (const char* name : {"Label45", "Label36", "Label38", "Label37", "Label39"})
            QCOMPARE(w<QLabel>(name)->text().isEmpty(), !balance);
        if (balance)
            QCOMPARE(w<QLabel>("Label36")->text(), QStringLiteral("1000"));

        // The first add computes the balance from the date the picker shows; an
        // opening amount it cannot read stops it with the note.
        m_boxes->clear();
        addThroughEntryPage();
        QCOMPARE(m_boxes->boxes().value(0).text, QStringLiteral("保存成功！"));
        QCOMPARE(m_boxes->count(), noteAfterAdd ? 2 : 1);
        if (noteAfterAdd)
            QCOMPARE(m_boxes->last().text, kIncompleteNote);
        QVERIFY(!w<QLabel>("Label45")->text().isEmpty());
        QCOMPARE(w<QLabel>("Label39")->text().isEmpty(), noteAfterAdd);
    }

    // A ledger the program may read but not write: the start goes on, the
    // balance line is computed, every write is refused with the page's own
    // message, and the file stays as it was.
    void readOnlyLedgerRefusesEveryWrite()
    {
        m_folder->closeLedger();
        if (!makeReadOnly(m_folder->ledgerPath()))
            QSKIP("the file system cannot make the ledger read-only for this user");
        const FolderState before = folderState(m_folder->path());
        startFrom(m_folder->path(), *m_boxes, m_run);
        QCOMPARE(m_run.outcome, Outcome::Running);
        QVERIFY2(m_run.boxes.isEmpty(), qPrintable(describe(m_run.boxes)));
        QCOMPARE(m_run.start->data()->ADOQuery1().recordCount(), kEntries);
        QVERIFY(w<QLabel>("Label39")->text().endsWith(QStringLiteral("元")));

        addThroughEntryPage();
        QCOMPARE(m_boxes->last().text, QStringLiteral("保存失败！"));
        QCOMPARE(m_run.start->data()->ADOQuery1().recordCount(), kEntries);
        w<QPushButton>("RzButton12")->click();
        QCOMPARE(m_boxes->last().text, QStringLiteral("对不起，保存失败！"));
        QCOMPARE(m_boxes->count(), 2);
        m_run = StartRun();
        QCOMPARE(folderChanges(before, folderState(m_folder->path())), QString());
    }

    // Table hangshu keeps the journal's row count, by which the journal is read
    // in blocks. Missing or damaged, the journal still shows exactly the entries
    // of the file, each row readable, and an entry added afterwards is counted.
    void journalCountTable_data()
    {
        QTest::addColumn<QString>("statements");
        QTest::newRow("table missing") << "drop table hangshu";
        QTest::newRow("triggers missing")
            << "drop trigger hangshu_shouzhi_insert; drop trigger hangshu_shouzhi_delete";
        QTest::newRow("row missing") << "delete from hangshu";
        QTest::newRow("count too high") << "update hangshu set 行数 = 1000";
        QTest::newRow("count too low") << "update hangshu set 行数 = 3";
        QTest::newRow("count below zero") << "update hangshu set 行数 = -5";
        QTest::newRow("count as text") << "update hangshu set 行数 = '很多'";
        QTest::newRow("table of another shape") << "drop table hangshu; create table hangshu (备注 text)";
    }
    void journalCountTable()
    {
        QFETCH(QString, statements);
        damage(Damage::Statements, 0, statements);
        startFrom(m_folder->path(), *m_boxes, m_run);
        // A wrong count that no trigger could have left is taken as it stands.
        QVERIFY2(m_run.outcome == Outcome::Running, qPrintable(describe(m_run.boxes)));
        QVERIFY2(m_run.boxes.isEmpty(), qPrintable(describe(m_run.boxes)));
        Dataset& journal = m_run.start->data()->ADOQuery1();
        for (const char* tag : {"count too high", "count too low"})
            QEXPECT_FAIL(tag,
                         "OrderedRows::count trusts the kept count; a wrong one shows blank or hides entries",
                         Abort);
        QCOMPARE(journal.recordCount(), kEntries);
        const auto keysShown = [&journal] {
            QSet<qint64> keys;
            const int column = journal.fieldIndex(QStringLiteral("编号"));
            for (int row = 0; row < journal.recordCount(); ++row)
                keys.insert(journal.value(row, column).toLongLong());
            return keys;
        };
        QSet<qint64> all;
        for (qint64 key = 1; key <= kEntries; ++key)
            all.insert(key);
        QCOMPARE(keysShown(), all);

        addThroughEntryPage();
        QCOMPARE(m_boxes->boxes().value(0).text, QStringLiteral("保存成功！"));
        QCOMPARE(journal.recordCount(), kEntries + 1);
        all.insert(kEntries + 1);
        QCOMPARE(keysShown(), all);
        m_run = StartRun();
        QCOMPARE(countIn(*m_folder, QStringLiteral("select count(*) from shouzhi")), qint64(kEntries + 1));
    }

private:
    void addThroughEntryPage()
    {
        w<QComboBox>("ComboBox1")->setEditText(QStringLiteral("支"));
        w<QComboBox>("ComboBox2")->setEditText(QStringLiteral("餐饮"));
        w<QLineEdit>("Edit1")->setText(QStringLiteral("8.5"));
        w<QComboBox>("ComboBox3")->setEditText(QStringLiteral("爸爸"));
        w<QLineEdit>("Edit2")->setText(QStringLiteral("早饭"));
        w<QPushButton>("RzButton1")->click();
    }
};

QTEST_MAIN(TestHostileLedger)
#include "tst_hostileledger.moc"
