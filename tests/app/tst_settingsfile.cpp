#include "FolderState.h"
#include "LedgerOpeningTexts.h"
#include "LoginAnswerer.h"
#include "MessageBoxRecorder.h"
#include "ProgramProcess.h"
#include "ProgramStart.h"
#include "Settings.h"
#include "TempProgramFolder.h"
#include "Typing.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using Outcome = ProgramStart::Outcome;

namespace {

const QString kPassword = QStringLiteral("Pw-settings-4711");
// A key of the right form that is not the ledger's.
const QByteArray kOtherKey = QByteArrayLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

enum class Spoil { Missing, Contents, Folder, Pipe, Unreadable };

void spoil(const QString& path, Spoil how, const QByteArray& contents)
{
    QFile::remove(path);
    switch (how) {
    case Spoil::Missing:
        break;
    case Spoil::Folder:
        QVERIFY(QDir().mkdir(path));
        break;
    case Spoil::Pipe:
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case Spoil::Contents:
    case Spoil::Unreadable: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), contents.size());
        file.close();
        QVERIFY(file.setPermissions(how == Spoil::Unreadable
                                        ? QFileDevice::Permissions()
                                        : QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        break;
    }
    }
}

struct InProcessStart
{
    Outcome outcome = Outcome::Failed;
    QList<MessageBoxes::Request> boxes;
    bool loginShown = false;
};

// Runs the start-up order in this process. When the login window comes, the
// right password is typed once and, should the window stay, "退  出" pressed.
InProcessStart startHere(const QString& folder)
{
    InProcessStart result;
    MessageBoxRecorder boxes;
    QDir::setCurrent(folder);
    const LoginAnswerer login({kPassword});
    ProgramStart start(folder);
    result.outcome = start.run();
    result.loginShown = login.shown();
    result.boxes = boxes.boxes();
    return result;
}

// Should the start wait on a pipe in the settings file's place, this opens its
// other end after a while, so the wait ends and the test can say so.
class PipeWatch final
{
public:
    explicit PipeWatch(const QString& path)
        : m_path(QFile::encodeName(path)), m_thread([this] {
              using namespace std::chrono_literals;
              for (int waited = 0; !m_done; waited += 100) {
                  std::this_thread::sleep_for(100ms);
                  if (waited < 5000)
                      continue;
                  // Succeeds only while a reader waits in its open.
                  const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      m_unblocked = true;
                      ::close(fd);
                  }
              }
          })
    {
    }
    ~PipeWatch()
    {
        m_done = true;
        m_thread.join();
    }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    bool unblocked() const { return m_unblocked; }

private:
    QByteArray m_path;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_unblocked{false};
    std::thread m_thread;
};

} // namespace

// The settings file in each state it can be found in: the start goes on as
// documented or stops with an error box naming the file and a non-zero exit
// status; nothing crashes or hangs, and no file is changed.
class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void eachStateOfTheFile_data()
    {
        QTest::addColumn<Spoil>("how");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("stopsWith"); // empty: the start goes on to the login

        QTest::newRow("missing") << Spoil::Missing << QByteArray() << QStringLiteral("找不到设置文件");
        QTest::newRow("empty") << Spoil::Contents << QByteArray() << QStringLiteral("没有数据库密钥");
        QTest::newRow("empty key") << Spoil::Contents << QByteArray("[database]\nkey=\n[web]\naddress=\n")
                                   << QStringLiteral("没有数据库密钥");
        QTest::newRow("key outside its section")
            << Spoil::Contents << QByteArray("key=" + kOtherKey + "\n") << QStringLiteral("没有数据库密钥");
        QTest::newRow("binary garbage") << Spoil::Contents << QByteArray("\x00\xff\xfe\x01[\x80=\n", 9)
                                        << QStringLiteral("没有数据库密钥");
        QTest::newRow("a folder in its place")
            << Spoil::Folder << QByteArray() << QStringLiteral("无法读取设置文件");
        // Opening a pipe for reading waits for a writer that never comes.
        QTest::newRow("a pipe in its place")
            << Spoil::Pipe << QByteArray() << QStringLiteral("无法读取设置文件");
        // Nothing is unreadable for root.
        if (::geteuid() != 0)
            QTest::newRow("unreadable")
                << Spoil::Unreadable << QByteArray("[database]\nkey=" + kOtherKey + "\n")
                << QStringLiteral("无法读取设置文件");
        // The ledger cannot be opened with it: each login attempt says so, as
        // for any ledger that cannot be opened, and "退  出" still ends the program.
        QTest::newRow("wrong key") << Spoil::Contents << QByteArray("[database]\nkey=" + kOtherKey + "\n")
                                   << QString();
    }

    void eachStateOfTheFile()
    {
        QFETCH(Spoil, how);
        QFETCH(QByteArray, contents);
        QFETCH(QString, stopsWith);

        // A folder of the older layout, whose key lies in the settings file.
        TempProgramFolder folder(kPassword, TempProgramFolder::Layout::KeyInSettings);
        const QString settingsPath = Settings::pathIn(folder.path());
        spoil(settingsPath, how, contents);
        if (QTest::currentTestFailed())
            return;
        const FolderState before = folderState(folder.path());

        std::optional<PipeWatch> watch;
        if (how == Spoil::Pipe)
            watch.emplace(settingsPath);
        const InProcessStart run = startHere(folder.path());
        QVERIFY2(!watch || !watch->unblocked(), "the start waited for a writer of the settings pipe");
        watch.reset();
        QCOMPARE(folderChanges(before, folderState(folder.path())), QString());
        QCOMPARE(run.boxes.size(), 1);
        const MessageBoxes::Request box = run.boxes.first();
        QCOMPARE(box.caption, QStringLiteral("栎川账簿"));
        QCOMPARE(box.icon, MessageBoxes::Icon::Critical);
        for (const QByteArray& secret : {folder.key(), kOtherKey, kPassword.toUtf8()})
            QVERIFY2(!box.text.contains(QString::fromUtf8(secret)), qPrintable(box.text));
        if (stopsWith.isEmpty()) {
            QVERIFY(run.loginShown);
            QCOMPARE(run.outcome, Outcome::LoggedOut);
            QCOMPARE(box.text,
                     LedgerOpeningTexts::forLedger(LedgerOpeningTexts::kNotALedger,
                                                   QDir(folder.path()).filePath(QStringLiteral("kvt.dll"))));
            return;
        }
        QVERIFY(!run.loginShown);
        QCOMPARE(run.outcome, Outcome::Failed);
        QVERIFY2(box.text.contains(stopsWith), qPrintable(box.text));
        QVERIFY2(box.text.contains(QDir::toNativeSeparators(settingsPath)), qPrintable(box.text));

        // The real program, started from its folder: its box answered, it ends
        // with a non-zero status.
        QVERIFY(placeProgram(QStringLiteral(ZB_PROGRAM_PATH), folder.path()));
        const FolderState withProgram = folderState(folder.path(), {QStringLiteral("zhangbu")});
        const ProgramRun process = runPressingEnter(folder.path());
        QVERIFY2(process.ended, "the program still ran after its error box was answered");
        QCOMPARE(process.status, QProcess::NormalExit);
        QCOMPARE(process.exitCode, 1);
        QCOMPARE(folderChanges(withProgram, folderState(folder.path(), {QStringLiteral("zhangbu")})),
                 QString());
        for (const QByteArray& secret : {folder.key(), kOtherKey})
            QVERIFY2(!process.errors.contains(secret), process.errors.constData());
    }
};

QTEST_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
