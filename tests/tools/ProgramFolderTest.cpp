/*
 * Exercises the ProgramFolder functions directly, without the command-line tool: creating a
 * folder, resetting its password and checking its ledger. Results are read back through Settings,
 * ListFiles, PasswordForm and SQL and compared with the source files. Failure tests turn a short
 * fault name from the data table into one broken condition, then require a one-line message. For
 * create() a snapshot of the whole tree before and after proves that nothing changed; for
 * resetPassword() the old login must still work.
 */
#include "ProgramFolderTest.h"

#include "Ledger.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "PasswordForm.h"
#include "ProgramFolder.h"
#include "Schema.h"
#include "Settings.h"
#include "ToolFixture.h"

#include <algorithm>
#include <functional>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace ToolFixture;

namespace {

// A fixed day passed to create(), so that the opening date and the range of the demo entries can
// be compared with constants.
const QDate kToday(2026, 3, 10);

// Every path under root with its bytes (folders as "<dir>"), to prove a failed
// call left the tree exactly as it found it.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> tree;
    // Hidden and System matter here: without System the iterator skips links whose target is
    // missing, and one of the tests plants just such a link.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // The link test has to come first, because isDir() follows links. A link is recorded by
        // its target, so replacing it with a file would show up.
        tree.insert(path, info.isSymLink() ? "<link " + info.symLinkTarget().toUtf8() + '>'
                          : info.isDir()   ? QByteArray("<dir>")
                                           : readBytes(path));
    }
    return tree;
}

// Returns a null string when the call succeeds. An error without text becomes a visible
// placeholder, so that callers can take an empty result as "did not fail". Exceptions other than
// LedgerError pass through and fail the test.
QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const LedgerError& e) {
        return e.text().isEmpty() ? QStringLiteral("(empty message)") : e.text();
    }
    return {};
}

QString makeFolder(const QTemporaryDir& root, const QString& password, bool demo = false)
{
    const QString program = writeDummyProgram(root.filePath(QStringLiteral("build")));
    const QString dir = root.filePath(QStringLiteral("zb"));
    ProgramFolder::create(dir, password, demo, program, distDir(), kToday);
    return dir;
}

} // namespace

// Each row varies the kind of ledger or the shape of the path; the test body expects the same
// complete folder from all of them.
void ProgramFolderTest::createMakesUsableFolder_data()
{
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("subPath");
    QTest::addColumn<bool>("existsBefore");
    QTest::newRow("new ledger") << false << QStringLiteral("zb") << false;
    QTest::newRow("demo ledger") << true << QStringLiteral("zb") << false;
    QTest::newRow("missing parents, blank and Chinese in the name")
        << false << QStringLiteral("a/b/我的 账簿") << false;
    QTest::newRow("trailing slash and a dot in the path") << false << QStringLiteral("a/./zb/") << false;
    QTest::newRow("existing empty folder") << false << QStringLiteral("zb") << true;
}

// Walks through everything create() promises: settings, login, opening balance, program, dist
// files and, for a demo, the entries.
void ProgramFolderTest::createMakesUsableFolder()
{
    QFETCH(bool, demo);
    QFETCH(QString, subPath);
    QFETCH(bool, existsBefore);
    QTemporaryDir root;
    const QString program = writeDummyProgram(root.filePath(QStringLiteral("build")));
    const QString dir = root.filePath(subPath);
    if (existsBefore)
        QVERIFY(QDir().mkpath(dir));

    const auto report =
        ProgramFolder::create(dir, QStringLiteral("Pass word 1"), demo, program, distDir(), kToday);
    // Even the folder that existed before was empty, so there was no list to keep.
    QVERIFY(report.keptLists.isEmpty());

    // The settings file: owner-only, a plain 8-character key, the help page as web address.
    QCOMPARE(fileMode(Settings::pathIn(dir)), 0600u);
    const Settings settings = Settings::load(dir);
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{8}$"))
                .match(QString::fromLatin1(settings.databaseKey()))
                .hasMatch());
    const QUrl web = settings.openableWebAddress();
    QVERIFY2(web.isLocalFile(), qPrintable(settings.webAddress()));
    // Compared in canonical form, since the two paths may spell the same file differently, as with
    // the dot in "a/./zb/".
    QCOMPARE(QFileInfo(web.toLocalFile()).canonicalFilePath(),
             QFileInfo(Settings::helpPagePath(dir)).canonicalFilePath());

    // The ledger opens with that key and holds the login and the opening balance.
    auto ledger = openFolderLedger(dir);
    const auto pwd = rows(*ledger, QStringLiteral("SELECT pwd FROM userpwd"));
    QCOMPARE(pwd.size(), 1);
    // The login is stored as a hash, and it distinguishes upper and lower case: the same words
    // with a small p must not match.
    QVERIFY(PasswordForm::isHashForm(pwd[0][0]));
    QVERIFY(PasswordForm::matches(pwd[0][0], QStringLiteral("Pass word 1")));
    QVERIFY(!PasswordForm::matches(pwd[0][0], QStringLiteral("pass word 1")));
    const auto opening =
        rows(*ledger, QStringLiteral("SELECT 日期, 初始金额, typeof(备注信息), 备注信息 FROM chushijine"));
    QCOMPARE(opening.size(), 1);
    // A plain folder opens with 0 on the day passed in. For the same day a demo opens with 5000 on
    // 2025-01-01, and only the demo carries a remark.
    QCOMPARE(opening[0][0], demo ? QStringLiteral("2025-01-01") : QStringLiteral("2026-03-10"));
    QCOMPARE(opening[0][1].toDouble(), demo ? 5000.0 : 0.0);
    QCOMPARE(opening[0][2], QStringLiteral("text")); // a null remark would stop the balance line
    QCOMPARE(opening[0][3].isEmpty(), !demo);

    // The program and the dist files, byte for byte.
    const QString copy = QDir(dir).filePath(ProgramFolder::kProgramFile);
    QCOMPARE(readBytes(copy), readBytes(program));
    // The leading 0 makes this octal: the owner may write, everyone may read and run.
    QCOMPARE(fileMode(copy), 0755u);
    for (const QString& name : ProgramFolder::distFiles())
        QVERIFY2(readBytes(QDir(dir).filePath(name)) == readBytes(QDir(distDir()).filePath(name)),
                 qPrintable(name));
    // Only a demo folder gets the sample bills.
    for (const QString& name : ProgramFolder::demoFiles()) {
        const QString copied = QDir(dir).filePath(name);
        // Checked in both directions, so a plain folder that receives a sample bill fails too.
        QCOMPARE(QFileInfo::exists(copied), demo);
        if (demo)
            QVERIFY2(readBytes(copied) == readBytes(QDir(distDir()).filePath(name)), qPrintable(name));
    }

    // On an empty table min() and max() are NULL, so the two dates are looked at only after a
    // plain ledger has returned below.
    const auto count = rows(*ledger, QStringLiteral("SELECT count(*), min(日期), max(日期) FROM shouzhi"));
    QCOMPARE(count[0][0].toInt(), report.demoEntries);
    if (!demo) {
        QCOMPARE(report.demoEntries, 0);
        return;
    }
    QVERIFY(report.demoEntries > 0);
    // The demo covers the two years that end on the given day, both ends included: 2024-03-11 to
    // 2026-03-10. ISO dates can be compared as text.
    QVERIFY(count[0][1] >= QStringLiteral("2024-03-11"));
    QVERIFY(count[0][2] <= QStringLiteral("2026-03-10"));
    // Demo entries use the folder's own lists, so the pickers offer what the journal shows.
    const QStringList expense = ListFiles::readEntries(ListFiles::listPath(dir, ListFiles::kExpenseItems));
    const QStringList income = ListFiles::readEntries(ListFiles::listPath(dir, ListFiles::kIncomeItems));
    const QStringList members = ListFiles::readEntries(ListFiles::listPath(dir, ListFiles::kMembers));
    QSet<QString> directions;
    // DISTINCT leaves one row for each combination in use, which is enough to check every entry
    // against the lists.
    for (const QStringList& row :
         rows(*ledger, QStringLiteral("SELECT DISTINCT 方向, 项目, 成员 FROM shouzhi"))) {
        directions.insert(row[0]);
        QVERIFY2((row[0] == QStringLiteral("支") ? expense : income).contains(row[1]),
                 qPrintable(row.join('|')));
        QVERIFY2(members.contains(row[2]), qPrintable(row.join('|')));
    }
    // Both directions must occur, otherwise one of the two item lists would have gone unchecked.
    QCOMPARE(directions, (QSet<QString>{QStringLiteral("收"), QStringLiteral("支")}));
}

// One row per list file shipped in dist, each with an entry it is known to hold, so that a wrong
// decoding is noticed.
void ProgramFolderTest::defaultListsAreGbkWithCrLf_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("knownEntry");
    QTest::addColumn<bool>("hasSubItems");
    QTest::newRow("expense items") << ListFiles::kExpenseItems << QStringLiteral("交通--公交") << true;
    QTest::newRow("income items") << ListFiles::kIncomeItems << QStringLiteral("工资") << false;
    QTest::newRow("members") << ListFiles::kMembers << QStringLiteral("爸爸") << false;
}

void ProgramFolderTest::defaultListsAreGbkWithCrLf()
{
    QFETCH(QString, file);
    QFETCH(QString, knownEntry);
    QFETCH(bool, hasSubItems);
    const QString path = QDir(distDir()).filePath(file);
    const QByteArray bytes = readBytes(path);
    QVERIFY(!bytes.isEmpty());

    // CR LF only, exactly one line break after the last entry.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
    QVERIFY(bytes.endsWith("\r\n"));
    QVERIFY(!bytes.endsWith("\r\n\r\n"));

    // GBK, not UTF-8: Chinese GBK bytes never form valid UTF-8.
    QVERIFY(QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter));
    const QStringList entries = ListFiles::readEntries(path);
    QVERIFY(entries.contains(knownEntry));
    QVERIFY(!entries.contains(QString()));
    // A set drops duplicates, so equal sizes mean that no entry occurs twice.
    QCOMPARE(QSet<QString>(entries.begin(), entries.end()).size(), entries.size());
    const bool subItems = std::any_of(entries.begin(), entries.end(), [](const QString& e) {
        const int at = e.indexOf(QLatin1String("--"));
        // A sub-item needs text on both sides of the dashes. In "交通--公交" they start at 2 and 2 + 2
        // < 6, so it counts; "交通--" gives 4 < 4 and does not.
        return at > 0 && at + 2 < e.size();
    });
    QCOMPARE(subItems, hasSubItems);
}

// The last row matters because QFileInfo::exists() follows links and answers false for one without
// a target, although the name is taken.
void ProgramFolderTest::createRefusesExistingLedger_data()
{
    QTest::addColumn<QString>("existing");
    QTest::newRow("a file that is no ledger") << QStringLiteral("junk");
    QTest::newRow("a working ledger") << QStringLiteral("ledger");
    QTest::newRow("a link to nowhere") << QStringLiteral("link");
}

// Whatever sits under the ledger's name, create() has to refuse and leave it alone, and the
// settings file with it.
void ProgramFolderTest::createRefusesExistingLedger()
{
    QFETCH(QString, existing);
    QTemporaryDir root;
    const QString program = writeDummyProgram(root.filePath(QStringLiteral("build")));
    const QString dir = root.filePath(QStringLiteral("zb"));
    QVERIFY(QDir().mkpath(dir));
    const QString ledgerPath = QDir(dir).filePath(ProgramFolder::kLedgerFile);
    if (existing == QLatin1String("junk")) {
        QVERIFY(writeBytes(ledgerPath, QByteArrayLiteral("not a ledger\r\n")));
    } else if (existing == QLatin1String("ledger")) {
        Schema::Seed seed;
        seed.loginPassword = QStringLiteral("old");
        // The same key goes into the settings file below, so this is a folder that really works.
        Schema::createLedger(ledgerPath, QByteArrayLiteral("k1k2k3k4"), seed);
    } else {
        // The target lies inside root and is never made. A create() that wrote through the link
        // would produce it, and the snapshot would show the new file.
        QVERIFY(QFile::link(root.filePath(QStringLiteral("nowhere")), ledgerPath));
    }
    QVERIFY(writeBytes(Settings::pathIn(dir), QByteArrayLiteral("[database]\nkey=k1k2k3k4\n")));
    // Taken last, once everything the test itself writes is in place.
    const auto before = snapshot(root.path());

    const QString failure = failureOf(
        [&] { ProgramFolder::create(dir, QStringLiteral("new"), true, program, distDir(), kToday); });
    QVERIFY2(failure.contains(QLatin1String("refusing to overwrite")), qPrintable(failure));
    QCOMPARE(snapshot(root.path()), before);
}

// The faults strike at different stages, from a bad argument to a failure after all files are
// written, so that cleaning up is tested along the way.
void ProgramFolderTest::createFailureLeavesNoTrace_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("empty password") << QStringLiteral("password");
    QTest::newRow("program not built") << QStringLiteral("program");
    QTest::newRow("help page missing beside the tool") << QStringLiteral("dist");
    QTest::newRow("folder name taken by a file") << QStringLiteral("file");
    QTest::newRow("demo with an empty member list kept") << QStringLiteral("members");
}

void ProgramFolderTest::createFailureLeavesNoTrace()
{
    QFETCH(QString, fault);
    QTemporaryDir root;
    QString program = writeDummyProgram(root.filePath(QStringLiteral("build")));
    QString dist = distDir();
    // The parent "new" does not exist either, so a failed call has to remove the parents it made
    // as well as the folder.
    QString dir = root.filePath(QStringLiteral("new/zb"));
    QString password = QStringLiteral("secret");
    bool demo = false;
    if (fault == QLatin1String("password")) {
        password.clear();
    } else if (fault == QLatin1String("program")) {
        program = root.filePath(QStringLiteral("nothing/zhangbu"));
    } else if (fault == QLatin1String("dist")) {
        dist = root.filePath(QStringLiteral("dist"));
        // Copies the whole dist folder except the help page, so that exactly one file is missing.
        for (const QString& name : ProgramFolder::distFiles()) {
            if (name != QLatin1String("help.html"))
                QVERIFY(writeBytes(QDir(dist).filePath(name), readBytes(QDir(distDir()).filePath(name))));
        }
    } else if (fault == QLatin1String("file")) {
        // The target path itself is a regular file, which must survive with its content.
        dir = root.filePath(QStringLiteral("plain"));
        QVERIFY(writeBytes(dir, QByteArrayLiteral("a file\n")));
    } else {
        // Fails only after the ledger and every file were written: all of it must go again.
        dir = root.filePath(QStringLiteral("zb"));
        // create() keeps a list it finds, even an empty one, and demo entries cannot be generated
        // without a member. The list belongs to the user, so cleaning up must spare it.
        QVERIFY(writeBytes(ListFiles::listPath(dir, ListFiles::kMembers), QByteArray()));
        demo = true;
    }
    const auto before = snapshot(root.path());

    const QString failure =
        failureOf([&] { ProgramFolder::create(dir, password, demo, program, dist, kToday); });
    QVERIFY(!failure.isEmpty());
    // Messages are meant to fit on one line, which is how the command-line tool reports them.
    QVERIFY2(!failure.contains(QLatin1Char('\n')), qPrintable(failure));
    QCOMPARE(snapshot(root.path()), before);
}

// A user's own list must stay byte for byte, be named in the report, and supply the members of the
// demo entries, while the lists that are missing still come from dist.
void ProgramFolderTest::createKeepsExistingLists()
{
    QTemporaryDir root;
    const QString program = writeDummyProgram(root.filePath(QStringLiteral("build")));
    const QString dir = root.filePath(QStringLiteral("zb"));
    const QString members = ListFiles::listPath(dir, ListFiles::kMembers);
    QVERIFY(QDir().mkpath(QFileInfo(members).absolutePath()));
    ListFiles::save(members, QStringLiteral("奶奶\r\n爷爷\r\n"));
    // Read back after saving, so the comparison uses the bytes as they are stored and not the text
    // passed in.
    const QByteArray own = readBytes(members);

    const auto report = ProgramFolder::create(dir, QStringLiteral("pw"), true, program, distDir(), kToday);
    QCOMPARE(report.keptLists, QStringList{ListFiles::kMembers});
    QCOMPARE(readBytes(members), own);
    const QString expense = ListFiles::listPath(dir, ListFiles::kExpenseItems);
    QCOMPARE(readBytes(expense), readBytes(QDir(distDir()).filePath(ListFiles::kExpenseItems)));
    auto ledger = openFolderLedger(dir);
    // Both members must occur and no others, so the shipped member list was not used. The order is
    // by character code: 奶 is U+5976 and 爷 is U+7237.
    QCOMPARE(rows(*ledger, QStringLiteral("SELECT DISTINCT 成员 FROM shouzhi ORDER BY 成员")),
             (QList<QStringList>{{QStringLiteral("奶奶")}, {QStringLiteral("爷爷")}}));
}

// Eight characters out of 62 allow about 2.2e14 keys. Fifty uniform draws contain 1225 pairs, so a
// chance repeat is practically impossible, and a duplicate points to a generator that is not
// random enough.
void ProgramFolderTest::databaseKeysAreFreshAndPlain()
{
    QSet<QByteArray> keys;
    const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{8}$"));
    for (int i = 0; i < 50; ++i) {
        const QByteArray key = ProgramFolder::newDatabaseKey();
        QVERIFY2(plain.match(QString::fromLatin1(key)).hasMatch(), key.constData());
        keys.insert(key);
    }
    QCOMPARE(keys.size(), 50);
}

// replaceRows swaps the login that create() made for the listed values. Without it storedBefore is
// ignored, which tells the first row from the second although both lists are empty.
void ProgramFolderTest::resetPasswordChangesLogin_data()
{
    QTest::addColumn<bool>("replaceRows");
    QTest::addColumn<QStringList>("storedBefore");
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("the hashed row create made") << false << QStringList() << 1;
    QTest::newRow("no row at all") << true << QStringList() << 1;
    QTest::newRow("plain password of an older ledger")
        << true << QStringList{QStringLiteral("old-pass")} << 1;
    QTest::newRow("two rows") << true << QStringList{QStringLiteral("old-pass"), QStringLiteral("other")}
                              << 2;
}

// A reset has to work whatever the login table holds: it adds a row if there is none, and
// otherwise changes every row without merging them.
void ProgramFolderTest::resetPasswordChangesLogin()
{
    QFETCH(bool, replaceRows);
    QFETCH(QStringList, storedBefore);
    QFETCH(int, rowsAfter);
    QTemporaryDir root;
    const QString dir = makeFolder(root, QStringLiteral("old-pass"));
    // The inner scope closes this ledger before resetPassword() opens the same file.
    if (replaceRows) {
        auto ledger = openFolderLedger(dir);
        ledger->exec(QStringLiteral("DELETE FROM userpwd"));
        for (const QString& value : storedBefore) {
            // Stores the value as it stands, without hashing, which is the form this test wants to
            // see replaced.
            Statement insert(*ledger, QStringLiteral("INSERT INTO userpwd (pwd) VALUES (:p)"));
            insert.bind(QStringLiteral("p"), value);
            insert.step();
        }
    }

    ProgramFolder::resetPassword(dir, QStringLiteral("新密码 2"));
    auto ledger = openFolderLedger(dir);
    const auto stored = rows(*ledger, QStringLiteral("SELECT pwd FROM userpwd"));
    QCOMPARE(stored.size(), rowsAfter);
    // With two rows, changing only the first would leave the other one open to the old password.
    for (const QStringList& row : stored) {
        QVERIFY(PasswordForm::isHashForm(row[0]));
        QVERIFY(PasswordForm::matches(row[0], QStringLiteral("新密码 2")));
        QVERIFY(!PasswordForm::matches(row[0], QStringLiteral("old-pass")));
    }
}

// Each row takes away or spoils one thing that a reset needs.
void ProgramFolderTest::resetPasswordRefuses_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("empty password") << QStringLiteral("password");
    QTest::newRow("no ledger") << QStringLiteral("ledger");
    QTest::newRow("no settings file") << QStringLiteral("settings");
    QTest::newRow("wrong key in the settings file") << QStringLiteral("key");
    QTest::newRow("folder is a file") << QStringLiteral("file");
}

void ProgramFolderTest::resetPasswordRefuses()
{
    QFETCH(QString, fault);
    QTemporaryDir root;
    QString dir = makeFolder(root, QStringLiteral("keep-me"));
    // Read before the fault is applied, since some faults remove or replace the settings file. The
    // check at the end needs the true key to open the ledger.
    const QByteArray key = Settings::load(dir).databaseKey();
    // Fixed now, because the "file" fault points dir elsewhere and the original ledger still has
    // to be checked then.
    const QString ledgerPath = QDir(dir).filePath(ProgramFolder::kLedgerFile);
    QString password = QStringLiteral("another");
    if (fault == QLatin1String("password"))
        password.clear();
    else if (fault == QLatin1String("ledger"))
        QVERIFY(QFile::remove(ledgerPath));
    else if (fault == QLatin1String("settings"))
        QVERIFY(QFile::remove(Settings::pathIn(dir)));
    else if (fault == QLatin1String("key"))
        Settings::write(dir, QByteArrayLiteral("AAAAAAAA"), QString());
    else
        dir = QDir(dir).filePath(ProgramFolder::kIconFile);

    const QString failure = failureOf([&] { ProgramFolder::resetPassword(dir, password); });
    QVERIFY(!failure.isEmpty());
    QVERIFY2(!failure.contains(QLatin1Char('\n')), qPrintable(failure));
    // Only the row that removes the ledger skips this. In all other cases the old login must still
    // be the single one and still match.
    if (QFileInfo::exists(ledgerPath)) {
        auto ledger = Ledger::open(ledgerPath, key);
        const auto stored = rows(*ledger, QStringLiteral("SELECT pwd FROM userpwd"));
        QCOMPARE(stored.size(), 1);
        QVERIFY(PasswordForm::matches(stored[0][0], QStringLiteral("keep-me")));
    }
}

// An empty fault name leaves the folder untouched; the other rows damage the ledger, its settings,
// or the match between the two.
void ProgramFolderTest::checkLedger_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("ok");
    QTest::newRow("intact") << QString() << true;
    QTest::newRow("damaged header") << QStringLiteral("header") << false;
    QTest::newRow("damaged page in the middle") << QStringLiteral("page") << false;
    QTest::newRow("cut in half") << QStringLiteral("truncated") << false;
    QTest::newRow("a text file in its place") << QStringLiteral("text") << false;
    QTest::newRow("no ledger") << QStringLiteral("ledger") << false;
    QTest::newRow("no settings file") << QStringLiteral("settings") << false;
    QTest::newRow("wrong key in the settings file") << QStringLiteral("key") << false;
}

// Uses a demo folder, so that the ledger is large enough to be damaged in the middle and has
// entries to count.
void ProgramFolderTest::checkLedger()
{
    QFETCH(QString, fault);
    QFETCH(bool, ok);
    QTemporaryDir root;
    const QString dir = makeFolder(root, QStringLiteral("pw"), true);
    const QString ledgerPath = QDir(dir).filePath(ProgramFolder::kLedgerFile);
    const qint64 size = QFileInfo(ledgerPath).size();
    // Counted before any damage, while the ledger can still be opened.
    const qint64 entries =
        rows(*openFolderLedger(dir), QStringLiteral("SELECT count(*) FROM shouzhi"))[0][0].toLongLong();
    // Guards the offsets below: at just over 65536 bytes the middle lies near 32768, far behind
    // the start of the file that the header case spoils.
    QVERIFY(size > 64 * 1024);
    if (fault == QLatin1String("header")) {
        QVERIFY(damage(ledgerPath, 0, 16));
    } else if (fault == QLatin1String("page")) {
        // Leaves the beginning intact, so the check has to read beyond it to notice the 32 changed
        // bytes.
        QVERIFY(damage(ledgerPath, size / 2 + 100, 32));
    } else if (fault == QLatin1String("truncated")) {
        QVERIFY(QFile::resize(ledgerPath, size / 2));
    } else if (fault == QLatin1String("text")) {
        QVERIFY(writeBytes(ledgerPath, QByteArrayLiteral("hello\n")));
    } else if (fault == QLatin1String("ledger")) {
        QVERIFY(QFile::remove(ledgerPath));
    } else if (fault == QLatin1String("settings")) {
        QVERIFY(QFile::remove(Settings::pathIn(dir)));
    } else if (fault == QLatin1String("key")) {
        // Eight plain letters, the same form as a real key, so the settings file still loads and
        // the failure has to come from the ledger.
        Settings::write(dir, QByteArrayLiteral("AAAAAAAA"), QString());
    }

    const ProgramFolder::CheckResult result = ProgramFolder::checkLedger(dir);
    QCOMPARE(result.ok, ok);
    if (ok) {
        QCOMPARE(result.entries, entries);
        QVERIFY(result.problem.isEmpty());
    } else {
        QVERIFY(!result.problem.isEmpty());
        QVERIFY2(!result.problem.contains(QLatin1Char('\n')), qPrintable(result.problem));
        // The message has to name the ledger or the settings file, so that the user knows where to
        // look.
        QVERIFY2(result.problem.contains(ProgramFolder::kLedgerFile) ||
                     result.problem.contains(Settings::fileName()),
                 qPrintable(result.problem));
    }
}
