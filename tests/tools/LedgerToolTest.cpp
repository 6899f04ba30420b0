/*
 * Starts the command-line tool as a separate process and judges it by exit code, standard output,
 * standard error and the folder it leaves behind. initTestCase() first lays out a private
 * installation, and the tests run the copy inside it. Input normally goes through a pipe by way of
 * run(); the password prompt test uses Pty instead, since it needs a real terminal. Folders that a
 * command expects to find are made directly with ProgramFolder, so those tests do not depend on
 * the tool's own create command.
 */
#include "LedgerToolTest.h"

#include "Ledger.h"
#include "PasswordForm.h"
#include "ProgramFolder.h"
#include "ToolFixture.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <unistd.h>

using namespace ToolFixture;

namespace {

// What one run of the tool left behind. The defaults describe a tool that never started; exitCode
// means something only when finished is true.
struct Outcome
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the tool to its end with input as the whole of its standard input. If it cannot be started,
// the default Outcome comes back with finished false, so callers check finished as well as the
// exit code.
Outcome run(const QString& tool, const QStringList& args, const QByteArray& input)
{
    QProcess process;
    process.start(tool, args);
    Outcome outcome;
    if (!process.waitForStarted())
        return outcome;
    process.write(input);
    // Signals end of file. Without it a tool that reads on past the given bytes would wait until
    // the timeout.
    process.closeWriteChannel();
    // A crash counts as not finished, just like running for more than 60 seconds. In the latter
    // case the QProcess destructor kills the tool.
    outcome.finished = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

QString makeFolder(const QString& dir, const QString& password, bool demo = false)
{
    const QString program = writeDummyProgram(dir + QStringLiteral(".build"));
    ProgramFolder::create(dir, password, demo, program, distDir());
    return dir;
}

// Gives an empty string unless the table holds exactly one row, so a missing or doubled login
// makes the caller's password comparison fail.
QString storedPassword(const QString& dir)
{
    auto ledger = openFolderLedger(dir);
    const auto stored = rows(*ledger, QStringLiteral("SELECT pwd FROM userpwd"));
    return stored.size() == 1 ? stored[0][0] : QString();
}

// A pseudo-terminal whose slave side becomes the tool's standard input.
class Pty final
{
public:
    // The master must be granted and unlocked before the slave can be opened. Any failure leaves
    // m_slave at -1, which isOpen() reports; the constructor itself does not throw.
    Pty()
    {
        // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal, and
        // O_CLOEXEC keeps this descriptor out of the tool.
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        const char* name = ptsname(m_master);
        m_slave = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        // Non-blocking, so that a read in screen() can never hang the test.
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    // A copy would close the same two descriptors a second time.
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool isOpen() const { return m_master >= 0 && m_slave >= 0; }
    int slave() const { return m_slave; }
    // Bytes written to the master arrive at the slave as keyboard input. The caller supplies the
    // line end.
    void type(const QByteArray& keys)
    {
        QCOMPARE(::write(m_master, keys.constData(), keys.size()), keys.size());
    }
    // Everything the terminal would have shown so far.
    QByteArray screen()
    {
        char buffer[4096];
        for (;;) {
            // Polls without waiting and stops as soon as nothing is pending. The text gathers in
            // m_screen, so each call returns everything since the start, not just what is new.
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0)
                break;
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_screen.append(buffer, int(n));
        }
        return m_screen;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QByteArray m_screen;
};

// One line break in total, and that at the very end, means exactly one line.
bool isOneErrorLine(const QByteArray& err)
{
    return err.startsWith("zhangbu-ledger: ") && err.endsWith('\n') && err.count('\n') == 1;
}

} // namespace

QString LedgerToolTest::tool() const
{
    return m_install.filePath(QStringLiteral("bin/zhangbu-ledger"));
}

void LedgerToolTest::initTestCase()
{
    QVERIFY(m_install.isValid());
    const QString bin = m_install.filePath(QStringLiteral("bin"));
    QVERIFY(writeBytes(tool(), readBytes(toolPath())));
    // Only the bytes were copied, so the execute permission has to be set by hand.
    QVERIFY(QFile::setPermissions(tool(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    for (const QString& name : ProgramFolder::distFiles() + ProgramFolder::demoFiles())
        QVERIFY(writeBytes(QDir(bin).filePath(QStringLiteral("dist/") + name),
                           readBytes(QDir(distDir()).filePath(name))));
    writeDummyProgram(bin);
}

// All rows carry the same password, with a blank and Chinese characters inside, so one expectation
// serves them all: the line end goes, the rest stays.
void LedgerToolTest::createReadsOneLineFromStdin_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("demo");
    QTest::newRow("line feed") << QByteArray("Secret-密码 1\n") << false;
    QTest::newRow("CR LF") << QByteArray("Secret-密码 1\r\n") << false;
    QTest::newRow("no line end") << QByteArray("Secret-密码 1") << false;
    QTest::newRow("only the first line counts") << QByteArray("Secret-密码 1\nsecond line\n") << false;
    QTest::newRow("demo") << QByteArray("Secret-密码 1\n") << true;
}

void LedgerToolTest::createReadsOneLineFromStdin()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, demo);
    QTemporaryDir root;
    const QString dir = root.filePath(QStringLiteral("zb"));
    QStringList args{QStringLiteral("create"), dir};
    if (demo)
        args.append(QStringLiteral("--demo"));

    const Outcome outcome = run(tool(), args, input);
    QVERIFY2(outcome.finished && outcome.exitCode == 0, outcome.err.constData());
    // The password must not be repeated in anything the tool prints.
    QVERIFY(!outcome.out.contains("Secret"));
    QVERIFY(!outcome.err.contains("Secret"));
    const QString stored = storedPassword(dir);
    QVERIFY(PasswordForm::matches(stored, QStringLiteral("Secret-密码 1")));
    QCOMPARE(readBytes(QDir(dir).filePath(ProgramFolder::kProgramFile)),
             readBytes(m_install.filePath(QStringLiteral("bin/zhangbu"))));
    auto ledger = openFolderLedger(dir);
    // SQLite returns a comparison as 1 or 0, so this only asks whether there are entries at all.
    QCOMPARE(rows(*ledger, QStringLiteral("SELECT count(*) > 0 FROM shouzhi"))[0][0], demo ? "1" : "0");
}

// The new password must work and the old one must stop working; checking only the first would miss
// a login that accepts both.
void LedgerToolTest::resetPasswordReadsStdin()
{
    QTemporaryDir root;
    const QString dir = makeFolder(root.filePath(QStringLiteral("zb")), QStringLiteral("old-pass"));

    const Outcome outcome = run(tool(), {QStringLiteral("reset-password"), dir}, "brand-new 2\n");
    QVERIFY2(outcome.finished && outcome.exitCode == 0, outcome.err.constData());
    QVERIFY(!outcome.out.contains("brand-new"));
    QVERIFY(!outcome.err.contains("brand-new"));
    const QString stored = storedPassword(dir);
    QVERIFY(PasswordForm::matches(stored, QStringLiteral("brand-new 2")));
    QVERIFY(!PasswordForm::matches(stored, QStringLiteral("old-pass")));
}

void LedgerToolTest::terminalAsksTwiceWithoutEcho_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("the same twice") << QByteArray("Hidden-pw-7") << 0;
    QTest::newRow("two different entries") << QByteArray("Hidden-pw-8") << 1;
}

// Plays a person at a terminal: waits for each prompt on standard error, types an entry, and
// finally looks for the typed text in everything that was shown.
void LedgerToolTest::terminalAsksTwiceWithoutEcho()
{
    QFETCH(QByteArray, second);
    QFETCH(int, exitCode);
    const QByteArray first("Hidden-pw-7");
    QTemporaryDir root;
    const QString dir = root.filePath(QStringLiteral("zb"));
    Pty pty;
    QVERIFY(pty.isOpen());
    const int slave = pty.slave();

    QProcess process;
    // Runs in the child just before the tool is executed and puts the terminal in place of the
    // pipe as standard input. The duplicate does not inherit close-on-exec, so it survives while
    // the original descriptor is closed.
    process.setChildProcessModifier([slave] { ::dup2(slave, STDIN_FILENO); });
    process.start(tool(), {QStringLiteral("create"), dir});
    QVERIFY(process.waitForStarted());
    // Type each entry only once its prompt is up, as a person would.
    QByteArray err;
    // Counts the entries typed so far: 0 waits for the first prompt, 1 for the second, 2 only for
    // the tool to end.
    int typed = 0;
    const QDeadlineTimer deadline(60000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForReadyRead(50);
        // Collected over all rounds, since a prompt may arrive in pieces.
        err += process.readAllStandardError();
        if (typed == 0 && err.contains("New login password: ")) {
            pty.type(first + '\n');
            typed = 1;
        } else if (typed == 1 && err.contains("Type it again: ")) {
            pty.type(second + '\n');
            typed = 2;
        }
        // Drains the terminal while the tool runs, so that its output cannot pile up; the text is
        // kept for the check below.
        pty.screen();
    }
    QCOMPARE(process.state(), QProcess::NotRunning);
    err += process.readAllStandardError();
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray screen = pty.screen();

    // Proves that both prompts appeared. Otherwise the search for leaked text could pass without
    // anything having been typed.
    QCOMPARE(typed, 2);
    QCOMPARE(process.exitCode(), exitCode);
    // Both entries begin with these characters, so one search finds either of them. An echo by the
    // terminal itself would turn up in screen.
    for (const QByteArray& shown : {screen, out, err}) {
        QVERIFY2(!shown.contains("Hidden-pw"), shown.constData());
    }
    if (exitCode == 0) {
        QVERIFY(PasswordForm::matches(storedPassword(dir), QString::fromLatin1(first)));
    } else {
        QVERIFY2(err.contains("differ"), err.constData());
        QVERIFY(!QFileInfo::exists(dir));
    }
}

// Exit code 2 stands for a command line that makes no sense, 1 for a proper command that could not
// be carried out. The names between @ signs are placeholders, as the real temporary paths exist
// only once the test body runs.
void LedgerToolTest::badInputFailsWithOneLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    const QString folder = QStringLiteral("@FOLDER@"), fresh = QStringLiteral("@NEW@");
    QTest::newRow("no arguments") << QStringList() << QByteArray() << 2;
    QTest::newRow("unknown command") << QStringList{QStringLiteral("make"), fresh} << QByteArray("pw\n") << 2;
    QTest::newRow("create without a folder")
        << QStringList{QStringLiteral("create")} << QByteArray("pw\n") << 2;
    QTest::newRow("two folders") << QStringList{QStringLiteral("create"), fresh, folder} << QByteArray("pw\n")
                                 << 2;
    QTest::newRow("unknown option") << QStringList{QStringLiteral("create"), fresh, QStringLiteral("--force")}
                                    << QByteArray("pw\n") << 2;
    QTest::newRow("--demo with check")
        << QStringList{QStringLiteral("check"), folder, QStringLiteral("--demo")} << QByteArray() << 2;
    QTest::newRow("empty password line")
        << QStringList{QStringLiteral("create"), fresh} << QByteArray("\n") << 1;
    // End of file at once, as opposed to the empty line in the row named "empty password line".
    QTest::newRow("nothing on standard input")
        << QStringList{QStringLiteral("create"), fresh} << QByteArray() << 1;
    QTest::newRow("ledger exists already")
        << QStringList{QStringLiteral("create"), folder, QStringLiteral("--demo")} << QByteArray("pw\n") << 1;
    QTest::newRow("reset without a ledger")
        << QStringList{QStringLiteral("reset-password"), fresh} << QByteArray("pw\n") << 1;
    QTest::newRow("reset with an empty password")
        << QStringList{QStringLiteral("reset-password"), folder} << QByteArray("\n") << 1;
    QTest::newRow("check of a damaged ledger")
        << QStringList{QStringLiteral("check"), QStringLiteral("@DAMAGED@")} << QByteArray() << 1;
}

void LedgerToolTest::badInputFailsWithOneLine()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QTemporaryDir root;
    const QString folder = makeFolder(root.filePath(QStringLiteral("zb")), QStringLiteral("keep-me"));
    const QString damaged = makeFolder(root.filePath(QStringLiteral("damaged")), QStringLiteral("pw"));
    // Overwrites the start of the file, which is enough to make it unreadable as a ledger.
    QVERIFY(damage(QDir(damaged).filePath(ProgramFolder::kLedgerFile), 0, 16));
    const QString fresh = root.filePath(QStringLiteral("new"));
    args.replaceInStrings(QStringLiteral("@FOLDER@"), folder);
    args.replaceInStrings(QStringLiteral("@DAMAGED@"), damaged);
    args.replaceInStrings(QStringLiteral("@NEW@"), fresh);
    // Taken before the run, to show that no refused command touches an existing ledger.
    const QByteArray ledgerBefore = readBytes(QDir(folder).filePath(ProgramFolder::kLedgerFile));

    const Outcome outcome = run(tool(), args, input);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, exitCode);
    QVERIFY2(isOneErrorLine(outcome.err), outcome.err.constData());
    QCOMPARE(outcome.out, QByteArray());
    // A refused command must not leave a half-made folder behind.
    QVERIFY(!QFileInfo::exists(fresh));
    QCOMPARE(readBytes(QDir(folder).filePath(ProgramFolder::kLedgerFile)), ledgerBefore);
}

// The tool is copied alone into an empty folder, with neither the program nor dist/ next to it.
// The create command must then fail before it leaves anything at the target.
void LedgerToolTest::createNeedsProgramBesideTool()
{
    QTemporaryDir install;
    const QString bare = install.filePath(QStringLiteral("zhangbu-ledger"));
    QVERIFY(writeBytes(bare, readBytes(tool())));
    QVERIFY(QFile::setPermissions(bare, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QTemporaryDir root;
    const QString dir = root.filePath(QStringLiteral("zb"));

    const Outcome outcome = run(bare, {QStringLiteral("create"), dir}, "pw\n");
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(isOneErrorLine(outcome.err) && outcome.err.contains("zhangbu"), outcome.err.constData());
    QVERIFY(!QFileInfo::exists(dir));
}

void LedgerToolTest::checkPrintsOkAndCount()
{
    QTemporaryDir root;
    const QString dir = makeFolder(root.filePath(QStringLiteral("zb")), QStringLiteral("pw"), true);
    // The expected number is read from the ledger itself, so the test does not depend on how many
    // entries a demo gets.
    const QString count = rows(*openFolderLedger(dir), QStringLiteral("SELECT count(*) FROM shouzhi"))[0][0];

    const Outcome outcome = run(tool(), {QStringLiteral("check"), dir}, QByteArray());
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, QByteArray("ok: ") + count.toLatin1() + " entries\n");
    QCOMPARE(outcome.err, QByteArray());
}

// Help that was asked for goes to standard output with exit code 0, whereas a wrong command line
// reports on standard error with 2.
void LedgerToolTest::helpPrintsUsage()
{
    const Outcome outcome = run(tool(), {QStringLiteral("--help")}, QByteArray());
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.err, QByteArray());
    for (const char* part :
         {"Usage: zhangbu-ledger", "create DIR [--demo]", "reset-password DIR", "check DIR"})
        QVERIFY2(outcome.out.contains(part), part);
}
