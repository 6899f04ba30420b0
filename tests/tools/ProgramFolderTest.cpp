/*
 * Builds real ledger folders in temporary directories, calls ProgramFolder on them and inspects
 * the files, modes and database rows left behind. Two key layouts run through the tests: the older
 * one keeps a plain key in the settings file, the sealed one keeps it in kvt.key, to be opened by
 * password or recovery code. Data functions often name a fault or an input as a string, which the
 * test body turns into changes on disk. Refusals come back as message text through failureOf, and
 * snapshots before and after a call show whether it touched the disk.
 */
#include "ProgramFolderTest.h"

#include "KeySlots.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "LoginPassword.h"
#include "PasswordForm.h"
#include "ProgramFolder.h"
#include "RecoveryCode.h"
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
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace ToolFixture;

namespace {

// A fixed day in place of the clock, so the opening balance date and the range of demo dates can
// be compared with literal strings below.
const QDate kToday(2026, 3, 10);

// Turns a refusal into a string the tests can compare: the error's text if LedgerError was thrown,
// an empty string if the call went through. Other exception types are not caught here.
QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const LedgerError& e) {
        // An error without text gets a placeholder, because an empty result already means that
        // nothing was thrown.
        return e.text().isEmpty() ? QStringLiteral("(empty message)") : e.text();
    }
    return {};
}

// Makes the folder "zb" under root with a dummy program kept in "build" beside it, so the
// program's source stays outside the ledger folder. The default is the older layout; tests of
// sealed keys must ask for it. With the older layout recoveryCode receives an empty string.
QString makeFolder(const QTemporaryDir& root, const QString& password, bool demo = false,
                   ProgramFolder::KeyLayout layout = ProgramFolder::KeyLayout::InSettings,
                   QString* recoveryCode = nullptr)
{
    const QString program = writeDummyProgram(root.filePath(QStringLiteral("build")));
    const QString dir = root.filePath(QStringLiteral("zb"));
    const auto report = ProgramFolder::create(dir, password, demo, program, distDir(), kToday, layout);
    if (recoveryCode)
        *recoveryCode = report.recoveryCode;
    return dir;
}

// Same as makeFolder with the sealed layout, but the code is a required argument, since it exists
// nowhere else once create has returned its report.
QString makeSealedFolder(const QTemporaryDir& root, const QString& password, QString* recoveryCode,
                         bool demo = false)
{
    return makeFolder(root, password, demo, ProgramFolder::KeyLayout::Sealed, recoveryCode);
}

// Turns a missing key into an empty one, so a lookup that found nothing shows up as a failed
// comparison or a refused open instead of an access to an empty optional.
SecretBytes keyOf(const std::optional<SecretBytes>& key)
{
    return key ? SecretBytes::copyOf(key->constChars(), key->size()) : SecretBytes();
}

// Every key a copy of the folder offers by itself: the values and lines of the
// settings file, the key-slot file's text, lines, fields and their decoded bytes
// (as text and as a raw key), and no key at all.
QList<QByteArray> keysFoundIn(const QString& dir, const QString& source)
{
    QList<QByteArray> keys;
    // Takes the text apart at three levels: whole, by line, by blank-separated field. A line
    // "key=k1k2k3k4" gives itself and, from behind the first equals sign, "k1k2k3k4". The trimmed
    // copy covers a line that ends in CR.
    const auto addWithParts = [&keys](const QByteArray& text) {
        keys.append(text);
        for (const QByteArray& line : text.split('\n')) {
            keys.append(line);
            keys.append(line.trimmed());
            for (const QByteArray& field : line.split(' ')) {
                keys.append(field);
                const qsizetype at = field.indexOf('=');
                if (at >= 0)
                    keys.append(field.mid(at + 1));
            }
        }
    };
    if (source == QLatin1String("settings")) {
        addWithParts(readBytes(Settings::pathIn(dir)));
        // QSettings undoes the INI quoting and escaping, so a value can differ from its raw text
        // in the file; both forms are tried.
        QSettings ini(Settings::pathIn(dir), QSettings::IniFormat);
        for (const QString& name : ini.allKeys())
            keys.append(ini.value(name).toString().toUtf8());
    } else if (source == QLatin1String("slot text")) {
        addWithParts(readBytes(ProgramFolder::keySlotPath(dir)));
    } else if (source == QLatin1String("slot bytes")) {
        QList<QByteArray> fields;
        // Without an equals sign indexOf gives -1, so mid starts at 0 and the whole field is kept.
        for (const QByteArray& line : readBytes(ProgramFolder::keySlotPath(dir)).split('\n'))
            for (const QByteArray& field : line.split(' '))
                fields.append(field.mid(field.indexOf('=') + 1));
        for (const QByteArray& field : fields) {
            // fromBase64 skips characters outside its alphabet by default, so plain words also
            // decode to some bytes and are tried as keys; what decodes to nothing is left out.
            const QByteArray bytes = QByteArray::fromBase64(field);
            if (bytes.isEmpty())
                continue;
            keys.append(bytes);
            // The x'...' form makes SQLCipher take the hex digits as the key itself instead of
            // deriving one from a passphrase.
            keys.append("x'" + bytes.toHex() + '\'');
            // A longer field could carry a 32-byte key inside it, so 32-byte windows are cut every
            // 8 bytes. A 48-byte field gives the windows at 0, 8 and 16; the next, at 24, would
            // end at 56.
            if (bytes.size() > 32)
                for (qsizetype at = 0; at + 32 <= bytes.size(); at += 8)
                    keys.append("x'" + bytes.mid(at, 32).toHex() + '\'');
        }
    } else {
        keys.append(QByteArray());
    }
    // Duplicates go because each candidate costs an attempt to open the ledger. Empty pieces go
    // too, as splitting yields many of them.
    QList<QByteArray> distinct;
    for (const QByteArray& key : keys)
        if (!key.isEmpty() && !distinct.contains(key))
            distinct.append(key);
    // Added after the filter, which drops empty keys; otherwise the "none" source would return an
    // empty list and its test would try nothing.
    if (source == QLatin1String("none"))
        distinct.append(QByteArray());
    return distinct;
}

} // namespace

// The path rows use a sealed folder and differ in what create must cope with: missing parents,
// blanks and Chinese characters, a path that is not in its shortest form, a folder already there.
// The last two rows repeat the plain and the demo case in the older layout.
void ProgramFolderTest::createMakesUsableFolder_data()
{
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("subPath");
    QTest::addColumn<bool>("existsBefore");
    QTest::addColumn<bool>("sealed");
    QTest::newRow("new ledger") << false << QStringLiteral("zb") << false << true;
    QTest::newRow("demo ledger") << true << QStringLiteral("zb") << false << true;
    QTest::newRow("missing parents, blank and Chinese in the name")
        << false << QStringLiteral("a/b/我的 账簿") << false << true;
    QTest::newRow("trailing slash and a dot in the path")
        << false << QStringLiteral("a/./zb/") << false << true;
    QTest::newRow("existing empty folder") << false << QStringLiteral("zb") << true << true;
    QTest::newRow("older layout") << false << QStringLiteral("zb") << false << false;
    QTest::newRow("older layout, demo ledger") << true << QStringLiteral("zb") << false << false;
}

// Creates one folder and follows it through: settings file, key storage, login row, opening
// balance, copied files, and last the demo entries. The branch on sealed opens the ledger in the
// way its layout requires, and the checks after it hold for both layouts.
void ProgramFolderTest::createMakesUsableFolder()
{
    QFETCH(bool, demo);
    QFETCH(QString, subPath);
    QFETCH(bool, existsBefore);
    QFETCH(bool, sealed);
    QTemporaryDir root;
    const QString program = writeDummyProgram(root.filePath(QStringLiteral("build")));
    const QString dir = root.filePath(subPath);
    if (existsBefore)
        QVERIFY(QDir().mkpath(dir));
    const QString password = QStringLiteral("Pass word 1");

    const auto report = ProgramFolder::create(dir, password, demo, program, distDir(), kToday,
                                              sealed ? ProgramFolder::KeyLayout::Sealed
                                                     : ProgramFolder::KeyLayout::InSettings);
    QVERIFY(report.keptLists.isEmpty());

    // The settings file: owner-only, the help page as web address.
    QCOMPARE(fileMode(Settings::pathIn(dir)), 0600u);
    const Settings settings = Settings::load(dir);
    const QUrl web = settings.openableWebAddress();
    QVERIFY2(web.isLocalFile(), qPrintable(settings.webAddress()));
    // Canonical paths are compared because one file can be spelled in several ways here: the row
    // "a/./zb/" has a dot and a trailing slash, and the temporary directory may itself lie behind
    // a link.
    QCOMPARE(QFileInfo(web.toLocalFile()).canonicalFilePath(),
             QFileInfo(Settings::helpPagePath(dir)).canonicalFilePath());

    std::unique_ptr<Ledger> ledger;
    const QString slotPath = ProgramFolder::keySlotPath(dir);
    if (sealed) {
        // No key in the settings file; kvt.key owner-only, opening with the
        // password and with the recovery code to the same key.
        QVERIFY(settings.databaseKey().isEmpty());
        // Stricter than an empty value: the word "key" must not occur in the file at all, not even
        // as an entry with nothing behind it.
        QVERIFY(!readBytes(Settings::pathIn(dir)).contains("key"));
        QCOMPARE(fileMode(slotPath), 0600u);
        // Eight groups of five characters, 40 in all, with seven dashes between them. The alphabet
        // has 32 characters: the digits and the capitals without I, L, O and U.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{5}(-[0-9A-HJKMNP-TV-Z]{5}){7}$"))
                     .match(report.recoveryCode)
                     .hasMatch(),
                 qPrintable(report.recoveryCode));
        const KeySlots keySlots = KeySlots::read(slotPath);
        const std::optional<KeySlots::Opened> opened = keySlots.openWithPassword(password);
        QVERIFY(opened);
        // Differs from the password in the case of its first letter alone, so this pins that case
        // counts.
        QVERIFY(!keySlots.openWithPassword(QStringLiteral("pass word 1")));
        const std::optional<SecretBytes> byCode = keySlots.openWithRecoveryCode(report.recoveryCode);
        QVERIFY(byCode);
        // Both slots must give the same key, or a ledger opened with the recovery code would not
        // be the one the password opens.
        QVERIFY(*byCode == opened->key);
        // 64 hex digits are 32 bytes, in the raw form that SQLCipher uses without deriving a key
        // from it.
        QVERIFY(QRegularExpression(QStringLiteral("^x'[0-9a-f]{64}'$"))
                    .match(QString::fromLatin1(opened->key.view()))
                    .hasMatch());
        ledger = openWithKey(dir, opened->key);
        // The login's stored form is this slot's verifier, not a hash of the password.
        const QString stored = storedPassword(*ledger);
        QCOMPARE(stored, opened->verifier);
        QVERIFY(keySlots.ownsVerifier(stored));
        QVERIFY(!PasswordForm::isHashForm(stored));
    } else {
        // The older layout: a plain 8-character key in the settings file, no
        // key-slot file, no recovery code, the password's hash in userpwd.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{8}$"))
                    .match(QString::fromLatin1(settings.databaseKey()))
                    .hasMatch());
        // A kvt.key here would make readKeySlots treat the folder as sealed, so the older layout
        // must not leave one.
        QVERIFY(!QFileInfo::exists(slotPath));
        QVERIFY(report.recoveryCode.isEmpty());
        ledger = openFolderLedger(dir);
        const auto pwd = rows(*ledger, QStringLiteral("SELECT pwd FROM userpwd"));
        QCOMPARE(pwd.size(), 1);
        // The stored text must be a hash that accepts the password and rejects it in another case;
        // the plain password in this column would fail the first check.
        QVERIFY(PasswordForm::isHashForm(pwd[0][0]));
        QVERIFY(PasswordForm::matches(pwd[0][0], password));
        QVERIFY(!PasswordForm::matches(pwd[0][0], QStringLiteral("pass word 1")));
    }

    // The ledger holds the opening balance.
    const auto opening =
        rows(*ledger, QStringLiteral("SELECT 日期, 初始金额, typeof(备注信息), 备注信息 FROM chushijine"));
    QCOMPARE(opening.size(), 1);
    // A demo ledger opens with 5000 on 2025-01-01, inside the range of its entries; a new one
    // opens with 0 on the day passed to create.
    QCOMPARE(opening[0][0], demo ? QStringLiteral("2025-01-01") : QStringLiteral("2026-03-10"));
    QCOMPARE(opening[0][1].toDouble(), demo ? 5000.0 : 0.0);
    QCOMPARE(opening[0][2], QStringLiteral("text")); // a null remark would stop the balance line
    QCOMPARE(opening[0][3].isEmpty(), !demo);

    // The program and the dist files, byte for byte.
    const QString copy = QDir(dir).filePath(ProgramFolder::kProgramFile);
    QCOMPARE(readBytes(copy), readBytes(program));
    // The copy must be executable whatever its content, because the folder is meant to be started
    // from this file.
    QCOMPARE(fileMode(copy), 0755u);
    for (const QString& name : ProgramFolder::distFiles())
        QVERIFY2(readBytes(QDir(dir).filePath(name)) == readBytes(QDir(distDir()).filePath(name)),
                 qPrintable(name));
    // Only a demo folder gets the sample bills.
    for (const QString& name : ProgramFolder::demoFiles()) {
        const QString copied = QDir(dir).filePath(name);
        // Checked in both directions: the files must be there for a demo and must be absent
        // otherwise.
        QCOMPARE(QFileInfo::exists(copied), demo);
        if (demo)
            QVERIFY2(readBytes(copied) == readBytes(QDir(distDir()).filePath(name)), qPrintable(name));
    }

    const auto count = rows(*ledger, QStringLiteral("SELECT count(*), min(日期), max(日期) FROM shouzhi"));
    // The count in the report is compared with the table itself, for a new ledger too, where both
    // must be 0.
    QCOMPARE(count[0][0].toInt(), report.demoEntries);
    if (!demo) {
        QCOMPARE(report.demoEntries, 0);
        return;
    }
    QVERIFY(report.demoEntries > 0);
    // Dates are stored as year-month-day text, so comparing strings compares days. The two bounds
    // span two years that end on kToday: 2024-03-11 to 2026-03-10.
    QVERIFY(count[0][1] >= QStringLiteral("2024-03-11"));
    QVERIFY(count[0][2] <= QStringLiteral("2026-03-10"));
    // Demo entries use the folder's own lists, so the pickers offer what the journal shows.
    const QStringList expense = ListFiles::readEntries(ListFiles::listPath(dir, ListFiles::kExpenseItems));
    const QStringList income = ListFiles::readEntries(ListFiles::listPath(dir, ListFiles::kIncomeItems));
    const QStringList members = ListFiles::readEntries(ListFiles::listPath(dir, ListFiles::kMembers));
    QSet<QString> directions;
    for (const QStringList& row :
         rows(*ledger, QStringLiteral("SELECT DISTINCT 方向, 项目, 成员 FROM shouzhi"))) {
        directions.insert(row[0]);
        // An entry marked 支 must use an expense item; whatever else stands there is held against
        // the income list. The comparison of directions after the loop then rules out a third
        // marking.
        QVERIFY2((row[0] == QStringLiteral("支") ? expense : income).contains(row[1]),
                 qPrintable(row.join('|')));
        QVERIFY2(members.contains(row[2]), qPrintable(row.join('|')));
    }
    // Comparing whole sets also demands that both directions occur, so a demo with expenses alone
    // would fail.
    QCOMPARE(directions, (QSet<QString>{QStringLiteral("收"), QStringLiteral("支")}));
}

// A known entry per list shows that the file was decoded properly and is the right one of the
// three. Sub-items are expected among the expense items alone.
void ProgramFolderTest::defaultListsAreGbkWithCrLf_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("knownEntry");
    QTest::addColumn<bool>("hasSubItems");
    QTest::newRow("expense items") << ListFiles::kExpenseItems << QStringLiteral("交通--公交") << true;
    QTest::newRow("income items") << ListFiles::kIncomeItems << QStringLiteral("工资") << false;
    QTest::newRow("members") << ListFiles::kMembers << QStringLiteral("爸爸") << false;
}

// Reads the shipped lists from the dist folder directly, since create copies them byte for byte
// and a flaw in them would reach new folders.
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
    // Together with the count of line feeds this rules out a stray CR as well: each CR must belong
    // to a CR LF pair, just as each LF must.
    QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
    QVERIFY(bytes.endsWith("\r\n"));
    QVERIFY(!bytes.endsWith("\r\n\r\n"));

    // GBK, not UTF-8: Chinese GBK bytes never form valid UTF-8.
    QVERIFY(QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter));
    const QStringList entries = ListFiles::readEntries(path);
    QVERIFY(entries.contains(knownEntry));
    // An empty string among the entries would mean a blank line inside the list.
    QVERIFY(!entries.contains(QString()));
    // A set drops duplicates, so equal sizes mean that no entry is listed twice.
    QCOMPARE(QSet<QString>(entries.begin(), entries.end()).size(), entries.size());
    // Counts "--" as a divider if there is text on both sides. In "交通--公交" it stands at 2 and 2 +
    // 2 < 6 holds; "交通--" fails as 4 < 4 is false, and "--公交" fails as the position is 0.
    const bool subItems = std::any_of(entries.begin(), entries.end(), [](const QString& e) {
        const int at = e.indexOf(QLatin1String("--"));
        return at > 0 && at + 2 < e.size();
    });
    QCOMPARE(subItems, hasSubItems);
}

// Four things that must stop create. The file that is no ledger shows that the name alone decides,
// without a look at the content. The link to nowhere matters because QFileInfo::exists follows
// links and reports false for it, so a plain existence check would miss it.
void ProgramFolderTest::createRefusesExistingLedger_data()
{
    QTest::addColumn<QString>("existing");
    QTest::newRow("a file that is no ledger") << QStringLiteral("junk");
    QTest::newRow("a working ledger") << QStringLiteral("ledger");
    QTest::newRow("a link to nowhere") << QStringLiteral("link");
    QTest::newRow("a key-slot file without its ledger") << QStringLiteral("slots");
}

// Sets up the obstacle, calls create and expects a refusal that speaks of not overwriting, with
// the disk as it was before.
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
        Schema::createLedger(ledgerPath, QByteArrayLiteral("k1k2k3k4"), seed);
    } else if (existing == QLatin1String("link")) {
        QVERIFY(QFile::link(root.filePath(QStringLiteral("nowhere")), ledgerPath));
    } else {
        // No ledger lies here, but replacing this file could cost the key of a ledger that was
        // moved away for a while, so create has to refuse it too.
        QVERIFY(writeBytes(ProgramFolder::keySlotPath(dir), QByteArrayLiteral("zhangbu-keyslots 1\n")));
    }
    // Written for every row, with the key of the "ledger" row, so that the snapshot also covers a
    // settings file that create would otherwise write anew.
    QVERIFY(writeBytes(Settings::pathIn(dir), QByteArrayLiteral("[database]\nkey=k1k2k3k4\n")));
    const auto before = snapshot(root.path());

    const QString failure = failureOf(
        [&] { ProgramFolder::create(dir, QStringLiteral("new"), true, program, distDir(), kToday); });
    QVERIFY2(failure.contains(QStringLiteral("不会覆盖")), qPrintable(failure));
    // The snapshot starts at root, not at dir, so leftovers beside the ledger folder would be
    // noticed as well.
    QCOMPARE(snapshot(root.path()), before);
}

// The faults strike at different stages: some concern the arguments or sources, while the member
// list matters only once demo entries are to be written.
void ProgramFolderTest::createFailureLeavesNoTrace_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("empty password") << QStringLiteral("password");
    QTest::newRow("program not built") << QStringLiteral("program");
    QTest::newRow("help page missing beside the tool") << QStringLiteral("dist");
    QTest::newRow("folder name taken by a file") << QStringLiteral("file");
    QTest::newRow("demo with an empty member list kept") << QStringLiteral("members");
    QTest::newRow("the same, older layout") << QStringLiteral("members, older layout");
}

// Each fault changes one input of an otherwise valid call. After the refusal the tree must equal
// the snapshot, whatever create had already written.
void ProgramFolderTest::createFailureLeavesNoTrace()
{
    QFETCH(QString, fault);
    QTemporaryDir root;
    QString program = writeDummyProgram(root.filePath(QStringLiteral("build")));
    QString dist = distDir();
    // The parent "new" does not exist either, so a failing create must also remove, or not make,
    // the folders above the ledger folder.
    QString dir = root.filePath(QStringLiteral("new/zb"));
    QString password = QStringLiteral("secret");
    bool demo = false;
    auto layout = ProgramFolder::KeyLayout::Sealed;
    if (fault == QLatin1String("password")) {
        password.clear();
    } else if (fault == QLatin1String("program")) {
        program = root.filePath(QStringLiteral("nothing/zhangbu"));
    } else if (fault == QLatin1String("dist")) {
        dist = root.filePath(QStringLiteral("dist"));
        // Copies the dist files except help.html, so that one missing file is the reason for the
        // refusal and not an empty folder.
        for (const QString& name : ProgramFolder::distFiles()) {
            if (name != QLatin1String("help.html"))
                QVERIFY(writeBytes(QDir(dist).filePath(name), readBytes(QDir(distDir()).filePath(name))));
        }
    } else if (fault == QLatin1String("file")) {
        dir = root.filePath(QStringLiteral("plain"));
        QVERIFY(writeBytes(dir, QByteArrayLiteral("a file\n")));
    } else {
        // Fails only after the ledger and every file were written: all of it must go again.
        dir = root.filePath(QStringLiteral("zb"));
        // An existing list is kept, not replaced by the default, so the empty file leaves the demo
        // entries without a member to name. The file is part of the snapshot and must survive the
        // clean-up.
        QVERIFY(writeBytes(ListFiles::listPath(dir, ListFiles::kMembers), QByteArray()));
        demo = true;
        if (fault.endsWith(QLatin1String("older layout")))
            layout = ProgramFolder::KeyLayout::InSettings;
    }
    const auto before = snapshot(root.path());

    const QString failure =
        failureOf([&] { ProgramFolder::create(dir, password, demo, program, dist, kToday, layout); });
    QVERIFY(!failure.isEmpty());
    // The message must fit one line, because the tool reports an error as a single line.
    QVERIFY2(!failure.contains(QLatin1Char('\n')), qPrintable(failure));
    QCOMPARE(snapshot(root.path()), before);
}

// A list the user already has wins over the shipped one: it stays byte for byte, is named in the
// report, and supplies the demo entries. The lists that were missing are still copied.
void ProgramFolderTest::createKeepsExistingLists()
{
    QTemporaryDir root;
    const QString program = writeDummyProgram(root.filePath(QStringLiteral("build")));
    const QString dir = root.filePath(QStringLiteral("zb"));
    const QString members = ListFiles::listPath(dir, ListFiles::kMembers);
    QVERIFY(QDir().mkpath(QFileInfo(members).absolutePath()));
    ListFiles::save(members, QStringLiteral("奶奶\r\n爷爷\r\n"));
    // Read back after saving, so the later comparison is with the bytes on disk and not with the
    // text handed to save.
    const QByteArray own = readBytes(members);

    const auto report = ProgramFolder::create(dir, QStringLiteral("pw"), true, program, distDir(), kToday);
    QCOMPARE(report.keptLists, QStringList{ListFiles::kMembers});
    QCOMPARE(readBytes(members), own);
    const QString expense = ListFiles::listPath(dir, ListFiles::kExpenseItems);
    QCOMPARE(readBytes(expense), readBytes(QDir(distDir()).filePath(ListFiles::kExpenseItems)));
    // The call to create names no layout, and the key is then found through the password: the
    // default is the sealed layout.
    const std::optional<SecretBytes> key = keyByPassword(dir, QStringLiteral("pw"));
    QVERIFY(key);
    auto ledger = openWithKey(dir, *key);
    // With two names in the list, both must turn up among the entries and no default member may.
    QCOMPARE(rows(*ledger, QStringLiteral("SELECT DISTINCT 成员 FROM shouzhi ORDER BY 成员")),
             (QList<QStringList>{{QStringLiteral("奶奶")}, {QStringLiteral("爷爷")}}));
}

// Keys for the older layout must be 8 letters or digits, which need no quoting in the settings
// file.
void ProgramFolderTest::databaseKeysAreFreshAndPlain()
{
    QSet<QByteArray> keys;
    const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{8}$"));
    for (int i = 0; i < 50; ++i) {
        const QByteArray key = LedgerFolder::newSettingsKey();
        QVERIFY2(plain.match(QString::fromLatin1(key)).hasMatch(), key.constData());
        keys.insert(key);
    }
    // Eight places with 62 characters give about 2 x 10^14 keys, so with evenly drawn keys a
    // repeat among 50 is practically out of the question; one here points to a generator that
    // repeats itself.
    QCOMPARE(keys.size(), 50);
}

// storedBefore matters only where replaceRows is true; the first row keeps what create wrote. The
// table may hold no row, one or several, and the reset has to leave a login that works in each
// case.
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

// Covers the older layout, where the key lies in the settings file and a reset needs no current
// password.
void ProgramFolderTest::resetPasswordChangesLogin()
{
    QFETCH(bool, replaceRows);
    QFETCH(QStringList, storedBefore);
    QFETCH(int, rowsAfter);
    QTemporaryDir root;
    const QString dir = makeFolder(root, QStringLiteral("old-pass"));
    if (replaceRows) {
        // The ledger lives in this block alone, so it is closed before resetPassword opens the
        // same file.
        auto ledger = openFolderLedger(dir);
        ledger->exec(QStringLiteral("DELETE FROM userpwd"));
        for (const QString& value : storedBefore) {
            Statement insert(*ledger, QStringLiteral("INSERT INTO userpwd (pwd) VALUES (:p)"));
            insert.bind(QStringLiteral("p"), value);
            insert.step();
        }
    }

    ProgramFolder::resetPassword(dir, QStringLiteral("新密码 2"));
    auto ledger = openFolderLedger(dir);
    const auto stored = rows(*ledger, QStringLiteral("SELECT pwd FROM userpwd"));
    // No row becomes one, while two rows stay two: existing rows are changed in place and not
    // merged.
    QCOMPARE(stored.size(), rowsAfter);
    for (const QStringList& row : stored) {
        QVERIFY(PasswordForm::isHashForm(row[0]));
        QVERIFY(PasswordForm::matches(row[0], QStringLiteral("新密码 2")));
        // Checked for each row, because one row left with the old password would still let it in.
        QVERIFY(!PasswordForm::matches(row[0], QStringLiteral("old-pass")));
    }
}

// Each row spoils one thing that the reset in the older layout depends on. The last one puts a
// kvt.key beside a valid settings key.
void ProgramFolderTest::resetPasswordRefuses_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("empty password") << QStringLiteral("password");
    QTest::newRow("no ledger") << QStringLiteral("ledger");
    QTest::newRow("no settings file") << QStringLiteral("settings");
    QTest::newRow("wrong key in the settings file") << QStringLiteral("key");
    QTest::newRow("folder is a file") << QStringLiteral("file");
    QTest::newRow("key sealed in kvt.key beside the settings key") << QStringLiteral("sealed");
}

// Applies the fault, expects a message of one line, and then opens the ledger to see that the
// login is still the old one.
void ProgramFolderTest::resetPasswordRefuses()
{
    QFETCH(QString, fault);
    QTemporaryDir root;
    QString dir = makeFolder(root, QStringLiteral("keep-me"));
    // Read before the fault is applied, since the final check needs the true key even after the
    // settings file was removed or given another key.
    const QByteArray key = Settings::load(dir).databaseKey();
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
    else if (fault == QLatin1String("sealed"))
        // A first login's move cut short: the hash form alone must not reset a sealed key's password.
        KeySlots::seal(SecretBytes::copyOf(key), QStringLiteral("keep-me"), RecoveryCode::generate())
            .write(ProgramFolder::keySlotPath(dir));
    else
        dir = QDir(dir).filePath(ProgramFolder::kIconFile);

    // In the "file" row dir now names the icon file inside the folder, while ledgerPath still
    // leads to the real ledger, so the check below covers that row too.
    const QString failure = failureOf([&] { ProgramFolder::resetPassword(dir, password); });
    QVERIFY(!failure.isEmpty());
    QVERIFY2(!failure.contains(QLatin1Char('\n')), qPrintable(failure));
    // False for the "no ledger" row alone, which has no login left to look at.
    if (QFileInfo::exists(ledgerPath)) {
        auto ledger = Ledger::open(ledgerPath, key);
        const auto stored = rows(*ledger, QStringLiteral("SELECT pwd FROM userpwd"));
        QCOMPARE(stored.size(), 1);
        QVERIFY(PasswordForm::matches(stored[0][0], QStringLiteral("keep-me")));
    }
}

void ProgramFolderTest::checkLedger_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("sealed");
    QTest::addColumn<QString>("typed"); // @PW@ and @CODE@ stand for the folder's own
    QTest::addColumn<bool>("ok");
    QTest::newRow("intact") << QString() << false << QString() << true;
    QTest::newRow("damaged header") << QStringLiteral("header") << false << QString() << false;
    QTest::newRow("damaged page in the middle") << QStringLiteral("page") << false << QString() << false;
    QTest::newRow("cut in half") << QStringLiteral("truncated") << false << QString() << false;
    QTest::newRow("a text file in its place") << QStringLiteral("text") << false << QString() << false;
    QTest::newRow("no ledger") << QStringLiteral("ledger") << false << QString() << false;
    QTest::newRow("no settings file") << QStringLiteral("settings") << false << QString() << false;
    QTest::newRow("wrong key in the settings file") << QStringLiteral("key") << false << QString() << false;
    QTest::newRow("sealed, by the password") << QString() << true << QStringLiteral("@PW@") << true;
    QTest::newRow("sealed, by the recovery code") << QString() << true << QStringLiteral("@CODE@") << true;
    // "PW" differs from the password "pw" in case alone and must be refused like any other wrong
    // input.
    QTest::newRow("sealed, neither") << QString() << true << QStringLiteral("PW") << false;
    QTest::newRow("sealed, damaged header")
        << QStringLiteral("header") << true << QStringLiteral("@PW@") << false;
    QTest::newRow("sealed, damaged key-slot file")
        << QStringLiteral("slots") << true << QStringLiteral("@PW@") << false;
    QTest::newRow("sealed, no key-slot file")
        << QStringLiteral("no slots") << true << QStringLiteral("@PW@") << false;
}

// Damages one file of a demo folder and compares the result of checkLedger. Faults are returned in
// the result as ok and problem instead of being thrown, so failureOf is not needed here.
void ProgramFolderTest::checkLedger()
{
    QFETCH(QString, fault);
    QFETCH(bool, sealed);
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QTemporaryDir root;
    QString code;
    const QString dir =
        makeFolder(root, QStringLiteral("pw"), true,
                   sealed ? ProgramFolder::KeyLayout::Sealed : ProgramFolder::KeyLayout::InSettings, &code);
    // The recovery code differs from run to run, so the data rows hold a marker that is replaced
    // once the folder exists. Rows of the older layout type nothing.
    typed.replace(QStringLiteral("@PW@"), QStringLiteral("pw")).replace(QStringLiteral("@CODE@"), code);
    const QString ledgerPath = QDir(dir).filePath(ProgramFolder::kLedgerFile);
    const qint64 size = QFileInfo(ledgerPath).size();
    std::unique_ptr<Ledger> before =
        sealed ? openWithKey(dir, keyOf(keyByPassword(dir, QStringLiteral("pw")))) : openFolderLedger(dir);
    const qint64 entries = rows(*before, QStringLiteral("SELECT count(*) FROM shouzhi"))[0][0].toLongLong();
    // Closes the ledger before its file is cut, overwritten or removed.
    before.reset();
    // Demo entries are needed to reach this size. At 4096 bytes a page, half of more than 64 KiB
    // lies beyond byte 32768, on page 9 or later, so the "page" fault lands well away from the
    // first page.
    QVERIFY(size > 64 * 1024);
    if (fault == QLatin1String("header")) {
        // SQLCipher keeps its salt in the first 16 bytes of the file, so changing them is enough
        // to make the right key fail.
        QVERIFY(damage(ledgerPath, 0, 16));
    } else if (fault == QLatin1String("page")) {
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
        Settings::write(dir, QByteArrayLiteral("AAAAAAAA"), QString());
    } else if (fault == QLatin1String("slots")) {
        // One changed byte must suffice; a slot file that still opened would hide the damage.
        QVERIFY(damage(ProgramFolder::keySlotPath(dir), 40, 1));
    } else if (fault == QLatin1String("no slots")) {
        QVERIFY(QFile::remove(ProgramFolder::keySlotPath(dir)));
    }

    const ProgramFolder::CheckResult result = ProgramFolder::checkLedger(dir, typed);
    QCOMPARE(result.ok, ok);
    if (ok) {
        // The count was taken before the check, so it shows that the entries were really read.
        QCOMPARE(result.entries, entries);
        QVERIFY(result.problem.isEmpty());
    } else {
        QVERIFY(!result.problem.isEmpty());
        QVERIFY2(!result.problem.contains(QLatin1Char('\n')), qPrintable(result.problem));
        // The message has to name the file at fault, and which of the three that is depends on the
        // row.
        QVERIFY2(result.problem.contains(ProgramFolder::kLedgerFile) ||
                     result.problem.contains(Settings::fileName()) ||
                     result.problem.contains(QFileInfo(ProgramFolder::keySlotPath(dir)).fileName()),
                 qPrintable(result.problem));
    }
}

// The sources together stand for what a copy of the folder offers without a password or code.
void ProgramFolderTest::nothingInFolderOpensLedger_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("values and lines of the settings file") << QStringLiteral("settings");
    QTest::newRow("text, lines and fields of kvt.key") << QStringLiteral("slot text");
    QTest::newRow("decoded fields of kvt.key, also as raw keys") << QStringLiteral("slot bytes");
    QTest::newRow("no key at all") << QStringLiteral("none");
}

// Tries each candidate on a sealed ledger. The opens by password and by recovery code at the end
// are the counter-proof: without them a ledger that opened with nothing at all would pass too.
void ProgramFolderTest::nothingInFolderOpensLedger()
{
    QFETCH(QString, source);
    QTemporaryDir root;
    QString code;
    const QString dir = makeSealedFolder(root, QStringLiteral("pw"), &code);
    const QString ledgerPath = QDir(dir).filePath(ProgramFolder::kLedgerFile);
    const QList<QByteArray> keys = keysFoundIn(dir, source);
    // Guards the loop below, which would pass without a single attempt if the list were empty.
    QVERIFY(!keys.isEmpty());
    for (const QByteArray& key : keys) {
        // SQLCipher accepts a key without testing it, and a wrong one shows at the first read. So
        // this demands that Ledger::open reads from the file before it returns, and does not leave
        // the failure to a later query.
        const QString failure = failureOf([&] { Ledger::open(ledgerPath, key); });
        QVERIFY2(!failure.isEmpty(), key.toHex().constData());
    }
    // What the password and the recovery code unseal does open it.
    QVERIFY(Ledger::open(ledgerPath, keyOf(keyByPassword(dir, QStringLiteral("pw"))).view()));
    QVERIFY(Ledger::open(ledgerPath, keyOf(keyByRecoveryCode(dir, code)).view()));
}

void ProgramFolderTest::nothingInFolderOpensShell_data()
{
    nothingInFolderOpensLedger_data();
}

// Repeats the test above with the separate SQLCipher program, so the result does not rest on how
// Ledger::open treats a key.
void ProgramFolderTest::nothingInFolderOpensShell()
{
    QFETCH(QString, source);
    if (sqlcipherShell().isEmpty())
        QSKIP("the SQLCipher shell (Debian package sqlcipher) is not installed");
    QTemporaryDir root;
    QString code;
    const QString dir = makeSealedFolder(root, QStringLiteral("pw"), &code);
    const QString ledgerPath = QDir(dir).filePath(ProgramFolder::kLedgerFile);
    // The page size is stated so that a shell with another default cannot fail for that reason and
    // look like a refused key. The prefix "rows:" marks an answer that came from the table.
    const QByteArray query = "PRAGMA cipher_page_size = 4096;\nSELECT 'rows:' || count(*) FROM shouzhi;\n";
    for (const QByteArray& key : keysFoundIn(dir, source)) {
        if (key.contains('\0') || key.contains('\n') || key.contains('\r'))
            continue; // cannot be typed into the shell; Ledger::open has tried it above
        // An empty key sends no key line at all, which makes the shell read the file as a plain
        // SQLite database.
        const QByteArray script = (key.isEmpty() ? QByteArray() : shellTextKey(key)) + query;
        const ShellRun run = runShell(ledgerPath, script);
        QVERIFY(run.finished);
        QVERIFY2(!run.out.contains("rows:"), script.constData());
        // SQLite's own words for a file it cannot decode. Asking for them keeps other failures,
        // such as a missing file or a typing error in the script, from counting as a refusal.
        QVERIFY2(run.err.contains("not a database"), run.err.constData());
    }
    // The unsealed key, as the shell takes it, reads the ledger: the refusals above are the key's.
    const SecretBytes key = keyOf(keyByRecoveryCode(dir, code));
    const ShellRun run = runShell(ledgerPath, "PRAGMA key = \"" + QByteArray(key.view()) + "\";\n" + query);
    // The folder was made without demo entries, so the table exists and holds 0 rows.
    QCOMPARE(run.out, QByteArray("rows:0\n"));
}

// In the "both" row kvt.key decides, although the settings file still has a key. A folder with
// neither must give an error instead of passing for the older layout.
void ProgramFolderTest::readKeySlotsTellsLayout_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("sealed");
    QTest::addColumn<QString>("failure");
    QTest::newRow("sealed") << QStringLiteral("sealed") << true << QString();
    QTest::newRow("older layout") << QStringLiteral("older") << false << QString();
    QTest::newRow("older layout with a kvt.key beside (a first login's move cut short)")
        << QStringLiteral("both") << true << QString();
    QTest::newRow("no key in the settings file and no kvt.key")
        << QStringLiteral("neither") << false << QStringLiteral("密钥文件“kvt.key”不存在");
    QTest::newRow("sealed without a settings file") << QStringLiteral("no settings") << true << QString();
}

// readKeySlots returns slots for a sealed folder, nothing for the older layout, and throws if no
// key can be found. It must also leave the folder unchanged, which the snapshot checks.
void ProgramFolderTest::readKeySlotsTellsLayout()
{
    QFETCH(QString, folder);
    QFETCH(bool, sealed);
    QFETCH(QString, failure);
    QTemporaryDir root;
    QString code;
    const bool madeSealed = folder == QLatin1String("sealed") || folder == QLatin1String("no settings");
    const QString dir = makeFolder(
        root, QStringLiteral("pw"), false,
        madeSealed ? ProgramFolder::KeyLayout::Sealed : ProgramFolder::KeyLayout::InSettings, &code);
    // Seals the very key that the settings file holds, so the ledger opens whichever of the two
    // places is read.
    if (folder == QLatin1String("both"))
        KeySlots::seal(SecretBytes::copyOf(Settings::load(dir).databaseKey()), QStringLiteral("pw"),
                       RecoveryCode::generate())
            .write(ProgramFolder::keySlotPath(dir));
    else if (folder == QLatin1String("neither"))
        Settings::write(dir, QByteArray(), QString());
    else if (folder == QLatin1String("no settings"))
        QVERIFY(QFile::remove(Settings::pathIn(dir)));
    const auto before = snapshot(root.path());

    std::optional<KeySlots> keySlots;
    const QString said = failureOf([&] { keySlots = ProgramFolder::readKeySlots(dir); });
    // Also covers the rows that succeed: failureOf then returns an empty string, equal to the
    // empty failure column.
    QCOMPARE(said, failure);
    QCOMPARE(keySlots.has_value(), sealed);
    QCOMPARE(snapshot(root.path()), before);
    if (!failure.isEmpty())
        return;
    // The key the layout gives opens the ledger.
    const SecretBytes key = ProgramFolder::databaseKey(dir, QStringLiteral("pw"));
    // The same call serves both layouts: the password unseals kvt.key where there is one, and
    // otherwise the key comes from the settings file. The "no settings" row shows that a sealed
    // folder needs no settings file for this.
    QVERIFY(openWithKey(dir, key));
}

void ProgramFolderTest::resetSealedPassword_data()
{
    QTest::addColumn<QString>("typed"); // @PW@ and @CODE@ stand for the folder's own
    QTest::newRow("the recovery code as shown") << QStringLiteral("@CODE@");
    QTest::newRow("the recovery code in small letters, blanks for dashes") << QStringLiteral("@code@");
    QTest::newRow("the current password") << QStringLiteral("@PW@");
}

// Follows the order a caller has to keep: read the slots, unseal the key with what was typed, then
// pass both to resetPassword with the new password. The database key stays the same, so the
// recovery code goes on working.
void ProgramFolderTest::resetSealedPassword()
{
    QFETCH(QString, typed);
    QTemporaryDir root;
    QString code;
    const QString dir = makeSealedFolder(root, QStringLiteral("old-pass"), &code, true);
    const SecretBytes key = keyOf(keyByPassword(dir, QStringLiteral("old-pass")));
    const QByteArray ledgerBefore = readBytes(QDir(dir).filePath(ProgramFolder::kLedgerFile));
    // QString::replace minds case by default, so @CODE@ and @code@ are separate markers. A code
    // starting "AB3DE-" is typed as "ab3de " for the second.
    typed.replace(QStringLiteral("@CODE@"), code)
        .replace(QStringLiteral("@code@"), code.toLower().replace(QLatin1Char('-'), QLatin1Char(' ')))
        .replace(QStringLiteral("@PW@"), QStringLiteral("old-pass"));

    const std::optional<KeySlots> keySlots = ProgramFolder::readKeySlots(dir);
    QVERIFY(keySlots);
    const SecretBytes unsealed = ProgramFolder::unseal(*keySlots, typed);
    QVERIFY(unsealed == key);
    ProgramFolder::resetPassword(dir, *keySlots, unsealed, QStringLiteral("新密码 2"));

    // The new password opens the same key, the old one nothing; the recovery code stays.
    const KeySlots after = KeySlots::read(ProgramFolder::keySlotPath(dir));
    QCOMPARE(fileMode(ProgramFolder::keySlotPath(dir)), 0600u);
    const std::optional<KeySlots::Opened> opened = after.openWithPassword(QStringLiteral("新密码 2"));
    QVERIFY(opened);
    QVERIFY(opened->key == key);
    QVERIFY(!after.openWithPassword(QStringLiteral("old-pass")));
    QVERIFY(keyOf(after.openWithRecoveryCode(code)) == key);
    // userpwd holds the new slot's verifier; the entries are untouched.
    auto ledger = openWithKey(dir, key);
    // Login and slot file must change together: a new slot with the old verifier in userpwd would
    // no longer fit.
    QCOMPARE(storedPassword(*ledger), opened->verifier);
    QVERIFY(after.ownsVerifier(opened->verifier));
    // The number of demo entries made for kToday, here as a sign that the reset wrote to the login
    // table and left the journal alone.
    QCOMPARE(rows(*ledger, QStringLiteral("SELECT count(*) FROM shouzhi"))[0][0], QStringLiteral("1500"));
    ledger.reset();
    // The ledger is closed first, so its changes are in the file. Different bytes show that the
    // reset wrote to the ledger too and not to kvt.key alone.
    QVERIFY(readBytes(QDir(dir).filePath(ProgramFolder::kLedgerFile)) != ledgerBefore);
}

// Near misses as well as nothing: wrong case, a well-formed code that belongs to no slot here, and
// a code that is incomplete.
void ProgramFolderTest::unsealRefuses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("the password in other letters") << QStringLiteral("OLD-PASS");
    QTest::newRow("another folder's recovery code") << QStringLiteral("@OTHER@");
    QTest::newRow("the recovery code short of its last group") << QStringLiteral("@SHORT@");
    QTest::newRow("nothing") << QString();
}

void ProgramFolderTest::unsealRefuses()
{
    QFETCH(QString, typed);
    QTemporaryDir root;
    QString code;
    const QString dir = makeSealedFolder(root, QStringLiteral("old-pass"), &code);
    // The foreign code is freshly generated, so its form is right and the slot itself has to
    // reject it. The short one is cut at the last dash, leaving seven groups, 35 of 40 characters.
    typed.replace(QStringLiteral("@OTHER@"), RecoveryCode::generate())
        .replace(QStringLiteral("@SHORT@"), code.left(code.lastIndexOf(QLatin1Char('-'))));
    const std::optional<KeySlots> keySlots = ProgramFolder::readKeySlots(dir);
    QVERIFY(keySlots);

    const QString failure = failureOf([&] { ProgramFolder::unseal(*keySlots, typed); });
    // One message covers both readings, since unseal cannot tell whether a password or a code was
    // meant. It also names the ledger file concerned.
    QVERIFY2(failure.contains(QStringLiteral("既不是登录密码，也不是恢复码")), qPrintable(failure));
    QVERIFY2(failure.contains(ProgramFolder::kLedgerFile), qPrintable(failure));
}

// The recovery code opens the key as well, yet it must not be enough to issue its own successor;
// the login password is required.
void ProgramFolderTest::newRecoveryCodeReplacesOnlyTheCode_data()
{
    QTest::addColumn<QString>("typed"); // @CODE@ stands for the folder's recovery code
    QTest::addColumn<bool>("replaced");
    QTest::newRow("the login password") << QStringLiteral("pw one") << true;
    QTest::newRow("a wrong password") << QStringLiteral("pw two") << false;
    QTest::newRow("the recovery code instead of the password") << QStringLiteral("@CODE@") << false;
}

// On refusal the whole tree must stay the same. On success the new code opens the old key, the old
// code opens nothing, and the password slot keeps its bytes.
void ProgramFolderTest::newRecoveryCodeReplacesOnlyTheCode()
{
    QFETCH(QString, typed);
    QFETCH(bool, replaced);
    QTemporaryDir root;
    QString oldCode;
    const QString dir = makeSealedFolder(root, QStringLiteral("pw one"), &oldCode);
    typed.replace(QStringLiteral("@CODE@"), oldCode);
    // Taken before the change, to show later that the slots were sealed anew around the same key
    // and the ledger needed no new encryption.
    const SecretBytes key = keyOf(keyByPassword(dir, QStringLiteral("pw one")));
    const auto before = snapshot(root.path());
    const QByteArray ledgerBefore = readBytes(QDir(dir).filePath(ProgramFolder::kLedgerFile));
    const QByteArray slotsBefore = readBytes(ProgramFolder::keySlotPath(dir));
    const std::optional<KeySlots> keySlots = ProgramFolder::readKeySlots(dir);
    QVERIFY(keySlots);

    QString newCode;
    const QString failure =
        failureOf([&] { newCode = ProgramFolder::newRecoveryCode(dir, *keySlots, typed); });
    if (!replaced) {
        QCOMPARE(failure, QStringLiteral("登录密码不对，恢复码没有更换"));
        QCOMPARE(snapshot(root.path()), before);
        return;
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Normalizing and grouping again gives the same text, so the code is returned in the form in
    // which it is shown to the user.
    QCOMPARE(RecoveryCode::grouped(RecoveryCode::normalized(newCode)), newCode);
    QVERIFY(newCode != oldCode);
    QVERIFY(!keyByRecoveryCode(dir, oldCode));
    QVERIFY(keyOf(keyByRecoveryCode(dir, newCode)) == key);
    QVERIFY(keyOf(keyByPassword(dir, QStringLiteral("pw one"))) == key);
    // The password slot and the ledger stay as they were, so userpwd's verifier still fits.
    QCOMPARE(readBytes(QDir(dir).filePath(ProgramFolder::kLedgerFile)), ledgerBefore);
    // The second line of kvt.key is the password slot. Equal bytes mean it was carried over, not
    // sealed anew.
    QCOMPARE(readBytes(ProgramFolder::keySlotPath(dir)).split('\n').at(1), slotsBefore.split('\n').at(1));
    QCOMPARE(fileMode(ProgramFolder::keySlotPath(dir)), 0600u);
}

// A raw key goes into double quotes as it is, a text key into single quotes as an SQL string. The
// page size follows in both cases.
void ProgramFolderTest::shellKeyLines_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("lines");
    const QByteArray raw = "x'" + QByteArray(64, 'a') + "'";
    QTest::newRow("raw key") << raw << "PRAGMA key = \"" + raw + "\";\nPRAGMA cipher_page_size = 4096;\n";
    QTest::newRow("text key of an older folder")
        << QByteArray("Ab3dE6gH")
        << QByteArray("PRAGMA key = 'Ab3dE6gH';\nPRAGMA cipher_page_size = 4096;\n");
    // Inside an SQL string a single quote is doubled and a double quote stays: it's "q" becomes
    // 'it''s "q"'.
    QTest::newRow("text key with quotes")
        << QByteArray("it's \"q\"")
        << QByteArray("PRAGMA key = 'it''s \"q\"';\nPRAGMA cipher_page_size = 4096;\n");
    // With 63 digits the form is no longer raw, so the key is quoted as text and its two own
    // quotes are doubled.
    QTest::newRow("raw form one digit short is a text key")
        << QByteArray("x'" + QByteArray(63, 'a') + "'")
        << "PRAGMA key = 'x''" + QByteArray(63, 'a') + "''';\nPRAGMA cipher_page_size = 4096;\n";
}

// Compares the exact bytes, order and line ends included, because the lines are meant to be fed to
// the shell unchanged.
void ProgramFolderTest::shellKeyLines()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, lines);
    QCOMPARE(ProgramFolder::shellKeyLines(SecretBytes::copyOf(key)).view(), lines);
}
