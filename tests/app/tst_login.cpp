/*
 * Drives the program's start through its real login window and checks how it ends: running, logged
 * out, failed, or stopped as a second copy. Each test gets a fresh temporary program folder, which
 * it may damage or replace before the start. attempt() carries the common path: it types the
 * passwords, runs the start, keeps the boxes and recovery codes shown, and tears the start down
 * again so that the same folder can be started once more. Tests that need their own hooks or
 * window checks build a ProgramStart themselves. The last ones check the folder lock, within this
 * process and between real processes.
 */
#include "KeySlots.h"
#include "Ledger.h"
#include "LedgerOpeningTexts.h"
#include "LoginAnswerer.h"
#include "MessageBoxRecorder.h"
#include "Modal.h"
#include "OneInstance.h"
#include "PasswordForm.h"
#include "ProgramStart.h"
#include "RecoveryCode.h"
#include "Schema.h"
#include "Settings.h"
#include "TempProgramFolder.h"
#include "TForm1.h"
#include "Typing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using Outcome = ProgramStart::Outcome;

namespace {

// Reads the ledger through a connection of its own and gives a null string if userpwd has no row.
// The statement is declared after the ledger, so it is destroyed first, while the connection is
// still open.
QString storedPassword(const TempProgramFolder& folder)
{
    auto ledger = folder.openLedger();
    Statement pwd(*ledger, QStringLiteral("select pwd from userpwd"));
    return pwd.step() ? pwd.columnText(0) : QString();
}

} // namespace

// The login window as start-up shows it: each attempt is typed and answered
// through the real modal window.
class TestLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // The recovery codes an older folder's first login showed, and the answer given.
    QStringList m_codesShown;
    // The answer the recovery code hook in attempt() returns. init() sets it back to true, so a
    // test that declines does not affect the next one.
    bool m_confirmCodes = true;

    // The boxes shown up to the closing of the login window, and how start-up ended.
    struct LoginRun
    {
        Outcome outcome;
        QList<MessageBoxes::Request> loginBoxes;
    };

    // Types each password in turn into the login window, then presses "退  出"
    // unless the window closed already, and runs start-up to its end.
    LoginRun attempt(const MessageBoxRecorder& boxes, const QStringList& passwords, bool pressEnter = false,
                     QString* focusAfter = nullptr)
    {
        // The start gets the program folder as an argument but shares the process's working
        // folder, so both must name this test's folder.
        QDir::setCurrent(m_folder->path());
        const LoginAnswerer login(passwords, pressEnter);
        ProgramStart start(m_folder->path());
        LoginRun run{Outcome::Failed, {}};
        ProgramStart::Hooks hooks;
        // Copied at the moment of login, so boxes the main window shows later are left out. The
        // copy holds the recorder's whole list: with one recorder used for several attempts, it
        // includes the boxes of the earlier ones.
        hooks.loggedIn = [&] { run.loginBoxes = boxes.boxes(); };
        hooks.showRecoveryCode = [this](const QString& code) {
            m_codesShown << code;
            return m_confirmCodes;
        };
        run.outcome = start.run(hooks);
        if (focusAfter)
            *focusAfter = login.focusAfter();
        // Without a successful login the hook above has not run, so the list is taken at the end
        // instead.
        if (run.outcome != Outcome::Running)
            run.loginBoxes = boxes.boxes();
        // Only a successful login opens the data module and shows the main window.
        [&] {
            // QCOMPARE leaves by a plain return, which would not fit a function returning a
            // LoginRun; the lambda confines it. A mismatch still fails the test, but attempt()
            // goes on and returns.
            QCOMPARE(start.data() != nullptr, run.outcome == Outcome::Running);
            QCOMPARE(start.form() && start.form()->isVisible(), run.outcome == Outcome::Running);
        }();
        // start is destroyed on return, which closes the main window and frees the folder's lock.
        // That lets one test call attempt() several times on the same folder.
        return run;
    }

private slots:
    // QTest calls this before every data row too, so damage done for one row does not reach the
    // next. The default folder keeps its key sealed in kvt.key; tests about older folders replace
    // it with the KeyInSettings layout.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>(QStringLiteral("Secret1"));
        m_codesShown.clear();
        m_confirmCodes = true;
    }
    void cleanup() { m_folder.reset(); }

    void loginWindowLooksAsDesigned()
    {
        MessageBoxRecorder boxes;
        QDir::setCurrent(m_folder->path());
        whenModal([](QWidget* login) {
            // The checks run in a lambda of their own, so a failed one still closes the window.
            [login] {
                QCOMPARE(login->windowTitle(), QStringLiteral("欢迎使用      栎川账簿"));
                QCOMPARE(login->objectName(), QStringLiteral("Form3"));
                QVERIFY(login->isModal());
                QVERIFY(!(login->windowFlags() & Qt::WindowCloseButtonHint));
                QCOMPARE(login->size(), QSize(394, 214));
                auto* edit = login->findChild<QLineEdit*>(QStringLiteral("Edit1"));
                QCOMPARE(edit->echoMode(), QLineEdit::Password);
                QCOMPARE(login->focusWidget(), edit);
                QCOMPARE(login->findChild<QPushButton*>(QStringLiteral("RzButton1"))->text(),
                         QStringLiteral("登  录"));
                QCOMPARE(login->findChild<QPushButton*>(QStringLiteral("RzButton2"))->text(),
                         QStringLiteral("退  出"));
                // Escape closes an ordinary QDialog. Here the window must stay, so leaving goes
                // through the exit button pressed below.
                pressKey(edit, Qt::Key_Escape);
                QVERIFY(login->isVisible());
            }();
            login->findChild<QPushButton*>(QStringLiteral("RzButton2"))->click();
        });
        // run() blocks in the modal window until the handler queued above closes it. Building the
        // start first is fine, but the handler has to be queued before run().
        ProgramStart start(m_folder->path());
        QCOMPARE(start.run(), Outcome::LoggedOut);
        QVERIFY(!start.form() && !start.data());
        QCOMPARE(boxes.count(), 0);
    }

    void enterOnTheFocusedExitButtonEnds()
    {
        MessageBoxRecorder boxes;
        QDir::setCurrent(m_folder->path());
        bool closedByEnter = false;
        whenModal([&closedByEnter](QWidget* login) {
            auto* exit = login->findChild<QPushButton*>(QStringLiteral("RzButton2"));
            exit->setFocus();
            pressKey(exit, Qt::Key_Return);
            // Noted before the fallback click. That click keeps run() from waiting forever if
            // Enter did nothing, but it also ends in LoggedOut, so the outcome alone would not
            // show the difference.
            closedByEnter = !login->isVisible();
            if (!closedByEnter)
                exit->click();
        });
        ProgramStart start(m_folder->path());
        QCOMPARE(start.run(), Outcome::LoggedOut);
        QVERIFY(closedByEnter);
    }

    void passwords_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<bool>("running");
        QTest::newRow("right") << QStringList{"Secret1"} << false << 0 << true;
        QTest::newRow("right by Enter") << QStringList{"Secret1"} << true << 0 << true;
        // Passwords are compared exactly: neither the letter case nor the trailing blank in the
        // next row is forgiven.
        QTest::newRow("letter case counts") << QStringList{"secret1"} << false << 1 << false;
        QTest::newRow("blank added") << QStringList{"Secret1 "} << false << 1 << false;
        // "x" and the empty text each give one warning and leave the window open; the third try
        // gets in. That makes two warnings and a running program.
        QTest::newRow("wrong twice then right") << QStringList{"x", "", "Secret1"} << true << 2 << true;
    }
    void passwords()
    {
        QFETCH(QStringList, typed);
        QFETCH(bool, enter);
        QFETCH(int, warnings);
        QFETCH(bool, running);
        MessageBoxRecorder boxes;
        QString focus;
        // The boxes are checked from run and not from the recorder, because a successful login
        // goes on to the main window, which may show boxes of its own.
        const LoginRun run = attempt(boxes, typed, enter, &focus);
        QCOMPARE(run.outcome, running ? Outcome::Running : Outcome::LoggedOut);
        QCOMPARE(run.loginBoxes.size(), warnings);
        for (const auto& box : run.loginBoxes) {
            QCOMPARE(box.caption, QStringLiteral("警告"));
            QCOMPARE(box.text, QStringLiteral("你输入的密码有误，请重新输入！"));
            QCOMPARE(box.icon, MessageBoxes::Icon::None);
            QCOMPARE(box.buttons, QList<MessageBoxes::Button>{MessageBoxes::Button::Ok});
        }
        // After the warning the box is empty and has the focus.
        if (!running)
            QCOMPARE(focus, QStringLiteral("Edit1"));
    }

    void legacyPlainPasswordIsAcceptedAndRewritten_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("letters") << "Old123";
        // An empty stored text is a password like any other here: empty input opens the ledger. It
        // differs from a null or missing one, which noStoredPasswordAcceptsNothing covers.
        QTest::newRow("empty text") << "";
        QTest::newRow("chinese") << "老密码";
    }
    void legacyPlainPasswordIsAcceptedAndRewritten()
    {
        QFETCH(QString, plain);
        // A plain password is an older ledger's, in an older folder.
        m_folder = std::make_unique<TempProgramFolder>(QStringLiteral("Secret1"),
                                                       TempProgramFolder::Layout::KeyInSettings);
        MessageBoxRecorder boxes;
        {
            // The block closes this connection before the program opens the same ledger.
            auto ledger = m_folder->openLedger();
            Statement set(*ledger, QStringLiteral("update userpwd set pwd=:p"));
            set.bind(QStringLiteral("p"), plain);
            set.step();
        }
        // A failed login must not rewrite the stored text, so it is compared unchanged. In the
        // "empty text" row the wrong password typed is just "x".
        QCOMPARE(attempt(boxes, {plain + QStringLiteral("x")}).outcome, Outcome::LoggedOut);
        QCOMPARE(storedPassword(*m_folder), plain);
        // The first right login turns the plain text into the hash form. The same password must
        // then still match that hash, both directly and through another full start.
        QCOMPARE(attempt(boxes, {plain}).outcome, Outcome::Running);
        const QString stored = storedPassword(*m_folder);
        QVERIFY(PasswordForm::isHashForm(stored));
        QVERIFY(PasswordForm::matches(stored, plain));
        QCOMPARE(attempt(boxes, {plain}).outcome, Outcome::Running);
    }

    // An older folder's first login seals its key into kvt.key under the password
    // and a new recovery code, shows the code, and only once it is confirmed
    // takes the key out of the settings file; later logins go by kvt.key alone.
    void olderFolderSealsItsKeyAtTheFirstLogin()
    {
        m_folder = std::make_unique<TempProgramFolder>(QStringLiteral("Secret1"),
                                                       TempProgramFolder::Layout::KeyInSettings);
        MessageBoxRecorder boxes;
        // A wrong password must not begin the move: no code is shown and no kvt.key appears.
        QCOMPARE(attempt(boxes, {QStringLiteral("wrong")}).outcome, Outcome::LoggedOut);
        QVERIFY(m_codesShown.isEmpty());
        QVERIFY(!QFileInfo::exists(m_folder->keySlotPath()));

        // Not confirmed: both files open the ledger, and the next login asks again.
        m_confirmCodes = false;
        QCOMPARE(attempt(boxes, {QStringLiteral("Secret1")}).outcome, Outcome::Running);
        QCOMPARE(m_codesShown.size(), 1);
        // Declining the code leaves the key in the settings file, although kvt.key is already
        // written and opens with the code just shown. Nobody is locked out by a code that was not
        // noted down.
        QCOMPARE(Settings::load(m_folder->path()).databaseKey(), m_folder->key());
        QVERIFY(KeySlots::read(m_folder->keySlotPath()).openWithRecoveryCode(m_codesShown.last()));

        m_confirmCodes = true;
        QCOMPARE(attempt(boxes, {QStringLiteral("Secret1")}).outcome, Outcome::Running);
        // The unfinished move is repeated with a new code. The earlier one must no longer open the
        // file, as checked below.
        QCOMPARE(m_codesShown.size(), 2);
        const QString code = m_codesShown.last();
        // Each group is followed by a dash except the last one: 3 groups of 4 characters, for
        // example, would give 3 * 5 - 1 = 14.
        QCOMPARE(code.size(), RecoveryCode::kGroups * (RecoveryCode::kGroupLength + 1) - 1);
        QCOMPARE(code.split(QLatin1Char('-')).size(), RecoveryCode::kGroups);
        QVERIFY(Settings::load(m_folder->path()).databaseKey().isEmpty());
        // Clears the read and write bits of the owner and expects nothing else, so one bit for
        // group or others, or an execute bit, fails the test.
        QCOMPARE(QFileInfo(m_folder->keySlotPath()).permissions() &
                     ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                       QFileDevice::WriteUser),
                 QFileDevice::Permissions());
        const KeySlots sealed = KeySlots::read(m_folder->keySlotPath());
        QVERIFY(!sealed.openWithRecoveryCode(m_codesShown.first()));
        const std::optional<SecretBytes> byCode = sealed.openWithRecoveryCode(code);
        QVERIFY(byCode);
        // Opening with the code must give back the very key the settings file held before, or the
        // existing ledger could not be read any more.
        QCOMPARE(QByteArray(byCode->constChars(), byCode->size()), m_folder->key());

        // The wrong try and the right one run against kvt.key alone. The number of codes stays at
        // two, so the finished move is not started again.
        QCOMPARE(attempt(boxes, {QStringLiteral("x"), QStringLiteral("Secret1")}).outcome, Outcome::Running);
        QCOMPARE(m_codesShown.size(), 2);
        // The password stored in the ledger and the verifier sealed in kvt.key must be the same
        // text, so the two files agree on the password.
        QCOMPARE(storedPassword(*m_folder), sealed.openWithPassword(QStringLiteral("Secret1"))->verifier);
    }

    // The move cut short after kvt.key was written, before the settings file lost
    // its key: the folder opens, and the next login finishes the move.
    void aMoveCutShortIsFinishedLater()
    {
        m_folder = std::make_unique<TempProgramFolder>(QStringLiteral("Secret1"),
                                                       TempProgramFolder::Layout::KeyInSettings);
        const QString settings = Settings::pathIn(m_folder->path());
        // Read before the start, while the file still holds the key. Writing these bytes back
        // later recreates the state of an interrupted move.
        const QByteArray settingsBytes = [&] {
            QFile file(settings);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // The settings file cannot be written when the code is confirmed.
        bool spoiled = false;
        MessageBoxRecorder boxes;
        QDir::setCurrent(m_folder->path());
        {
            const LoginAnswerer login({QStringLiteral("Secret1")}, false);
            ProgramStart start(m_folder->path());
            ProgramStart::Hooks hooks;
            hooks.showRecoveryCode = [&](const QString&) {
                // A folder under the settings file's name makes writing the file fail. Doing it in
                // the hook hits the moment after kvt.key was written and before the key is taken
                // out of the settings. The login must still succeed.
                spoiled = QFile::remove(settings) && QDir().mkdir(settings);
                return true;
            };
            QCOMPARE(start.run(hooks), Outcome::Running);
        }
        QVERIFY(spoiled);
        // rmdir removes only an empty folder, so this also shows that nothing was put into it. The
        // start has already been destroyed with the block above.
        QVERIFY(QDir().rmdir(settings));
        QFile restored(settings);
        QVERIFY(restored.open(QIODevice::WriteOnly) && restored.write(settingsBytes) == settingsBytes.size());
        restored.close();
        QVERIFY(QFileInfo::exists(m_folder->keySlotPath()));

        QCOMPARE(attempt(boxes, {QStringLiteral("Secret1")}).outcome, Outcome::Running);
        // This start's code is the first one in the list, since the hook above did not record its
        // own. It comes from the repeated move and must open the kvt.key now in place.
        QCOMPARE(m_codesShown.size(), 1);
        QVERIFY(Settings::load(m_folder->path()).databaseKey().isEmpty());
        QVERIFY(KeySlots::read(m_folder->keySlotPath()).openWithRecoveryCode(m_codesShown.last()));
    }

    // A folder of sealed key whose kvt.key is missing, damaged or no file: a clear
    // message naming the file, no login window, nothing changed.
    void damagedKeySlotFileStopsTheStart_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing"
                                 << "密钥文件“kvt.key”也不存在";
        QTest::newRow("cut short") << "cut"
                                   << "kvt.key";
        QTest::newRow("a changed byte") << "flip"
                                        << "已损坏";
        QTest::newRow("a folder in its place") << "folder"
                                               << "kvt.key";
    }
    void damagedKeySlotFileStopsTheStart()
    {
        // The intact file is read and removed first, then each row puts back its own kind of
        // damage. "missing" matches none of the branches and leaves the path empty.
        QFETCH(QString, how);
        QFETCH(QString, message);
        const QString path = m_folder->keySlotPath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        QVERIFY(QFile::remove(path));
        if (how == QLatin1String("cut")) {
            bytes.truncate(bytes.size() / 2);
        } else if (how == QLatin1String("flip")) {
            // "sealed=" is 7 characters long, so offset 10 is the fourth character of its value.
            // Flipping the lowest bit changes that one byte, for instance 'A' (0x41) to '@'
            // (0x40), and keeps the length of the file.
            bytes[bytes.indexOf("sealed=") + 10] ^= 0x01;
        } else if (how == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        }
        if (how == QLatin1String("cut") || how == QLatin1String("flip")) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
            out.close();
            // The owner-only rights match those the program gives the file, so its contents are
            // the one thing wrong with it.
            QVERIFY(out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        const QByteArray ledgerBefore = [&] {
            QFile ledger(m_folder->ledgerPath());
            return ledger.open(QIODevice::ReadOnly) ? ledger.readAll() : QByteArray();
        }();
        MessageBoxRecorder boxes;
        // The password is never typed, because the start must fail before the login window. The
        // single box in the recorder is therefore the start's own message.
        const LoginRun run = attempt(boxes, {QStringLiteral("Secret1")});
        QCOMPARE(run.outcome, Outcome::Failed);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, MessageBoxes::Icon::Critical);
        QVERIFY2(boxes.last().text.contains(message), qPrintable(boxes.last().text));
        QFile ledger(m_folder->ledgerPath());
        QVERIFY(ledger.open(QIODevice::ReadOnly));
        QCOMPARE(ledger.readAll(), ledgerBefore);
    }

    void noStoredPasswordAcceptsNothing_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("no row") << "delete from userpwd";
        QTest::newRow("null pwd") << "update userpwd set pwd=null";
    }
    void noStoredPasswordAcceptsNothing()
    {
        QFETCH(QString, sql);
        MessageBoxRecorder boxes;
        m_folder->exec(sql);
        // With no stored password, neither empty input nor the word "null" may pass for a match.
        // Three tries give three boxes.
        QCOMPARE(attempt(boxes, {QString(), QStringLiteral("Secret1"), QStringLiteral("null")}).outcome,
                 Outcome::LoggedOut);
        QCOMPARE(boxes.count(), 3);
    }

    void unopenableLedgerSaysWhatToDo_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("engineText");
        QTest::newRow("missing file") << "remove" << LedgerOpeningTexts::kMissing;
        QTest::newRow("random bytes") << "random" << LedgerOpeningTexts::kNotALedger;
        QTest::newRow("wrong key") << "key" << LedgerOpeningTexts::kNotALedger;
        // Nothing the user can do but restore a backup: the engine's text alone.
        QTest::newRow("missing table") << "table"
                                       << "no such table: chushijine.";
    }
    void unopenableLedgerSaysWhatToDo()
    {
        QFETCH(QString, damage);
        QFETCH(QString, engineText);
        MessageBoxRecorder boxes;
        const QString ledger = m_folder->ledgerPath();
        if (damage == QLatin1String("table")) {
            m_folder->exec(QStringLiteral("drop table chushijine"));
        } else if (damage == QLatin1String("key")) {
            QFile::remove(ledger);
            // The file is a sound ledger made under another key. The message expected is the same
            // as for random bytes, because the two cannot be told apart when opening.
            Schema::createLedger(ledger, "OtherKey", {});
        } else {
            QFile::remove(ledger);
            if (damage == QLatin1String("random")) {
                QFile file(ledger);
                QVERIFY(file.open(QIODevice::WriteOnly));
                QByteArray noise(8192, '\0');
                // The noise comes from a formula, so each run writes the same bytes: 13 at index
                // 0, then (7919 + 13) % 251 = 151 at index 1. The largest product, 8191 * 7919, is
                // about 65 million and fits an int.
                for (int i = 0; i < noise.size(); ++i)
                    noise[i] = char((i * 7919 + 13) % 251);
                file.write(noise);
            }
        }
        // The error does not close the login window: the second try shows the box again, which
        // makes two, and the exit button then ends the start as logged out.
        QCOMPARE(attempt(boxes, {QStringLiteral("Secret1"), QStringLiteral("Secret1")}).outcome,
                 Outcome::LoggedOut);
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().caption, QStringLiteral("栎川账簿"));
        QCOMPARE(boxes.last().icon, MessageBoxes::Icon::Critical);
        QCOMPARE(boxes.last().text, LedgerOpeningTexts::forLedger(engineText, ledger));
        // The message is built around a failed opening, and the ledger's key must not show up in
        // it.
        QVERIFY(!boxes.last().text.contains(QString::fromUtf8(m_folder->key())));
        // Trying to open a missing ledger must not create an empty one in its place, so the file
        // still has to be absent in the "missing file" row.
        QCOMPARE(QFile::exists(ledger), damage != QLatin1String("remove"));
    }

    void missingSettingsFileIsNamed()
    {
        MessageBoxRecorder boxes;
        // No handler for a modal window is queued, since the start has to fail before the login
        // window would open.
        QFile::remove(m_folder->path() + QStringLiteral("/zhangbu.ini"));
        QDir::setCurrent(m_folder->path());
        ProgramStart start(m_folder->path());
        QCOMPARE(start.run(), Outcome::Failed);
        QVERIFY(!start.form() && !start.data());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, MessageBoxes::Icon::Critical);
        QVERIFY(boxes.last().text.contains(QStringLiteral("zhangbu.ini")));
    }

    // The login succeeds on the file; the data module opening it afterwards fails.
    void dataModuleFailureEndsWithoutTheMainWindow()
    {
        MessageBoxRecorder boxes;
        QDir::setCurrent(m_folder->path());
        whenModal([](QWidget* login) {
            typeText(login->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("Secret1"));
            login->findChild<QPushButton*>(QStringLiteral("RzButton1"))->click();
        });
        ProgramStart start(m_folder->path());
        ProgramStart::Hooks hooks;
        // Runs between the accepted password and the data module's opening of the ledger. The
        // folder's own connection is closed before the file is removed.
        hooks.loggedIn = [this] {
            m_folder->closeLedger();
            QFile::remove(m_folder->ledgerPath());
        };
        QCOMPARE(start.run(hooks), Outcome::Failed);
        QVERIFY(!start.form() && !start.data());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().caption, QStringLiteral("栎川账簿"));
        QCOMPARE(boxes.last().icon, MessageBoxes::Icon::Critical);
        QCOMPARE(boxes.last().text,
                 LedgerOpeningTexts::forLedger(LedgerOpeningTexts::kMissing, m_folder->ledgerPath()));
        // After the failure no window may be left on the screen, neither the login window nor a
        // half-built main window.
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
    }

    // The lock lives with the running program, not only through start-up.
    void theLockIsHeldWhileTheProgramRuns()
    {
        MessageBoxRecorder boxes;
        QDir::setCurrent(m_folder->path());
        whenModal([](QWidget* login) {
            typeText(login->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("Secret1"));
            login->findChild<QPushButton*>(QStringLiteral("RzButton1"))->click();
        });
        // Held by pointer so the test can destroy the start halfway through. That destruction is
        // what must free the lock for the last acquire().
        auto start = std::make_unique<ProgramStart>(m_folder->path());
        QCOMPARE(start->run(), Outcome::Running);
        QVERIFY(start->form()->isVisible());
        OneInstance whileRunning;
        QVERIFY(!whileRunning.acquire(m_folder->path()));
        start.reset();
        OneInstance afterwards;
        QVERIFY(afterwards.acquire(m_folder->path()));
    }

    void secondCopyInTheSameSessionEndsSilently()
    {
        MessageBoxRecorder boxes;
        QDir::setCurrent(m_folder->path());
        OneInstance first;
        // The lock is held in this same process, so the exclusion has to work between two objects
        // and not just between two processes. No password handler is set, as the second start must
        // end before its login window.
        QVERIFY(first.acquire(m_folder->path()));
        ProgramStart second(m_folder->path());
        QCOMPARE(second.run(), Outcome::SecondCopy);
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!second.form() && !second.data());
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
    }

    void secondProgramEndsWhileTheFirstGoesOn()
    {
        QProcess first;
        first.setWorkingDirectory(m_folder->path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the child processes run without a display. Their login
        // windows get no input, so a copy that got the lock simply stays running.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(ZB_PROGRAM_PATH), {});
        QVERIFY(first.waitForStarted());
        // The lock is taken before the login window waits for a password.
        QTest::qWait(1500);
        QCOMPARE(first.state(), QProcess::Running);

        QProcess second;
        second.setWorkingDirectory(m_folder->path());
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(ZB_PROGRAM_PATH), {});
        QVERIFY(second.waitForFinished(10000));
        // Ending as a second copy is not an error for the caller, so the exit code is 0, and the
        // first program must not be disturbed by it.
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        // kill() gives the program no chance to clean up, so the third start also shows that a
        // lock left by a killed copy does not block the folder.
        first.kill();
        first.waitForFinished();
        // Once the first has ended a new copy starts normally (and waits at its login).
        QProcess third;
        third.setWorkingDirectory(m_folder->path());
        third.setProcessEnvironment(env);
        third.start(QStringLiteral(ZB_PROGRAM_PATH), {});
        QVERIFY(third.waitForStarted());
        QVERIFY(!third.waitForFinished(1500));
        third.kill();
        // Waits for the process to be gone before cleanup() removes the folder it works in.
        third.waitForFinished();
    }
};

// The login and main windows are widgets, so the generated main function has to set up a
// QApplication before the tests run.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
