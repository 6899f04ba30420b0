/*
 * Tests how the program picks its folder when installed as a package, and how its first start
 * makes or adopts a ledger. InstalledRoot builds a throwaway package tree and redirects the XDG
 * variables into it, so ProgramPlace::choose() reads the state each test prepares. Tests that run
 * the whole start queue their handlers first, because ProgramStart::run() does not return while a
 * modal window is open. Message boxes go to a MessageBoxRecorder, whose count and texts are
 * compared afterwards. The remaining tests check folder locks, the desktop shortcut and the
 * password strength hints without running the login.
 */
#include "DesktopShortcut.h"
#include "FormNewLedger.h"
#include "KeySlots.h"
#include "LedgerFolder.h"
#include "LoginAnswerer.h"
#include "MessageBoxRecorder.h"
#include "Modal.h"
#include "OneInstance.h"
#include "PasswordForm.h"
#include "ProgramPlace.h"
#include "ProgramStart.h"
#include "Settings.h"
#include "TempProgramFolder.h"
#include "TForm1.h"
#include "Typing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using Outcome = ProgramStart::Outcome;

namespace {

// The main window's note for a ledger that lacks an income and an expense entry. It is compared
// word for word, so a change to the program's text must be made here too.
const QString kNoEntriesYet =
    QStringLiteral("注意：在初始金额日期后录入了1条收记录和1条支记录才能准确的进行统计！");

// A package unpacked into a temporary root: the program's folder usr/bin and its
// shared files in usr/share/zhangbu; the user's data and config folders (set as
// XDG_DATA_HOME and XDG_CONFIG_HOME while the object lives) and a working folder.
class InstalledRoot final
{
public:
    // An object must exist before ProgramPlace is asked for anything, since the config file and
    // the data folder are looked up through the variables set here. home/data/zhangbu is
    // deliberately not among the folders made: its absence is what makes a place need a new
    // ledger.
    InstalledRoot()
    {
        const QDir root(m_root.path());
        for (const char* dir : {"usr/bin", "usr/share/zhangbu/opt", "home/data", "home/config", "work"})
            root.mkpath(QLatin1String(dir));
        // QFile::copy creates no folders, so usr/share/zhangbu and its opt folder have to be there
        // before this loop. These copies are what makes choose() treat the tree as installed.
        for (const QString& name : LedgerFolder::sharedFiles())
            QFile::copy(QDir(QStringLiteral(ZB_DIST_DIR)).filePath(name),
                        root.filePath(QStringLiteral("usr/share/zhangbu/") + name));
        // The old values are read before they are overwritten, so the destructor can put them back
        // for the next test.
        m_oldData = qgetenv("XDG_DATA_HOME");
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("home/data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("home/config"))));
    }
    // The body runs before the members are destroyed, so the variables stop pointing into the
    // temporary root before QTemporaryDir deletes it.
    ~InstalledRoot()
    {
        qputenv("XDG_DATA_HOME", m_oldData);
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }
    InstalledRoot(const InstalledRoot&) = delete;
    InstalledRoot& operator=(const InstalledRoot&) = delete;

    QString path(const QString& relative) const { return QDir(m_root.path()).filePath(relative); }
    QString binDir() const { return path(QStringLiteral("usr/bin")); }
    QString sharedDir() const { return path(QStringLiteral("usr/share/zhangbu")); }
    QString dataFolder() const { return path(QStringLiteral("home/data/zhangbu")); }
    QString workDir() const { return path(QStringLiteral("work")); }
    // Chosen afresh at each call and not cached, so a test can call it again after a start to see
    // what the next start would find.
    ProgramPlace place() const { return ProgramPlace::choose(binDir(), workDir()); }

private:
    QTemporaryDir m_root;
    QByteArray m_oldData;
    QByteArray m_oldConfig;
};

// Makes an empty file, with its parent folders, and closes it when the QFile goes out of scope.
// The placement rows therefore expect a choice that goes by a file's presence, not by its
// contents.
bool touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Gives null for a window of another class. The failure is recorded with qFail because QVERIFY
// holds a plain return, which does not fit a function that returns a pointer.
FormNewLedger* newLedgerWindow(QWidget* modal)
{
    auto* window = qobject_cast<FormNewLedger*>(modal);
    if (!window)
        QTest::qFail("the modal window is not 新建账簿", __FILE__, __LINE__);
    return window;
}

// The fields are found by object name, so renaming them in the form breaks these tests at run time
// and not at compile time.
void typePasswords(QWidget* window, const QString& first, const QString& second)
{
    typeText(window->findChild<QLineEdit*>(QStringLiteral("editNewPassword")), first);
    typeText(window->findChild<QLineEdit*>(QStringLiteral("editNewPasswordAgain")), second);
}

// A missing button is reported under its own name as the failure text, which tells the calls apart
// although they share one source line.
void click(QWidget* window, const char* name)
{
    auto* button = window->findChild<QPushButton*>(QLatin1String(name));
    if (!button)
        QTest::qFail(name, __FILE__, __LINE__);
    else
        button->click();
}

} // namespace

class TestInstalledMode : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this once before the first test function, so the setting holds for every ledger
    // made in this class.
    void initTestCase() { PasswordForm::setStrength(PasswordForm::Strength::Minimum); }

    // Which folder a start uses, by what lies beside the program, in the working
    // folder, in the config file and in the data folder.
    void placeIsChosen_data()
    {
        QTest::addColumn<QStringList>("files");  // made under the root
        QTest::addColumn<QString>("remembered"); // written to the config file, under the root
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("programDir"); // under the root
        QTest::addColumn<QString>("ledgerDir");  // under the root
        QTest::addColumn<bool>("needsLedger");
        QTest::addColumn<bool>("missingRemembered");

        // Nothing exists yet: the data folder is chosen although it has not been made, and
        // needsLedger tells the start to offer a new ledger.
        QTest::newRow("first start") << QStringList() << QString() << true << "home/data/zhangbu"
                                     << "home/data/zhangbu" << true << false;
        QTest::newRow("data folder made")
            << QStringList{"home/data/zhangbu/kvt.dll"} << QString() << true << "home/data/zhangbu"
            << "home/data/zhangbu" << false << false;
        // The working folder wins over both the remembered folder and the data folder. Here "mine"
        // holds no ledger, yet it is not reported missing, because the choice is settled before it
        // matters.
        QTest::newRow("ledger in the working folder")
            << QStringList{"work/kvt.dll", "home/data/zhangbu/kvt.dll"} << "mine" << true << "work"
            << "work" << false << false;
        QTest::newRow("remembered folder")
            << QStringList{"mine/kvt.dll", "home/data/zhangbu/kvt.dll"} << "mine" << true << "mine"
            << "mine" << false << false;
        // A remembered folder without a ledger falls back to the data folder and is reported.
        // needsLedger then depends on the data folder alone: true here, false in the next row,
        // where kvt.dll exists there.
        QTest::newRow("remembered folder gone") << QStringList() << "mine" << true << "home/data/zhangbu"
                                                << "home/data/zhangbu" << true << true;
        QTest::newRow("remembered folder gone, data folder made")
            << QStringList{"home/data/zhangbu/kvt.dll"} << "mine" << true << "home/data/zhangbu"
            << "home/data/zhangbu" << false << true;
        // A program folder beside the installed files stays portable, as before.
        QTest::newRow("ledger beside the program")
            << QStringList{"usr/bin/kvt.dll"} << QString() << false << "usr/bin"
            << "work" << false << false;
        // A settings file beside the program is enough to make it portable, even with a ledger in
        // the data folder. The portable ledger path points into the working folder, and
        // needsLedger stays false although no kvt.dll is there.
        QTest::newRow("settings beside the program")
            << QStringList{"usr/bin/zhangbu.ini", "home/data/zhangbu/kvt.dll"} << QString() << false
            << "usr/bin"
            << "work" << false << false;
    }
    void placeIsChosen()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, remembered);
        QFETCH(bool, installed);
        QFETCH(QString, programDir);
        QFETCH(QString, ledgerDir);
        QFETCH(bool, needsLedger);
        QFETCH(bool, missingRemembered);
        InstalledRoot root;
        for (const QString& file : files)
            QVERIFY(touch(root.path(file)));
        // Must come before root.place(), which reads the config file. An empty column means that
        // no config file is written at all.
        if (!remembered.isEmpty())
            ProgramPlace::remember(root.path(remembered));

        // Folder paths are cleaned on both sides, so a different spelling of the same folder does
        // not count as a difference. The shared folder is set exactly when the place is an
        // installed one.
        const ProgramPlace place = root.place();
        QCOMPARE(place.installed, installed);
        QCOMPARE(QDir::cleanPath(place.programDir), QDir::cleanPath(root.path(programDir)));
        QCOMPARE(place.ledgerPath, QDir(root.path(ledgerDir)).filePath(QStringLiteral("kvt.dll")));
        QCOMPARE(place.needsLedger(), needsLedger);
        QCOMPARE(!place.missingRemembered.isEmpty(), missingRemembered);
        QCOMPARE(place.sharedDir.isEmpty(), !installed);
    }

    // Without the installed shared files the program is the portable one, as it always was.
    void programWithoutSharedFilesIsPortable()
    {
        // Both folders are empty, so this also shows that a portable place does not ask for a new
        // ledger when none exists at its ledger path.
        QTemporaryDir bin;
        QTemporaryDir work;
        const ProgramPlace place = ProgramPlace::choose(bin.path(), work.path());
        QVERIFY(!place.installed);
        QCOMPARE(place.programDir, bin.path());
        QCOMPARE(place.ledgerPath, QDir(work.path()).filePath(QStringLiteral("kvt.dll")));
        QVERIFY(!place.needsLedger());
    }

    // The first start makes the ledger in the data folder, shows its recovery
    // code, then logs in with the new password.
    void firstStartMakesTheLedger()
    {
        InstalledRoot root;
        MessageBoxRecorder boxes;
        QStringList codes;
        // Handles the window for a new ledger; LoginAnswerer below handles the login that follows.
        // Both are set up before run(), in the order in which their windows appear.
        whenModal([](QWidget* modal) {
            FormNewLedger* window = newLedgerWindow(modal);
            QCOMPARE(window->windowTitle(), QStringLiteral("新建账簿"));
            QVERIFY(window->isModal());
            typePasswords(window, QStringLiteral("Hut-7-Rabe"), QStringLiteral("Hut-7-Rabe"));
            QCOMPARE(window->findChild<QLabel*>(QStringLiteral("labelPasswordStrength"))->text(),
                     FormNewLedger::strengthHint(QStringLiteral("Hut-7-Rabe")));
            click(window, "buttonCreateLedger");
        });
        LoginAnswerer login({QStringLiteral("Hut-7-Rabe")});
        ProgramStart::Hooks hooks;
        // Takes the place of the window that shows the code. Returning true confirms it; a false
        // answer would bring up a further box and break the count of one below.
        hooks.showRecoveryCode = [&codes](const QString& code) {
            codes << code;
            return true;
        };
        ProgramStart start(root.place());
        QCOMPARE(start.run(hooks), Outcome::Running);
        QVERIFY(login.shown());
        // The main window's own note on a ledger without entries is the only box.
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, kNoEntriesYet);
        QCOMPARE(codes.size(), 1);

        const QDir data(root.dataFolder());
        for (const char* name : {"kvt.dll", "kvt.key", "zhangbu.ini", "opt/xmz.dll", "opt/xms.dll",
                                 "opt/cy.dll", "opt/import-rules.ini", "help.html"})
            QVERIFY2(QFileInfo::exists(data.filePath(QLatin1String(name))), name);
        // Masks out the read bits for group and others and expects none of them, so the new data
        // folder cannot be listed by other accounts.
        QCOMPARE(QFileInfo(root.dataFolder()).permissions() &
                     (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        // The key must not lie in the settings file. It is reached through kvt.key, which the code
        // handed to the hook has to open.
        QVERIFY(Settings::load(root.dataFolder()).databaseKey().isEmpty());
        QVERIFY(KeySlots::read(data.filePath(QStringLiteral("kvt.key"))).openWithRecoveryCode(codes.first()));
        // The next start finds the ledger and goes straight to the login.
        QVERIFY(!root.place().needsLedger());
    }

    // What the window refuses, with the boxes it shows; nothing is made.
    void refusals_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << QString()
                               << QStringLiteral("登录密码不能为空，请输入登录密码。");
        QTest::newRow("not the same") << QStringLiteral("abc12345") << QStringLiteral("abc12346")
                                      << QStringLiteral("两次输入的登录密码不一致，请重新输入。");
    }
    void refusals()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        InstalledRoot root;
        MessageBoxRecorder boxes;
        bool stayed = false;
        whenModal([&](QWidget* modal) {
            FormNewLedger* window = newLedgerWindow(modal);
            typePasswords(window, first, second);
            click(window, "buttonCreateLedger");
            // Unequal passwords clear the second field, so "abc12345" with "abc12346" must leave
            // it empty. In the empty row both are equal and the field keeps its text, which is
            // empty anyway. The result is stored and checked after run(), so a failure cannot skip
            // the cancel click that ends the modal window.
            stayed = window->isVisible() &&
                     window->findChild<QLineEdit*>(QStringLiteral("editNewPasswordAgain"))->text() ==
                         (first == second ? second : QString());
            click(window, "buttonCancelNewLedger");
        });
        ProgramStart start(root.place());
        QCOMPARE(start.run(), Outcome::LoggedOut);
        QVERIFY(stayed);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, message);
        QVERIFY(!QFileInfo::exists(root.dataFolder()));
    }

    // Closing the window by reject() counts as leaving the program: no box, no main window, and
    // neither the data folder nor the config file is left behind.
    void cancelMakesNothing()
    {
        InstalledRoot root;
        MessageBoxRecorder boxes;
        whenModal([](QWidget* modal) { newLedgerWindow(modal)->reject(); });
        ProgramStart start(root.place());
        QCOMPARE(start.run(), Outcome::LoggedOut);
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!start.form());
        QVERIFY(!QFileInfo::exists(root.dataFolder()));
        QVERIFY(!QFileInfo::exists(ProgramPlace::configFile()));
    }

    // A code not confirmed is offered again; "否" goes on without it.
    void recoveryCodeIsOfferedAgain()
    {
        InstalledRoot root;
        MessageBoxRecorder boxes;
        // The answers are used in order. The hook declines the code, Yes shows it again, the hook
        // declines once more, and No goes on: two showings and two boxes. The ledger is kept and
        // the dialog is accepted all the same.
        boxes.answer(MessageBoxes::Button::Yes);
        boxes.answer(MessageBoxes::Button::No);
        int shown = 0;
        FormNewLedger window(root.place(), [&shown](const QString&) {
            ++shown;
            return false;
        });
        typePasswords(&window, QStringLiteral("pw-1"), QStringLiteral("pw-1"));
        // Called directly without exec(), so no modal handler is needed and result() can be read
        // straight afterwards.
        window.createLedger();
        QCOMPARE(shown, 2);
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().caption, QStringLiteral("恢复码"));
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QVERIFY(QFileInfo::exists(QDir(root.dataFolder()).filePath(QStringLiteral("kvt.key"))));
    }

    // "使用已有的账簿文件夹..." takes a folder made before, remembers it, and the
    // start logs in there; a folder without a ledger is refused.
    void existingFolderIsUsedAndRemembered()
    {
        InstalledRoot root;
        TempProgramFolder made(QStringLiteral("old-pass"));
        MessageBoxRecorder boxes;
        QTemporaryDir empty;
        whenModal([&](QWidget* modal) {
            FormNewLedger* window = newLedgerWindow(modal);
            // The refused folder adds the first box and leaves the window open; the good one then
            // closes it and lets the start go on to the login. The second box is the main window's
            // note on a ledger without entries.
            window->useFolder(empty.path());
            QVERIFY(window->isVisible());
            window->useFolder(made.path());
        });
        LoginAnswerer login({QStringLiteral("old-pass")});
        ProgramStart start(root.place());
        QCOMPARE(start.run(), Outcome::Running);
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.boxes().first().text,
                 QStringLiteral("文件夹“%1”里没有账簿文件 kvt.dll。请选择一个已有的账簿文件夹。")
                     .arg(empty.path()));
        QCOMPARE(boxes.last().text, kNoEntriesYet);
        QVERIFY(!QFileInfo::exists(root.dataFolder()));
        QCOMPARE(ProgramPlace::rememberedFolder(), QDir::cleanPath(made.path()));
        // Choosing again stands for the next start: it finds the remembered folder, so no new
        // ledger is asked for.
        const ProgramPlace later = root.place();
        QCOMPARE(later.programDir, QDir::cleanPath(made.path()));
        QVERIFY(!later.needsLedger());
    }

    // One copy per folder: another folder's copy does not block a start, the same folder's does.
    void oneCopyPerFolder()
    {
        InstalledRoot root;
        TempProgramFolder made;
        ProgramPlace::remember(made.path());
        OneInstance other;
        // Nothing has made the data folder in this root, and its lock must still be granted.
        // Holding it together with the next lock shows that the two folders do not exclude each
        // other.
        QVERIFY(other.acquire(root.dataFolder()));
        OneInstance same;
        QVERIFY(same.acquire(made.path()));
        MessageBoxRecorder boxes;
        ProgramStart start(root.place());
        QCOMPARE(start.run(), Outcome::SecondCopy);
        QCOMPARE(boxes.count(), 0);
        OneInstance again;
        QVERIFY(!again.acquire(made.path()));
        // Named through a link, the folder is still the same folder.
        QTemporaryDir links;
        const QString link = QDir(links.path()).filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(made.path(), link));
        // lockedFolder() has to resolve the link; otherwise one ledger could be opened by two
        // copies under two names.
        QVERIFY(!again.acquire(ProgramPlace::installedIn(link, root.sharedDir()).lockedFolder()));
    }

    // The installed program's shortcut starts the installed program itself on its folder, with the theme's
    // icon.
    void desktopShortcutOfTheInstalledProgram()
    {
        QTemporaryDir desktop;
        QTemporaryDir launchers;
        QTemporaryDir folder;
        // The running test binary stands in for the installed program, as the shortcut needs a
        // real path to name.
        const QString program = QCoreApplication::applicationFilePath();
        QVERIFY(DesktopShortcut::writeInstalled(program, folder.path(), desktop.path(), launchers.path()));
        QFile file(desktop.filePath(DesktopShortcut::fileName()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains(QStringLiteral("Exec=\"%1\"\n").arg(program)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Path=%1\n").arg(folder.path())), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Icon=cn.lichuan.zhangbu\n")), qPrintable(text));
    }

    // Length is judged before variety: "a1!" mixes three kinds but is weak for its 3 characters.
    // Eight characters of two kinds are medium, and twelve with capitals, small letters and digits
    // are strong. The Chinese password has 15 characters and is still weak, because they count as
    // a single kind.
    void strengthHints_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("hint");
        QTest::newRow("none") << QString() << QStringLiteral("密码强度：（还没有输入）");
        QTest::newRow("short") << QStringLiteral("a1!")
                               << QStringLiteral("密码强度：弱。建议至少 8 个字符。");
        QTest::newRow("one kind") << QStringLiteral("abcdefghij")
                                  << QStringLiteral("密码强度：弱。建议混用字母、数字和符号。");
        QTest::newRow("two kinds") << QStringLiteral("abcd1234")
                                   << QStringLiteral("密码强度：中。更长、混用更多种字符的密码更安全。");
        QTest::newRow("long, three kinds")
            << QStringLiteral("Abcdef123456") << QStringLiteral("密码强度：强。");
        QTest::newRow("chinese") << QStringLiteral("我家的账本一二三四五六七八九十")
                                 << QStringLiteral("密码强度：弱。建议混用字母、数字和符号。");
    }
    void strengthHints()
    {
        QFETCH(QString, password);
        QFETCH(QString, hint);
        QCOMPARE(FormNewLedger::strengthHint(password), hint);
    }
};

// The tests create widgets, so the main function must provide a QApplication. The moc file is
// included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestInstalledMode)
#include "tst_installedmode.moc"
