/*
 * Searches the ledger, its backup, message boxes and log output for keys, passwords and entry
 * text, and checks the file modes of the settings and key files. foundIn does the searching, and a
 * first test on a plain database shows that it finds what is there, so an empty result elsewhere
 * means something. The start-up tests queue their answers to the login window and the boxes before
 * they start the program, because a modal window blocks the caller. SaidElsewhere must be
 * installed before the program runs and read after it has ended. File bytes are likewise read only
 * once the program has closed.
 */
#include "AppExitRecorder.h"
#include "FileBytes.h"
#include "KeySlots.h"
#include "Ledger.h"
#include "MessageBoxRecorder.h"
#include "Modal.h"
#include "ProgramStart.h"
#include "RunningProgram.h"
#include "Settings.h"
#include "TempProgramFolder.h"
#include "TForm1.h"
#include "Typing.h"

#include <fcntl.h>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using Outcome = ProgramStart::Outcome;

namespace {

const QString kPassword = QStringLiteral("Login-Secret-5521");
const QString kNewPassword = QStringLiteral("Newer-Secret-8830");
const QString kWrongPassword = QStringLiteral("Typed-Wrong-1977");
// A key that is not the ledger's. It is also among the texts searched for, since a key that fails
// to fit must not be quoted either.
const QByteArray kOtherKey = QByteArrayLiteral("5e5e5e5e0a0a0a0a7c7c7c7c31313131");
// A remark a person might write, and a plain marker an engine could not mangle.
const QString kRemark = QStringLiteral("给外婆的看病钱 MARKER-remark-90210");
// Must stay a part of kRemark, or the search for it would prove nothing.
const QByteArray kMarker = QByteArrayLiteral("MARKER-remark-90210");

// The forms in which a text could lie in a file: UTF-8, and UTF-16 both ways round.
QList<QByteArray> encodings(const QString& text)
{
    // utf16() gives code units in the host's byte order, two bytes each, hence size times 2. The
    // swapped copy covers the other order, so the names hold on a little-endian host but both
    // orders are searched on either kind: "A" gives 41 00 and 00 41.
    QByteArray little(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray big = little;
    for (qsizetype i = 0; i + 1 < big.size(); i += 2)
        std::swap(big[i], big[i + 1]);
    return {text.toUtf8(), little, big};
}

// The first of the texts found in the bytes, or an empty text.
QString foundIn(const QByteArray& bytes, const QStringList& texts)
{
    // The texts must not be empty: an empty one matches at once, and returning it reads as nothing
    // found.
    for (const QString& text : texts) {
        for (const QByteArray& form : encodings(text)) {
            if (bytes.contains(form))
                return text;
        }
    }
    return {};
}

QString plainShell()
{
    // Empty when the shell is not on the PATH; initTestCase fails on that before a test can rely
    // on it.
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

struct ShellRun
{
    // Stays -1 when the shell does not start, does not finish in time or crashes, so a test
    // expecting failure must also look at the error text.
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// The plain SQLite shell, read-only so that it cannot change the file.
ShellRun runShell(const QString& database, const QString& sql)
{
    QProcess shell;
    // With an empty standard input the shell can never sit waiting for someone to type.
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.start(plainShell(), {QStringLiteral("-readonly"), database, sql});
    ShellRun run;
    // False for a failed start as well as for 30 seconds without an end; the QProcess destructor
    // then kills a shell that still runs.
    if (!shell.waitForFinished(30000))
        return run;
    run.exitCode = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
    run.output = shell.readAllStandardOutput();
    run.errors = shell.readAllStandardError();
    return run;
}

qint64 remarksIn(const QString& ledger, const QByteArray& key)
{
    auto opened = Ledger::open(ledger, key);
    // Declared after the ledger it refers to, so it is destroyed first. A count(*) query gives one
    // row even when nothing matches, so zero comes back as a row too.
    Statement count(*opened, QStringLiteral("select count(*) from shouzhi where 备注 = :r"));
    count.bind(QStringLiteral("r"), kRemark);
    count.step();
    return count.columnInt(0);
}

// Everything the program says while it lives: the Qt log and, through a file
// put in its place, the process's stderr (where the engine would write too).
class SaidElsewhere final
{
public:
    SaidElsewhere()
    {
        // The log is static and outlives each instance, so text from the previous data row must go
        // before recording starts.
        s_log.clear();
        m_previousHandler = qInstallMessageHandler(&SaidElsewhere::record);
        if (m_file.open()) {
            // Flushed before the swap, so that text buffered earlier goes to the real stderr and
            // not into the file.
            std::fflush(stderr);
            m_savedStderr = ::dup(STDERR_FILENO);
            ::dup2(m_file.handle(), STDERR_FILENO);
        }
    }
    // Puts things back when a failed QVERIFY leaves the test before all() was called.
    ~SaidElsewhere() { restore(); }
    // A copy would restore the same handler and close the same saved descriptor a second time.
    SaidElsewhere(const SaidElsewhere&) = delete;
    SaidElsewhere& operator=(const SaidElsewhere&) = delete;

    QByteArray all()
    {
        // Ends the capture: what is said after this call goes to the normal places, including the
        // test's own failure reports.
        restore();
        // The descriptor put on stderr shares its offset with this file, so the writes have left
        // it at the end.
        m_file.seek(0);
        return s_log + m_file.readAll();
    }

private:
    // Static because Qt takes a plain function pointer without a context argument; that is also
    // why the log it fills is static.
    static void record(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        s_log += message.toUtf8() + '\n';
    }
    // Each half resets its own mark once done, so the destructor may run this again after all()
    // without effect.
    void restore()
    {
        if (m_savedStderr >= 0) {
            std::fflush(stderr);
            ::dup2(m_savedStderr, STDERR_FILENO);
            ::close(m_savedStderr);
            m_savedStderr = -1;
        }
        if (m_previousHandler != reinterpret_cast<QtMessageHandler>(-1)) {
            qInstallMessageHandler(m_previousHandler);
            m_previousHandler = reinterpret_cast<QtMessageHandler>(-1);
        }
    }

    static inline QByteArray s_log;
    // Null is a meaningful argument to qInstallMessageHandler (it selects the default handler), so
    // -1 marks that there is nothing to put back.
    QtMessageHandler m_previousHandler = reinterpret_cast<QtMessageHandler>(-1);
    QTemporaryFile m_file;
    int m_savedStderr = -1;
};

// Types the password into the login window; presses "退  出" should it stay.
void answerLogin(const QString& typed)
{
    // The password is captured by value because the lambda can run after this function has
    // returned. click() returns once the login's handler is done, so a window still visible then
    // has refused the password; without the second press it would stay open and the start-up would
    // not return.
    whenModal([typed](QWidget* login) {
        typeText(login->findChild<QLineEdit*>(QStringLiteral("Edit1")), typed);
        login->findChild<QPushButton*>(QStringLiteral("RzButton1"))->click();
        if (login->isVisible())
            login->findChild<QPushButton*>(QStringLiteral("RzButton2"))->click();
    });
}

// Writes the bytes as given, without Settings::write, so that a test can make a file lacking a
// key. A failing QVERIFY here leaves only this helper, though the test is still marked as failed.
void writeSettingsText(const QString& folder, const QByteArray& text)
{
    QFile file(Settings::pathIn(folder));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

} // namespace

// The ledger and its backups keep the entries unreadable without the key; the
// key and the login password show in no message; the settings file that holds
// the key is the owner's alone.
class TestSecrets : public QObject
{
    Q_OBJECT

private slots:
    // When this fails, Qt Test runs none of the test functions.
    void initTestCase()
    {
        QVERIFY2(!plainShell().isEmpty(),
                 "the sqlite3 shell is missing (scripts/install-deps.sh installs it)");
    }

    // The checks below find a remark in a plain database, and the shell reads one.
    void plainDatabaseShowsItsRemark()
    {
        QTemporaryDir dir;
        const QString plain = dir.filePath(QStringLiteral("plain.db"));
        QProcess shell;
        shell.setStandardInputFile(QProcess::nullDevice());
        // Started directly, since runShell opens read-only and could not create the database.
        shell.start(plainShell(),
                    {plain, QStringLiteral("create table shouzhi (备注 text); insert into shouzhi "
                                           "values ('%1');")
                                .arg(kRemark)});
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitCode(), 0);
        QCOMPARE(foundIn(fileBytes(plain), {kRemark}), kRemark);
        const ShellRun read = runShell(plain, QStringLiteral("select 备注 from shouzhi;"));
        QCOMPARE(read.exitCode, 0);
        QCOMPARE(QString::fromUtf8(read.output).trimmed(), kRemark);
    }

    void ledgerFilesKeepTheirContentsHidden_data()
    {
        QTest::addColumn<bool>("initialise");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<qint64>("remarksWithKey");
        // The backup column matters only together with initialise, because the file to examine is
        // switched inside that branch.
        QTest::newRow("ledger") << false << false << qint64(1);
        // Deleted rows leave their bytes in free pages of a plain database.
        QTest::newRow("ledger emptied by 初始化系统") << true << false << qint64(0);
        // The same run as the row before, but looking at the copy, which still holds the entry.
        QTest::newRow("backup made by 初始化系统") << true << true << qint64(1);
    }
    void ledgerFilesKeepTheirContentsHidden()
    {
        QFETCH(bool, initialise);
        QFETCH(bool, backup);
        QFETCH(qint64, remarksWithKey);

        TempProgramFolder folder(kPassword);
        folder.addEntry(QStringLiteral("2024-03-08"), QStringLiteral("支"), QStringLiteral("餐饮"), 300,
                        QStringLiteral("妈妈"), kRemark);
        folder.setOpening(QStringLiteral("2024-01-01"), 1000.0, kRemark);
        folder.closeLedger();
        QString file = folder.ledgerPath();
        if (initialise) {
            MessageBoxRecorder boxes;
            AppExitRecorder exits;
            {
                // The inner block destroys the program before the exit count, the backup and the
                // bytes are looked at.
                RunningProgram program(folder, kPassword);
                QVERIFY(program.started());
                // The answer is queued first, because trigger() runs the whole action, question
                // included, before it returns.
                boxes.answer(MessageBoxes::Button::Yes);
                program.form().findChild<QAction*>(QStringLiteral("N3"))->trigger();
            }
            QCOMPARE(exits.calls(), 1);
            const QStringList backups =
                QDir(folder.path()).entryList({QStringLiteral("kvt-*.bak")}, QDir::Files);
            // Also guards backups.first() below, which needs a non-empty list.
            QCOMPARE(backups.size(), 1);
            if (backup)
                file = QDir(folder.path()).filePath(backups.first());
        }

        const QByteArray bytes = fileBytes(file);
        // Keeps the search from passing on an empty or nearly empty file, in which no text could
        // be found anyway.
        QVERIFY(bytes.size() > 4096);
        // Parts of the remark are searched for separately, so a piece left where the whole text
        // was split or partly overwritten still counts. The last text is the header that opens a
        // plain SQLite file.
        const QString found =
            foundIn(bytes, {kRemark, QString::fromLatin1(kMarker), QStringLiteral("给外婆的看病钱"),
                            kPassword, QString::fromLatin1(folder.key()), QStringLiteral("SQLite format 3")});
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("found in the file: ") + found));
        // With the key the journal's remark reads back (none once emptied); the
        // opening balance's notes keep theirs in every file.
        QCOMPARE(remarksIn(file, folder.key()), remarksWithKey);

        const ShellRun shell = runShell(file, QStringLiteral("select count(*) from sqlite_master;"));
        QVERIFY2(shell.exitCode != 0, shell.output.constData());
        // The exit code alone would also be non-zero for a shell that never ran (-1); this text
        // shows that it read the file and could not make sense of it.
        QVERIFY2(shell.errors.contains("file is not a database"), shell.errors.constData());
        // The bytes were taken before both openings, so this covers the one with the key and the
        // one by the shell.
        QCOMPARE(fileBytes(file), bytes);
    }

    void secretsStayOutOfMessages_data()
    {
        // Each text is both the row's name and the selector compared in the test, and a leading
        // "settings" also picks the folder layout. A name that matches no branch gets an ordinary
        // start with the right password, which the check on the outcome rejects.
        QTest::addColumn<QString>("failure");
        for (const char* failure :
             {"wrong login password", "settings key does not fit the ledger", "ledger is not a database",
              "ledger is missing", "ledger lost after the login", "settings without a key",
              "wrong old password when changing it"})
            QTest::newRow(failure) << QString::fromLatin1(failure);
    }
    void secretsStayOutOfMessages()
    {
        QFETCH(QString, failure);
        // The settings file's key is that of the older layout.
        const bool settingsKey = failure.startsWith(QLatin1String("settings"));
        TempProgramFolder folder(kPassword, settingsKey ? TempProgramFolder::Layout::KeyInSettings
                                                        : TempProgramFolder::Layout::SealedKey);
        const QString ledger = folder.ledgerPath();
        QDir::setCurrent(folder.path());
        MessageBoxRecorder boxes;
        // In place before either branch starts the program; the program objects live inside the
        // branches, so what they say while being destroyed is captured too.
        SaidElsewhere said;
        if (failure == QLatin1String("wrong old password when changing it")) {
            RunningProgram program(folder, kPassword);
            QVERIFY(program.started());
            program.form().findChild<QAction*>(QStringLiteral("N7"))->trigger();
            typeText(program.find<QLineEdit>(QStringLiteral("Edit4")), kWrongPassword);
            // The new password is the same in both fields, leaving the old one as the only thing
            // wrong.
            typeText(program.find<QLineEdit>(QStringLiteral("Edit5")), kNewPassword);
            typeText(program.find<QLineEdit>(QStringLiteral("Edit6")), kNewPassword);
            program.find<QPushButton>(QStringLiteral("RzButton4"))->click();
        } else {
            QString typed = kPassword;
            ProgramStart::Hooks hooks;
            if (failure == QLatin1String("wrong login password")) {
                typed = kWrongPassword;
            } else if (failure == QLatin1String("settings key does not fit the ledger")) {
                writeSettingsText(folder.path(), "[database]\nkey=" + kOtherKey + "\n");
            } else if (failure == QLatin1String("ledger is not a database")) {
                QFile::remove(ledger);
                QFile noise(ledger);
                QVERIFY(noise.open(QIODevice::WriteOnly));
                noise.write(QByteArray(8192, '\x5a'));
            } else if (failure == QLatin1String("ledger is missing")) {
                QFile::remove(ledger);
            } else if (failure == QLatin1String("ledger lost after the login")) {
                // Runs inside start.run(), so the login still finds the ledger and only the steps
                // after it miss it.
                hooks.loggedIn = [&] { QFile::remove(ledger); };
            } else if (failure == QLatin1String("settings without a key")) {
                // The ledger's real key stands where the address belongs, so a message quoting the
                // settings text would show it.
                writeSettingsText(folder.path(), "[web]\naddress=" + folder.key() + "\n");
            }
            answerLogin(typed);
            ProgramStart start(folder.path());
            QVERIFY(start.run(hooks) != Outcome::Running);
        }
        const QByteArray elsewhere = said.all();

        // Without a box the loop below would have nothing to check and would pass.
        QVERIFY2(boxes.count() > 0, "no failure was shown");
        // The mistyped password counts as a secret too. All five are searched for in each row,
        // whichever of them the row uses.
        const QStringList secrets{QString::fromLatin1(folder.key()), QString::fromLatin1(kOtherKey),
                                  kPassword, kNewPassword, kWrongPassword};
        for (const MessageBoxes::Request& box : boxes.boxes()) {
            const QString found = foundIn((box.caption + box.text).toUtf8(), secrets);
            QVERIFY2(found.isEmpty(), qPrintable(box.text));
        }
        const QString found = foundIn(elsewhere, secrets);
        QVERIFY2(found.isEmpty(), elsewhere.constData());
    }

    void settingsFileIsTheOwnersAlone_data()
    {
        // Both columns are octal modes. A file created with 0666 under umask 022 ends as 0644, and
        // under 0 as 0666.
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("existingMode"); // -1: no file yet
        QTest::newRow("new, usual umask") << 022 << -1;
        QTest::newRow("new, umask lets all read") << 0 << -1;
        // Even a file created with 0600 ends as 0400 under this mask, so asking for the mode at
        // creation is not enough.
        QTest::newRow("new, umask keeps the owner from writing") << 0277 << -1;
        // Opening an existing file to overwrite it keeps its mode, which would leave 0666 here.
        QTest::newRow("over a file all may read and write") << 0 << 0666;
        QTest::newRow("over a file only the owner may read") << 022 << 0400;
    }
    void settingsFileIsTheOwnersAlone()
    {
        QFETCH(int, mask);
        QFETCH(int, existingMode);
        QTemporaryDir dir;
        const QString path = Settings::pathIn(dir.path());
        if (existingMode >= 0) {
            // The extra section is there to show later whether old contents survive the write.
            writeSettingsText(dir.path(), "[database]\nkey=" + kOtherKey + "\n[extra]\nold=1\n");
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(existingMode)), 0);
        }
        // The mask belongs to the whole process, so it is set only around the write and put back
        // on both ways out; otherwise later tests would create files under it.
        const mode_t before = ::umask(mode_t(mask));
        try {
            Settings::write(dir.path(), QByteArrayLiteral("fresh-key-2468"),
                            QStringLiteral("https://example.com/"));
        } catch (...) {
            ::umask(before);
            throw;
        }
        ::umask(before);
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // Drops the file type but keeps the special bits: 0100600 becomes 0600, while a
        // set-user-ID bit would still fail.
        QCOMPARE(int(info.st_mode & 07777), 0600);
        QCOMPARE(Settings::load(dir.path()).databaseKey(), QByteArrayLiteral("fresh-key-2468"));
        QVERIFY(!fileBytes(path).contains("old=1"));
        // Hidden and system entries are listed too, so a temporary file left behind by the write
        // is noticed.
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{Settings::fileName()});
    }

    // The ledger tool makes the settings file and the key-slot file of a new program folder.
    void ledgerToolMakesAnOwnerOnlySettingsFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("zhangbu"));
        QProcess tool;
        tool.setProgram(QStringLiteral(ZB_LEDGER_TOOL));
        tool.setArguments({QStringLiteral("create"), target});
        // The tool inherits this mask when it starts, so owner-only files must come from the tool
        // itself. The result of the start is kept in a variable because a QVERIFY before the
        // restore could return with the mask still 0.
        const mode_t before = ::umask(0);
        tool.start();
        const bool started = tool.waitForStarted(10000);
        ::umask(before);
        QVERIFY(started);
        // The password goes through standard input, not the arguments, and closing the channel
        // tells the tool that nothing more follows.
        tool.write((kPassword + QLatin1Char('\n')).toUtf8());
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(60000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
        const QByteArray said = tool.readAllStandardOutput() + tool.readAllStandardError();
        QVERIFY2(!said.contains(kPassword.toUtf8()), said.constData());
        const QString slotPath = QDir(target).filePath(QStringLiteral("kvt.key"));
        for (const QString& path : {Settings::pathIn(target), slotPath}) {
            struct stat info
            {
            };
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
            QCOMPARE(int(info.st_mode & 07777), 0600);
        }
        // The settings file holds no key in this layout; the password opens it from the slot file.
        QVERIFY(Settings::load(target).databaseKey().isEmpty());
        const std::optional<KeySlots::Opened> opened = KeySlots::read(slotPath).openWithPassword(kPassword);
        QVERIFY(opened);
        // The key becomes known only by opening the slot, so the output kept earlier is searched
        // now.
        QVERIFY(!said.contains(opened->key.view()));
        // Opening the new ledger shows that the key from the slot is the one it was made with.
        QVERIFY(Ledger::open(QDir(target).filePath(QStringLiteral("kvt.dll")), opened->key.view()) !=
                nullptr);
    }
};

QTEST_MAIN(TestSecrets)
#include "tst_secrets.moc"
