/*
 * Drives the zhangbu-ledger command-line tool as a separate process and checks its exit code, its
 * two output streams and what it leaves on disk. initTestCase() sets up an install folder, and the
 * tests start the tool through run() with piped input or through runOnTerminal() with a
 * pseudo-terminal. Most tests build a folder in-process with makeFolder(), run the tool on it,
 * then compare snapshots after a refusal or reopen the ledger after a success. Data rows use
 * placeholders such as @CODE@, since recovery codes and temporary paths exist only once a test
 * body runs.
 */
#include "LedgerToolTest.h"

#include "JournalWriter.h"
#include "KeySlots.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "PasswordForm.h"
#include "ProgramFolder.h"
#include "RecoveryCode.h"
#include "Schema.h"
#include "Settings.h"
#include "ToolFixture.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace ToolFixture;

namespace {

// What run() saw of one process. The defaults, not finished and exit code -1, are also what a
// caller gets when the tool could not be started.
struct Outcome
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Feeds the whole input to the tool and collects both streams once it has ended. finished is true
// only if the process ended within 60 seconds and did not crash; without that, exitCode says
// nothing useful, so check finished as well.
Outcome run(const QString& tool, const QStringList& args, const QByteArray& input)
{
    QProcess process;
    process.start(tool, args);
    Outcome outcome;
    if (!process.waitForStarted())
        return outcome;
    process.write(input);
    // The channel closes only after the buffered input has been written. The tool then meets end
    // of file instead of waiting for more, and an empty input is an immediate end of file.
    process.closeWriteChannel();
    outcome.finished = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

// A folder made in-process, so its key-slot file has the tests' cheap Argon2id
// cost, which the tool then uses for that file as well.
QString makeFolder(const QString& dir, const QString& password, bool demo = false,
                   ProgramFolder::KeyLayout layout = ProgramFolder::KeyLayout::Sealed,
                   QString* recoveryCode = nullptr)
{
    // The dummy program goes into a sibling folder, zb.build for zb, so that create() finds the
    // target folder untouched. The sibling lies under the same temporary root, so a test must take
    // its snapshot after this call.
    const QString program = writeDummyProgram(dir + QStringLiteral(".build"));
    const auto report =
        ProgramFolder::create(dir, password, demo, program, distDir(), QDate::currentDate(), layout);
    // Tests that later type the code into the tool have to fetch it here, in clear.
    if (recoveryCode)
        *recoveryCode = report.recoveryCode;
    return dir;
}

// userpwd of an older folder.
QString storedInSettingsFolder(const QString& dir)
{
    auto ledger = openFolderLedger(dir);
    return ToolFixture::storedPassword(*ledger);
}

// The ledger of a sealed folder opened with what the password unseals; null when it does not.
std::unique_ptr<Ledger> openByPassword(const QString& dir, const QString& password)
{
    const std::optional<SecretBytes> key = keyByPassword(dir, password);
    return key ? openWithKey(dir, *key) : nullptr;
}

// The one recovery code a command printed, from its line "恢复码：…".
QString printedCode(const QByteArray& out)
{
    // The multiline option lets ^ and $ match at every line, so the code line may stand among
    // other output. The group takes the characters after the full-width colon up to the line's
    // end, and a blank within them would spoil the match.
    const QRegularExpression line(QStringLiteral("^恢复码：(\\S+)$"), QRegularExpression::MultilineOption);
    const QString text = QString::fromUtf8(out);
    QRegularExpressionMatchIterator it = line.globalMatch(text);
    QStringList codes;
    while (it.hasNext())
        codes.append(it.next().captured(1));
    // An empty result stands for no code line as well as for two or more, so a test that checks
    // for a non-empty code also catches one that was printed twice.
    return codes.size() == 1 ? codes.first() : QString();
}

// A pseudo-terminal whose slave side becomes the tool's standard input.
class Pty final
{
public:
    // Opens the master side, unlocks the slave and opens that too. A step that fails leaves
    // m_slave at -1, which isOpen() reports. O_NOCTTY keeps the terminal from becoming the test's
    // controlling terminal, and O_CLOEXEC keeps both descriptors from leaking into the programs
    // that tests start.
    Pty()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        const char* name = ptsname(m_master);
        m_slave = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        // A non-blocking master means that a read with nothing to fetch returns at once instead of
        // hanging the test.
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty()
    {
        // Either descriptor may still be -1 after a constructor that gave up half way, so each is
        // tested on its own.
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    // The object owns two descriptors, and a copy would close them a second time.
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool isOpen() const { return m_master >= 0 && m_slave >= 0; }
    int slave() const { return m_slave; }
    // Bytes written to the master arrive at the slave as if typed, and the terminal sends them
    // back to the master when echo is on, which is how screen() can catch a shown password. A
    // short write is recorded as a test failure, but QCOMPARE returns only from this method and
    // not from the caller.
    void type(const QByteArray& keys)
    {
        QCOMPARE(::write(m_master, keys.constData(), keys.size()), keys.size());
    }
    // Everything the terminal would have shown so far.
    QByteArray screen()
    {
        // Drains what is there now and returns without waiting, because poll() gets a timeout of
        // zero. New bytes are appended to m_screen, so the result is the whole history since the
        // terminal was opened and not just the latest part.
        char buffer[4096];
        for (;;) {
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
    // -1 marks a descriptor that is not open.
    int m_master = -1;
    int m_slave = -1;
    QByteArray m_screen;
};

// The text must carry the tool's prefix, end in a line feed and hold no other one. So
// "zhangbu-ledger: a\n" passes, while the same text without its line feed, or with a second line
// after it, does not.
bool isOneErrorLine(const QByteArray& err)
{
    return err.startsWith("zhangbu-ledger: ") && err.endsWith('\n') && err.count('\n') == 1;
}

// KeySlots::read's own message for the file, as the tool must pass it on.
QString readFailure(const QString& path)
{
    // A successful read gives an empty string, so the caller must check for a non-empty one to be
    // sure that the file is really refused.
    try {
        KeySlots::read(path);
    } catch (const LedgerError& e) {
        return e.text();
    }
    return {};
}

// What runOnTerminal() saw. answered counts the prompts that appeared and got their answer, so a
// test can tell when the tool asked too few questions. screen holds what came back from the
// terminal, apart from the two streams, which stay pipes.
struct TerminalRun
{
    bool finished = false;
    int exitCode = -1;
    int answered = 0;
    QByteArray screen;
    QByteArray out;
    QByteArray err;
};

// Runs the tool with a terminal as standard input and types each answer only
// once its prompt is up on stderr, as a person would.
TerminalRun runOnTerminal(const QString& tool, const QStringList& args,
                          const QList<QPair<QByteArray, QByteArray>>& dialogue)
{
    TerminalRun run;
    Pty pty;
    // No terminal, like a tool that does not start, gives back a result with finished still false,
    // and the calling test fails on that.
    if (!pty.isOpen())
        return run;
    const int slave = pty.slave();
    QProcess process;
    // The modifier runs in the child after QProcess has set up its pipes and before the tool is
    // executed, so dup2() puts the terminal in place of the input pipe. The new descriptor does
    // not inherit close-on-exec and therefore survives into the tool, although the slave was
    // opened with O_CLOEXEC. Keep this to async-signal-safe calls such as dup2(), as it runs
    // between fork and exec.
    process.setChildProcessModifier([slave] { ::dup2(slave, STDIN_FILENO); });
    process.start(tool, args);
    if (!process.waitForStarted())
        return run;
    qsizetype seen = 0; // prompts already answered lie before this point of stderr
    const QDeadlineTimer deadline(60000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // waitForReadyRead() reports on the current read channel, which is standard output, while
        // the prompts come on standard error. The limit of 50 ms is what brings the loop round to
        // look for them.
        process.waitForReadyRead(50);
        run.err += process.readAllStandardError();
        if (run.answered < dialogue.size()) {
            // The text is searched in all of stderr gathered so far, so a prompt that arrives in
            // two pieces is still found once its rest is there.
            const qsizetype at = run.err.indexOf(dialogue[run.answered].first, seen);
            if (at >= 0) {
                // In its usual line mode a terminal hands the tool nothing until the line feed
                // comes, so the answer is of no use without it.
                pty.type(dialogue[run.answered].second + '\n');
                // The next search starts behind this prompt. "New login password: " found at 0 is
                // 20 bytes long, so the search goes on at 20, and one printed prompt can never be
                // answered twice.
                seen = at + dialogue[run.answered].first.size();
                ++run.answered;
            }
        }
        // Reading on each turn keeps the terminal's output buffer from filling up. The return
        // value can be dropped because the text is kept inside pty.
        pty.screen();
    }
    // The minute is over and the tool still runs, perhaps waiting for an answer that the dialogue
    // lacks. It is killed and waited for, and finished stays false.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    // The tool may have written more between the last turn of the loop and its end, so stderr is
    // read once again. Standard output is collected only here.
    run.err += process.readAllStandardError();
    run.out = process.readAllStandardOutput();
    run.screen = pty.screen();
    return run;
}

} // namespace

// The installed copy and not the built file at toolPath(), because create needs the program lying
// beside the tool, as createNeedsProgramBesideTool() shows.
QString LedgerToolTest::tool() const
{
    return m_install.filePath(QStringLiteral("bin/zhangbu-ledger"));
}

void LedgerToolTest::initTestCase()
{
    QVERIFY(m_install.isValid());
    const QString bin = m_install.filePath(QStringLiteral("bin"));
    QVERIFY(writeBytes(tool(), readBytes(toolPath())));
    // Only the bytes were copied, so the right to execute has to be granted by hand before
    // QProcess can start the copy.
    QVERIFY(QFile::setPermissions(tool(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The demo files are needed as well as the ordinary ones, since some rows call create with
    // --demo.
    for (const QString& name : ProgramFolder::distFiles() + ProgramFolder::demoFiles())
        QVERIFY(writeBytes(QDir(bin).filePath(QStringLiteral("dist/") + name),
                           readBytes(QDir(distDir()).filePath(name))));
    writeDummyProgram(bin);
}

// The first four rows differ only in how the password line ends and what follows it, and all must
// give the same password: neither a carriage return nor the second line may become part of it. The
// other rows vary the demo option and the key layout.
void LedgerToolTest::createReadsOneLineFromStdin_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<bool>("sealed");
    QTest::newRow("line feed") << QByteArray("Secret-密码 1\n") << false << true;
    QTest::newRow("CR LF") << QByteArray("Secret-密码 1\r\n") << false << true;
    QTest::newRow("no line end") << QByteArray("Secret-密码 1") << false << true;
    QTest::newRow("only the first line counts")
        << QByteArray("Secret-密码 1\nsecond line\n") << false << true;
    QTest::newRow("demo") << QByteArray("Secret-密码 1\n") << true << true;
    QTest::newRow("older layout") << QByteArray("Secret-密码 1\n") << false << false;
    QTest::newRow("older layout, demo") << QByteArray("Secret-密码 1\n") << true << false;
}

void LedgerToolTest::createReadsOneLineFromStdin()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, demo);
    QFETCH(bool, sealed);
    QTemporaryDir root;
    const QString dir = root.filePath(QStringLiteral("zb"));
    const QString password = QStringLiteral("Secret-密码 1");
    QStringList args{QStringLiteral("create"), dir};
    if (demo)
        args.append(QStringLiteral("--demo"));
    // Sealed is what the tool makes when no option is given, so only the older layout has to be
    // asked for.
    if (!sealed)
        args.append(QStringLiteral("--key-in-settings"));

    const Outcome outcome = run(tool(), args, input);
    QVERIFY2(outcome.finished && outcome.exitCode == 0, outcome.err.constData());
    // Looking for the ASCII head of the password alone finds a leak even where the Chinese part
    // was cut off or written in another encoding.
    QVERIFY(!outcome.out.contains("Secret"));
    QVERIFY(!outcome.err.contains("Secret"));
    QCOMPARE(readBytes(QDir(dir).filePath(ProgramFolder::kProgramFile)),
             readBytes(m_install.filePath(QStringLiteral("bin/zhangbu"))));
    std::unique_ptr<Ledger> ledger;
    if (sealed) {
        // The code shows once, on stdout, and unseals the key the password unseals.
        const QString code = printedCode(outcome.out);
        QVERIFY2(!code.isEmpty(), outcome.out.constData());
        QCOMPARE(outcome.out.count(code.toLatin1()), 1);
        QVERIFY(!outcome.err.contains(code.toLatin1()));
        QVERIFY(outcome.out.contains("抄在纸上"));
        const std::optional<SecretBytes> byPassword = keyByPassword(dir, password);
        QVERIFY(byPassword);
        const std::optional<SecretBytes> byCode = keyByRecoveryCode(dir, code);
        QVERIFY(byCode);
        QVERIFY(*byCode == *byPassword);
        QCOMPARE(fileMode(ProgramFolder::keySlotPath(dir)), 0600u);
        // A key left in the settings as well could be read without any password, and sealing it
        // would be pointless.
        QVERIFY(Settings::load(dir).databaseKey().isEmpty());
        ledger = openWithKey(dir, *byPassword);
        // The password value stored in the ledger has to be one that the key-slot file recognises
        // as its own. The two live in different files, so both need checking after a create.
        QVERIFY(KeySlots::read(ProgramFolder::keySlotPath(dir))
                    .ownsVerifier(ToolFixture::storedPassword(*ledger)));
    } else {
        QVERIFY(!outcome.out.contains("恢复码"));
        QVERIFY(!QFileInfo::exists(ProgramFolder::keySlotPath(dir)));
        QVERIFY(PasswordForm::matches(storedInSettingsFolder(dir), password));
        ledger = openFolderLedger(dir);
    }
    // The comparison inside the query yields 1 or 0, so one line covers both cases: a demo ledger
    // has entries and a plain one starts empty.
    QCOMPARE(rows(*ledger, QStringLiteral("SELECT count(*) > 0 FROM shouzhi"))[0][0], demo ? "1" : "0");
}

// A sealed folder takes two lines, first a proof and then the new password, while an older folder
// takes only the new one. "old-pas" is the right password less its last letter, a near miss that
// must be refused like any other wrong one.
void LedgerToolTest::resetPasswordReadsStdin_data()
{
    QTest::addColumn<bool>("sealed");
    QTest::addColumn<QByteArray>("input"); // @CODE@ stands for the folder's recovery code
    QTest::addColumn<int>("exitCode");
    QTest::newRow("older folder: only the new password") << false << QByteArray("brand-new 2\n") << 0;
    QTest::newRow("the recovery code, then the new password")
        << true << QByteArray("@CODE@\nbrand-new 2\n") << 0;
    QTest::newRow("the current password, then the new one")
        << true << QByteArray("old-pass\nbrand-new 2\n") << 0;
    QTest::newRow("neither code nor password") << true << QByteArray("old-pas\nbrand-new 2\n") << 1;
    QTest::newRow("the code, then no new password") << true << QByteArray("@CODE@\n") << 1;
    QTest::newRow("nothing at all") << true << QByteArray() << 1;
}

void LedgerToolTest::resetPasswordReadsStdin()
{
    QFETCH(bool, sealed);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QTemporaryDir root;
    QString code;
    const QString dir =
        makeFolder(root.filePath(QStringLiteral("zb")), QStringLiteral("old-pass"), false,
                   sealed ? ProgramFolder::KeyLayout::Sealed : ProgramFolder::KeyLayout::InSettings, &code);
    input.replace("@CODE@", code.toLatin1());
    // Taken once the folder is complete, so an equal snapshot after a refused command shows that
    // nothing under root was changed, added or removed.
    const auto before = snapshot(root.path());

    const Outcome outcome = run(tool(), {QStringLiteral("reset-password"), dir}, input);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, exitCode);
    for (const QByteArray& said : {outcome.out, outcome.err}) {
        QVERIFY(!said.contains("brand-new"));
        QVERIFY(!said.contains("old-pass"));
        // An empty code has to be let through first, because contains() is true for an empty
        // search text and the check would fail for the wrong reason.
        QVERIFY(code.isEmpty() || !said.contains(code.toLatin1()));
    }
    if (exitCode != 0) {
        QVERIFY2(isOneErrorLine(outcome.err), outcome.err.constData());
        QCOMPARE(snapshot(root.path()), before);
        // Only the near-miss row is tied to a certain message. The two rows with too few lines
        // need just one error line.
        if (input.startsWith("old-pas\n"))
            QVERIFY2(outcome.err.contains("既不是登录密码，也不是恢复码"), outcome.err.constData());
        return;
    }
    QCOMPARE(outcome.err, QByteArray());
    if (!sealed) {
        const QString stored = storedInSettingsFolder(dir);
        QVERIFY(PasswordForm::matches(stored, QStringLiteral("brand-new 2")));
        QVERIFY(!PasswordForm::matches(stored, QStringLiteral("old-pass")));
        return;
    }
    // Read again from disk, so that the checks see what the tool saved. The new password opens the
    // slots and the old one no longer does, while the recovery code made with the folder still
    // works: a reset must not cost the user the paper copy.
    const KeySlots after = KeySlots::read(ProgramFolder::keySlotPath(dir));
    const std::optional<KeySlots::Opened> opened = after.openWithPassword(QStringLiteral("brand-new 2"));
    QVERIFY(opened);
    QVERIFY(!after.openWithPassword(QStringLiteral("old-pass")));
    QVERIFY(after.openWithRecoveryCode(code));
    auto ledger = openWithKey(dir, opened->key);
    // A reset touches the ledger and the key-slot file, and the two must agree afterwards: the
    // value in the ledger equals the verifier that the new password brings out of the slots.
    QCOMPARE(ToolFixture::storedPassword(*ledger), opened->verifier);
}

// The second row differs from the first entry in its last character only, so a comparison that
// stopped early would let it pass.
void LedgerToolTest::terminalAsksTwiceWithoutEcho_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("the same twice") << QByteArray("Hidden-pw-7") << 0;
    QTest::newRow("two different entries") << QByteArray("Hidden-pw-8") << 1;
}

void LedgerToolTest::terminalAsksTwiceWithoutEcho()
{
    QFETCH(QByteArray, second);
    QFETCH(int, exitCode);
    const QByteArray first("Hidden-pw-7");
    QTemporaryDir root;
    const QString dir = root.filePath(QStringLiteral("zb"));

    // Both questions must come in either row, since the tool can notice a difference only after
    // the second entry.
    const TerminalRun run = runOnTerminal(tool(), {QStringLiteral("create"), dir},
                                          {{"New login password: ", first}, {"Type it again: ", second}});
    QVERIFY(run.finished);
    QCOMPARE(run.answered, 2);
    QCOMPARE(run.exitCode, exitCode);
    // An echoed password would turn up in screen, a printed one in out or err. "Hidden-pw" begins
    // both entries, so a single search covers them.
    for (const QByteArray& shown : {run.screen, run.out, run.err}) {
        QVERIFY2(!shown.contains("Hidden-pw"), shown.constData());
    }
    if (exitCode == 0) {
        QVERIFY(openByPassword(dir, QString::fromLatin1(first)));
        QVERIFY(!printedCode(run.out).isEmpty());
    } else {
        QVERIFY2(run.err.contains("differ"), run.err.constData());
        // Two different entries must stop the command before the folder is made, so a second try
        // starts from nothing.
        QVERIFY(!QFileInfo::exists(dir));
    }
}

void LedgerToolTest::terminalAsksCodeWithoutEcho()
{
    QTemporaryDir root;
    QString code;
    const QString dir = makeFolder(root.filePath(QStringLiteral("zb")), QStringLiteral("old-pass"), false,
                                   ProgramFolder::KeyLayout::Sealed, &code);
    const QByteArray typedCode = code.toLatin1();

    // The order of the pairs is part of the test, as each prompt is looked for only behind the one
    // before it. The code is as secret as a password and is therefore searched for in the same
    // three places below.
    const TerminalRun run = runOnTerminal(tool(), {QStringLiteral("reset-password"), dir},
                                          {{"恢复码或当前登录密码：", typedCode},
                                           {"New login password: ", "Hidden-pw-9"},
                                           {"Type it again: ", "Hidden-pw-9"}});
    QVERIFY(run.finished);
    QCOMPARE(run.answered, 3);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    for (const QByteArray& shown : {run.screen, run.out, run.err}) {
        QVERIFY2(!shown.contains("Hidden-pw"), shown.constData());
        QVERIFY2(!shown.contains(typedCode), shown.constData());
    }
    // Opening with the new password proves that each answer reached its own question.
    QVERIFY(openByPassword(dir, QStringLiteral("Hidden-pw-9")));
}

// Exit code 2 stands for a command line that makes no sense, 1 for a proper command that was
// refused or failed. The names between @ signs are replaced in the test body by folders made
// there, and @NEW@ by a path that does not exist.
void LedgerToolTest::badInputFailsWithOneLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    const QString folder = QStringLiteral("@FOLDER@"), fresh = QStringLiteral("@NEW@");
    const QString older = QStringLiteral("@OLDER@");
    QTest::newRow("no arguments") << QStringList() << QByteArray() << 2;
    QTest::newRow("unknown command") << QStringList{QStringLiteral("make"), fresh} << QByteArray("pw\n") << 2;
    QTest::newRow("create without a folder")
        << QStringList{QStringLiteral("create")} << QByteArray("pw\n") << 2;
    QTest::newRow("key without a folder") << QStringList{QStringLiteral("key")} << QByteArray("pw\n") << 2;
    QTest::newRow("two folders") << QStringList{QStringLiteral("create"), fresh, folder} << QByteArray("pw\n")
                                 << 2;
    QTest::newRow("unknown option") << QStringList{QStringLiteral("create"), fresh, QStringLiteral("--force")}
                                    << QByteArray("pw\n") << 2;
    QTest::newRow("--demo with check")
        << QStringList{QStringLiteral("check"), folder, QStringLiteral("--demo")} << QByteArray() << 2;
    // The input would be enough for a proper reset of this folder, so the option alone can be the
    // reason for the refusal.
    QTest::newRow("--key-in-settings with reset-password")
        << QStringList{QStringLiteral("reset-password"), folder, QStringLiteral("--key-in-settings")}
        << QByteArray("keep-me\nnew\n") << 2;
    QTest::newRow("empty password line")
        << QStringList{QStringLiteral("create"), fresh} << QByteArray("\n") << 1;
    QTest::newRow("nothing on standard input")
        << QStringList{QStringLiteral("create"), fresh} << QByteArray() << 1;
    QTest::newRow("ledger exists already")
        << QStringList{QStringLiteral("create"), folder, QStringLiteral("--demo")} << QByteArray("pw\n") << 1;
    QTest::newRow("a key-slot file without its ledger")
        << QStringList{QStringLiteral("create"), QStringLiteral("@SLOTS@")} << QByteArray("pw\n") << 1;
    QTest::newRow("reset without a ledger")
        << QStringList{QStringLiteral("reset-password"), fresh} << QByteArray("pw\n") << 1;
    // The first line is the right password and the second, the new one, is empty. This gets past
    // the proof and fails on the new password.
    QTest::newRow("reset with an empty password")
        << QStringList{QStringLiteral("reset-password"), folder} << QByteArray("keep-me\n\n") << 1;
    QTest::newRow("reset of an older folder with an empty password")
        << QStringList{QStringLiteral("reset-password"), older} << QByteArray("\n") << 1;
    // "keep-m" lacks the last letter of the folder's password.
    QTest::newRow("new recovery code with a wrong password")
        << QStringList{QStringLiteral("new-recovery-code"), folder} << QByteArray("keep-m\n") << 1;
    QTest::newRow("new recovery code of an older folder")
        << QStringList{QStringLiteral("new-recovery-code"), older} << QByteArray("keep-me\n") << 1;
    QTest::newRow("key with neither code nor password")
        << QStringList{QStringLiteral("key"), folder} << QByteArray("keep-m\n") << 1;
    QTest::newRow("key with nothing typed")
        << QStringList{QStringLiteral("key"), folder} << QByteArray() << 1;
    QTest::newRow("key without a ledger")
        << QStringList{QStringLiteral("key"), fresh} << QByteArray("pw\n") << 1;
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
    const QString older = makeFolder(root.filePath(QStringLiteral("older")), QStringLiteral("keep-me"), false,
                                     ProgramFolder::KeyLayout::InSettings);
    // The older layout is used because check asks nothing there. The row's empty input is then no
    // reason to fail, and the damage is.
    const QString damaged = makeFolder(root.filePath(QStringLiteral("damaged")), QStringLiteral("pw"), false,
                                       ProgramFolder::KeyLayout::InSettings);
    QVERIFY(damage(QDir(damaged).filePath(ProgramFolder::kLedgerFile), 0, 16));
    // This folder gets a copied key-slot file and no ledger. create must refuse it as it refuses a
    // folder with a ledger, or slots that may still be wanted would be overwritten.
    const QString slotsOnly = root.filePath(QStringLiteral("slots"));
    QVERIFY(writeBytes(ProgramFolder::keySlotPath(slotsOnly), readBytes(ProgramFolder::keySlotPath(folder))));
    // Nothing is made at this path. That it is still absent at the end shows that a refused
    // command does not leave even an empty folder behind.
    const QString fresh = root.filePath(QStringLiteral("new"));
    args.replaceInStrings(QStringLiteral("@FOLDER@"), folder);
    args.replaceInStrings(QStringLiteral("@OLDER@"), older);
    args.replaceInStrings(QStringLiteral("@DAMAGED@"), damaged);
    args.replaceInStrings(QStringLiteral("@SLOTS@"), slotsOnly);
    args.replaceInStrings(QStringLiteral("@NEW@"), fresh);
    // Covers all the folders above at once, so damage done to a neighbour of the named folder
    // would be noticed too.
    const auto before = snapshot(root.path());

    const Outcome outcome = run(tool(), args, input);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, exitCode);
    QVERIFY2(isOneErrorLine(outcome.err), outcome.err.constData());
    QCOMPARE(outcome.out, QByteArray());
    QVERIFY(!QFileInfo::exists(fresh));
    QCOMPARE(snapshot(root.path()), before);
}

// Four commands times six faults give 24 rows, named like "key, pipe". Each command has to read
// the slots of a sealed folder, so each must stop at each fault.
void LedgerToolTest::hostileKeySlotFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("fault");
    const QStringList commands{QStringLiteral("reset-password"), QStringLiteral("new-recovery-code"),
                               QStringLiteral("key"), QStringLiteral("check")};
    const QStringList faults{
        QStringLiteral("truncated"), QStringLiteral("changed byte"),       QStringLiteral("folder"),
        QStringLiteral("pipe"),      QStringLiteral("readable by others"), QStringLiteral("missing")};
    for (const QString& command : commands)
        for (const QString& fault : faults)
            QTest::addRow("%s, %s", qPrintable(command), qPrintable(fault)) << command << fault;
}

void LedgerToolTest::hostileKeySlotFile()
{
    QFETCH(QString, command);
    QFETCH(QString, fault);
    QTemporaryDir root;
    const QString dir = makeFolder(root.filePath(QStringLiteral("zb")), QStringLiteral("pw"));
    const QString slotPath = ProgramFolder::keySlotPath(dir);
    const QByteArray bytes = readBytes(slotPath);
    if (fault == QLatin1String("truncated")) {
        QVERIFY(QFile::resize(slotPath, bytes.size() / 2));
    } else if (fault == QLatin1String("changed byte")) {
        QByteArray changed = bytes;
        // "sealed=" is 7 characters long, so an offset of 12 lands on the sixth character of its
        // value. Flipping the lowest bit there keeps the file's length and layout and spoils only
        // the content.
        changed[bytes.indexOf("sealed=") + 12] ^= 0x01;
        QVERIFY(writeBytes(slotPath, changed));
    } else if (fault == QLatin1String("folder")) {
        QVERIFY(QFile::remove(slotPath));
        QVERIFY(QDir().mkdir(slotPath));
    } else if (fault == QLatin1String("pipe")) {
        QVERIFY(QFile::remove(slotPath));
        // Opening a pipe for reading normally waits until somebody opens it for writing. A reader
        // that did so here would hang, and run() would report the tool as not finished. The mode
        // 0600 keeps the access rights from being the fault.
        QCOMPARE(::mkfifo(QFile::encodeName(slotPath).constData(), 0600), 0);
    } else if (fault == QLatin1String("readable by others")) {
        // The content stays intact, so the added right to read is the only thing wrong with this
        // file.
        QVERIFY(QFile::setPermissions(slotPath, QFile::permissions(slotPath) | QFileDevice::ReadOther));
    } else {
        QVERIFY(QFile::remove(slotPath));
    }
    // The expected text comes from the same reader, run in-process, and need not be repeated for
    // each fault. The check for a non-empty message makes sure that the fault prepared above
    // really is one.
    const QString message = readFailure(slotPath);
    QVERIFY(!message.isEmpty());
    const auto before = snapshot(root.path());

    // "pw" is the right password and "new-pw" serves the reset, so the input suits every command
    // and only the file can be at fault.
    const Outcome outcome = run(tool(), {command, dir}, "pw\nnew-pw\n");
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(QString::fromUtf8(outcome.err), QStringLiteral("zhangbu-ledger: %1\n").arg(message));
    QCOMPARE(outcome.out, QByteArray());
    QCOMPARE(snapshot(root.path()), before);
}

// Only the login password may ask for a new code. The old recovery code is refused here although
// reset-password and key accept it, and "pw on" is the password less its last letter.
void LedgerToolTest::newRecoveryCodeReadsPassword_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("the login password") << QByteArray("pw one\n") << 0;
    QTest::newRow("the recovery code instead") << QByteArray("@CODE@\n") << 1;
    QTest::newRow("a wrong password") << QByteArray("pw on\n") << 1;
}

void LedgerToolTest::newRecoveryCodeReadsPassword()
{
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QTemporaryDir root;
    QString oldCode;
    const QString dir = makeFolder(root.filePath(QStringLiteral("zb")), QStringLiteral("pw one"), false,
                                   ProgramFolder::KeyLayout::Sealed, &oldCode);
    input.replace("@CODE@", oldCode.toLatin1());
    // keyByPassword() returns a temporary that is gone after this statement, so the key is copied
    // to be compared after the run.
    const SecretBytes key = SecretBytes::copyOf(keyByPassword(dir, QStringLiteral("pw one"))->view());
    const auto before = snapshot(root.path());

    const Outcome outcome = run(tool(), {QStringLiteral("new-recovery-code"), dir}, input);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, exitCode);
    // "pw on" is the wrong password and also the head of the right one, so one search covers both.
    QVERIFY(!outcome.out.contains("pw on"));
    QVERIFY(!outcome.err.contains("pw on"));
    if (exitCode != 0) {
        QVERIFY2(isOneErrorLine(outcome.err), outcome.err.constData());
        QCOMPARE(outcome.out, QByteArray());
        QCOMPARE(snapshot(root.path()), before);
        return;
    }
    QCOMPARE(outcome.err, QByteArray());
    const QString newCode = printedCode(outcome.out);
    QVERIFY2(!newCode.isEmpty(), outcome.out.constData());
    QVERIFY(newCode != oldCode);
    // The new code takes the place of the old, which must open nothing any more. The new code and
    // the unchanged password must both still give the key saved above, since the ledger itself
    // remains encrypted with it.
    QVERIFY(!keyByRecoveryCode(dir, oldCode));
    const std::optional<SecretBytes> byNewCode = keyByRecoveryCode(dir, newCode);
    QVERIFY(byNewCode && *byNewCode == key);
    const std::optional<SecretBytes> byPassword = keyByPassword(dir, QStringLiteral("pw one"));
    QVERIFY(byPassword && *byPassword == key);
}

// entries is the number of rows that the shell must find at the end: 1500 in the sealed folder,
// which is made with demo data, and 0 in the others.
void LedgerToolTest::keyLinesOpenLedgerInShell_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("input"); // @CODE@ stands for the folder's recovery code
    QTest::addColumn<int>("entries");
    QTest::newRow("sealed, by the password") << QStringLiteral("sealed") << QByteArray("pw\n") << 1500;
    QTest::newRow("sealed, by the recovery code")
        << QStringLiteral("sealed") << QByteArray("@CODE@\n") << 1500;
    QTest::newRow("older folder: nothing asked") << QStringLiteral("older") << QByteArray() << 0;
    QTest::newRow("older folder, quotes in its key") << QStringLiteral("quoted") << QByteArray() << 0;
    QTest::newRow("an older text key sealed in kvt.key")
        << QStringLiteral("migrated") << QByteArray("pw\n") << 0;
}

void LedgerToolTest::keyLinesOpenLedgerInShell()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, input);
    QFETCH(int, entries);
    QTemporaryDir root;
    QString code;
    QString dir = root.filePath(QStringLiteral("zb"));
    // Stays empty for the sealed folder made by makeFolder(). The check of the first output line
    // uses that to choose between the two forms of a key.
    QByteArray textKey;
    if (folder == QLatin1String("sealed")) {
        makeFolder(dir, QStringLiteral("pw"), true, ProgramFolder::KeyLayout::Sealed, &code);
    } else if (folder == QLatin1String("older")) {
        makeFolder(dir, QStringLiteral("pw"), false, ProgramFolder::KeyLayout::InSettings);
        textKey = Settings::load(dir).databaseKey();
    } else {
        // A ledger keyed with a text key, in zhangbu.ini or sealed as a first login seals it.
        QVERIFY(QDir().mkpath(dir));
        // Both keys hold a single quote and the first has double quotes too, so the printed line
        // works in the shell only if they are quoted properly.
        textKey = folder == QLatin1String("quoted") ? QByteArray("it's \"q\" 1") : QByteArray("Ab'c1234");
        Schema::Seed seed;
        seed.loginPassword = QStringLiteral("pw");
        Schema::createLedger(QDir(dir).filePath(ProgramFolder::kLedgerFile), textKey, seed);
        if (folder == QLatin1String("quoted")) {
            Settings::write(dir, textKey, QString());
        } else {
            // The settings are written without a key, and the same text key goes into the slots
            // instead. The recovery code made on the spot is not kept, because this row proves
            // itself by the password.
            Settings::write(dir, QByteArray(), QString());
            KeySlots::seal(SecretBytes::copyOf(textKey), QStringLiteral("pw"), RecoveryCode::generate())
                .write(ProgramFolder::keySlotPath(dir));
        }
    }
    input.replace("@CODE@", code.toLatin1());
    const auto before = snapshot(root.path());

    const Outcome outcome = run(tool(), {QStringLiteral("key"), dir}, input);
    QVERIFY(outcome.finished);
    QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(snapshot(root.path()), before);
    // Two lines that each end in a line feed split into three parts with an empty last one. So the
    // size and the empty part together allow exactly two lines.
    const QList<QByteArray> lines = outcome.out.split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[2].isEmpty());
    // SQLCipher takes x'…' with 64 hex digits as a raw key of 32 bytes, without deriving it from a
    // passphrase. A text key must be printed as text, since the raw form would stand for a
    // different key.
    if (textKey.isEmpty())
        QVERIFY2(QRegularExpression(QStringLiteral("^PRAGMA key = \"x'[0-9a-f]{64}'\";$"))
                     .match(QString::fromLatin1(lines[0]))
                     .hasMatch(),
                 lines[0].constData());
    else
        QCOMPARE(lines[0] + '\n', shellTextKey(textKey));
    QCOMPARE(lines[1], QByteArray("PRAGMA cipher_page_size = 4096;"));

    // Placed here so that the output has been checked in full even on a machine without the shell;
    // only the opening itself is skipped.
    if (sqlcipherShell().isEmpty())
        QSKIP("the SQLCipher shell (Debian package sqlcipher) is not installed");
    // The tool's two lines go to the shell exactly as printed, ahead of the query, so they alone
    // must be enough to open the ledger. For the demo folder the answer is "rows:1500".
    const ShellRun shell = runShell(QDir(dir).filePath(ProgramFolder::kLedgerFile),
                                    outcome.out + "SELECT 'rows:' || count(*) FROM shouzhi;\n");
    QVERIFY(shell.finished);
    QCOMPARE(shell.err, QByteArray());
    QCOMPARE(shell.out, "rows:" + QByteArray::number(entries) + '\n');
}

// The tool is copied alone into an empty folder, with neither the program nor dist beside it.
// create must notice this before it makes the target, so the folder must still be absent
// afterwards.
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

// Three ways in: an older folder is checked with no input at all, and a sealed one with either of
// its two secrets on the first line.
void LedgerToolTest::checkPrintsOkAndCount_data()
{
    QTest::addColumn<bool>("sealed");
    QTest::addColumn<QByteArray>("input"); // @CODE@ stands for the folder's recovery code
    QTest::newRow("older folder: nothing asked") << false << QByteArray();
    QTest::newRow("sealed, by the password") << true << QByteArray("pw\n");
    QTest::newRow("sealed, by the recovery code") << true << QByteArray("@CODE@\n");
}

void LedgerToolTest::checkPrintsOkAndCount()
{
    QFETCH(bool, sealed);
    QFETCH(QByteArray, input);
    QTemporaryDir root;
    QString code;
    const QString dir =
        makeFolder(root.filePath(QStringLiteral("zb")), QStringLiteral("pw"), true,
                   sealed ? ProgramFolder::KeyLayout::Sealed : ProgramFolder::KeyLayout::InSettings, &code);
    input.replace("@CODE@", code.toLatin1());
    auto ledger = sealed ? openByPassword(dir, QStringLiteral("pw")) : openFolderLedger(dir);
    QVERIFY(ledger);
    // One entry deleted as the entry page deletes it: into the bin.
    JournalWriter(*ledger, nullptr)
        .remove(rows(*ledger, QStringLiteral("SELECT min(编号) FROM shouzhi"))[0][0].toLongLong());
    // Counted after the removal, so that the figure is the one the tool should report beside the
    // single entry in the bin.
    const QString count = rows(*ledger, QStringLiteral("SELECT count(*) FROM shouzhi"))[0][0];
    // Closes the ledger before the tool opens the same file, so that no lock or unsaved state of
    // this process can affect the result.
    ledger.reset();

    const Outcome outcome = run(tool(), {QStringLiteral("check"), dir}, input);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, QByteArray("ok: ") + count.toLatin1() + " entries, 1 in the recycle bin\n");
    QCOMPARE(outcome.err, QByteArray());
}

void LedgerToolTest::helpPrintsUsage()
{
    // Asking for help is a success, so the text belongs on standard output and stderr stays empty.
    // Only fragments are compared, which leaves the wording around them free to change.
    const Outcome outcome = run(tool(), {QStringLiteral("--help")}, QByteArray());
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.err, QByteArray());
    for (const char* part :
         {"Usage: zhangbu-ledger", "create DIR [--demo]", "--key-in-settings", "reset-password DIR",
          "new-recovery-code DIR", "key DIR", "check DIR", "backup DIR", "restore DIR FILE"})
        QVERIFY2(outcome.out.contains(part), part);
}

void LedgerToolTest::backupAndRestoreThroughTheTool_data()
{
    QTest::addColumn<bool>("sealed");
    QTest::addColumn<QByteArray>("input"); // @CODE@ stands for the folder's recovery code
    QTest::newRow("older folder: nothing asked") << false << QByteArray();
    QTest::newRow("sealed, by the password") << true << QByteArray("pw\n");
    QTest::newRow("sealed, by the recovery code") << true << QByteArray("@CODE@\n");
}

void LedgerToolTest::backupAndRestoreThroughTheTool()
{
    QFETCH(bool, sealed);
    QFETCH(QByteArray, input);
    QTemporaryDir root;
    QString code;
    const QString dir =
        makeFolder(root.filePath(QStringLiteral("zb")), QStringLiteral("pw"), true,
                   sealed ? ProgramFolder::KeyLayout::Sealed : ProgramFolder::KeyLayout::InSettings, &code);
    input.replace("@CODE@", code.toLatin1());
    // Opens the ledger anew on each call. The temporary closes it at the end of the statement, so
    // this process holds no connection while the tool runs, and each count is read afresh from
    // disk.
    auto open = [&] { return sealed ? openByPassword(dir, QStringLiteral("pw")) : openFolderLedger(dir); };
    const QString count = rows(*open(), QStringLiteral("SELECT count(*) FROM shouzhi"))[0][0];
    QVERIFY(count.toInt() > 10);

    // The same input serves the restore below, so each row shows that both commands accept the
    // same proof.
    const Outcome made = run(tool(), {QStringLiteral("backup"), dir}, input);
    QVERIFY(made.finished);
    QCOMPARE(made.err, QByteArray());
    QCOMPARE(made.exitCode, 0);
    const QStringList copies = QDir(QDir(dir).filePath(QStringLiteral("backup")))
                                   .entryList({QStringLiteral("kvt-*.bak")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QVERIFY2(made.out.startsWith("备份：") && made.out.contains(copies[0].toUtf8()), made.out.constData());

    // Removes the rows with an even 编号, so 2 and 4 go and 3 stays. The next line makes sure that
    // the count really changed, as otherwise a restore that did nothing would pass.
    open()->exec(QStringLiteral("DELETE FROM shouzhi WHERE 编号 % 2 = 0"));
    QVERIFY(rows(*open(), QStringLiteral("SELECT count(*) FROM shouzhi"))[0][0] != count);
    // The copy named as it lies in backup/.
    const Outcome back = run(tool(), {QStringLiteral("restore"), dir, copies[0]}, input);
    QVERIFY(back.finished);
    QCOMPARE(back.err, QByteArray());
    QCOMPARE(back.exitCode, 0);
    QVERIFY2(back.out.startsWith("已从备份恢复"), back.out.constData());
    QCOMPARE(rows(*open(), QStringLiteral("SELECT count(*) FROM shouzhi"))[0][0], count);
    // One copy was there before, so the restore must keep the copy it read and add another.
    QCOMPARE(QDir(QDir(dir).filePath(QStringLiteral("backup")))
                 .entryList({QStringLiteral("kvt-*.bak")}, QDir::Files)
                 .size(),
             2);
}

// told is a piece of text that the error must contain. For the wrong password it is just the
// tool's prefix, which leaves the wording open.
void LedgerToolTest::refusedBackupOrRestoreLeavesTheFolder_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("told");
    QTest::newRow("backup/ is a file") << QStringLiteral("backup file") << QByteArray("不是文件夹");
    QTest::newRow("damaged copy") << QStringLiteral("damaged") << QByteArray("已损坏");
    QTest::newRow("no such copy") << QStringLiteral("missing") << QByteArray("找不到备份");
    QTest::newRow("wrong password") << QStringLiteral("wrong password") << QByteArray("zhangbu-ledger: ");
}

void LedgerToolTest::refusedBackupOrRestoreLeavesTheFolder()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, told);
    QTemporaryDir root;
    const QString dir = makeFolder(root.filePath(QStringLiteral("zb")), QStringLiteral("pw"));
    const QString backupDir = QDir(dir).filePath(QStringLiteral("backup"));
    // Only the "missing" row uses this name as it stands: no backup has been made there, so no
    // such copy exists. The other rows replace the argument or the whole list.
    QStringList args{QStringLiteral("restore"), dir, QStringLiteral("kvt-20260101-080000.bak")};
    QByteArray input("pw\n");
    if (fault == QLatin1String("backup file")) {
        // A plain file takes the name that the backup folder needs, and the command under test
        // becomes backup.
        QVERIFY(writeBytes(backupDir, "a file"));
        args = QStringList{QStringLiteral("backup"), dir};
    } else if (fault != QLatin1String("missing")) {
        // The two remaining rows need a real copy, made with the right password, so that restore
        // gets as far as the fault in question.
        const Outcome made = run(tool(), {QStringLiteral("backup"), dir}, input);
        QCOMPARE(made.exitCode, 0);
        const QString copy = QDir(backupDir).entryList({QStringLiteral("kvt-*.bak")}, QDir::Files).value(0);
        // The full path this time; backupAndRestoreThroughTheTool() gives the bare name.
        args[2] = QDir(backupDir).filePath(copy);
        // One fault at a time: the damaged copy comes with the right password, and the wrong
        // password with an intact copy.
        if (fault == QLatin1String("damaged"))
            QVERIFY(damage(args[2], 4096 + 500, 16));
        else
            input = "not the password\n";
    }
    // Taken after the copy was made and spoilt, so that these preparations do not count as changes
    // made by the refused command.
    const QMap<QString, QByteArray> before = snapshot(root.path());

    const Outcome outcome = run(tool(), args, input);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(outcome.out, QByteArray());
    QVERIFY2(outcome.err.startsWith("zhangbu-ledger: ") && outcome.err.contains(told) &&
                 outcome.err.count('\n') == 1,
             outcome.err.constData());
    QCOMPARE(snapshot(root.path()), before);
}
