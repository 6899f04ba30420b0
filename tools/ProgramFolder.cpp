/*
 * Carries out the ledger tool's commands on one folder: making it, finding its database key,
 * changing its password or recovery code, and checking, backing up and restoring its ledger. The
 * key comes by one of two ways: when readKeySlots returns slots, unseal opens them with what was
 * typed; otherwise the key is read from the settings file. For a sealed folder a caller reads the
 * slots first, unseals the key from them and passes both on to the password reset. Changes to a
 * password or recovery code open the ledger with the key before anything is written. No state is
 * kept between calls, so each one reads the folder as it then is.
 */
#include "ProgramFolder.h"

#include "Dataset.h"
#include "Ledger.h"
#include "LedgerBackups.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "LoginPassword.h"
#include "RecoveryCode.h"
#include "Schema.h"
#include "Settings.h"

#include <algorithm>
#include <memory>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <sodium.h>
#include <vector>

namespace ProgramFolder {
namespace {

// The page size Ledger::prepareConnection gives every connection; a shell must set it too.
constexpr int kCipherPageSize = 4096;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// exists() follows a symbolic link and is false when its target is gone, so the link itself is
// asked about too. Without that, a folder with a dangling key-slot link could pass for one whose
// key lies in the settings file.
bool existsOrDangles(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The folder's ledger must be there before any key is looked for.
void requireLedger(const QString& dir)
{
    if (!QFileInfo(dir).isDir())
        throw LedgerError(QStringLiteral("%1 is not a folder").arg(shown(dir)));
    const QString path = QDir(dir).filePath(kLedgerFile);
    if (!QFileInfo::exists(path))
        throw LedgerError(QStringLiteral("%1 does not exist").arg(shown(path)));
}

// The folder's ledger opened with this key; every failure names the file it concerns.
std::unique_ptr<Ledger> openLedger(const QString& dir, const SecretBytes& key)
{
    // Stays outside the try block: its messages already carry the path, which the handler below
    // would put in front a second time.
    requireLedger(dir);
    const QString path = QDir(dir).filePath(kLedgerFile);
    try {
        return Ledger::open(path, key.view());
    } catch (const LedgerError& e) {
        throw LedgerError(QStringLiteral("%1: %2").arg(shown(path), e.text()));
    }
}

// Both callers come here only after readKeySlots returned nothing, which it does only when the
// settings file holds a key that is not empty.
SecretBytes settingsKey(const QString& dir)
{
    return SecretBytes::copyOf(Settings::load(dir).databaseKey());
}

// SQLCipher takes x'<64 hex digits>' as the key itself instead of a passphrase.
bool isRawKeyForm(const SecretBytes& key)
{
    // The letter x and a quote, 64 digits, a closing quote: 67 characters. A key of any other
    // length is treated as ordinary text.
    constexpr qsizetype kRawSize = 2 + 64 + 1;
    if (key.size() != kRawSize)
        return false;
    const char* text = key.constChars();
    if ((text[0] != 'x' && text[0] != 'X') || text[1] != '\'' || text[kRawSize - 1] != '\'')
        return false;
    // Covers indexes 2 to 65; the closing quote at 66 was tested above.
    return std::all_of(text + 2, text + kRawSize - 1, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// The engine's findings may run to many lines; the user gets the first few on one.
QString oneLine(const QStringList& findings)
{
    constexpr int kShown = 3;
    QStringList lines;
    for (const QString& finding : findings) {
        for (const QString& line : finding.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty())
                lines.append(trimmed);
        }
    }
    // The limit counts lines, not findings, since one finding may hold several. Five lines a to e
    // give "a; b; c; and 2 more"; three give no tail.
    QString text = lines.mid(0, kShown).join(QStringLiteral("; "));
    if (lines.size() > kShown)
        text += QStringLiteral("; and %1 more").arg(lines.size() - kShown);
    return text;
}

} // namespace

QStringList distFiles()
{
    return LedgerFolder::sharedFiles();
}

QString distDirFor(const QString& toolDir)
{
    const QString beside = QDir(toolDir).filePath(QStringLiteral("dist"));
    if (QFileInfo(beside).isDir())
        return beside;
    const QString installed = LedgerFolder::installedSharedDir(toolDir);
    // With neither folder there, the path beside the tool is returned although nothing is at it,
    // so the result is never empty.
    return installed.isEmpty() ? beside : installed;
}

QStringList demoFiles()
{
    return {QStringLiteral("示例账单-支付宝.csv"), QStringLiteral("示例账单-微信支付.csv"),
            QStringLiteral("示例账单-微信支付（解压密码123456）.zip")};
}

CreateReport create(const QString& folder, const QString& password, bool demo, const QString& programBinary,
                    const QString& distDir, const QDate& today, KeyLayout layout)
{
    if (programBinary.isEmpty())
        throw LedgerError(QStringLiteral("no program given to copy into the folder"));
    LedgerFolder::Plan plan;
    plan.dir = folder;
    plan.password = password;
    plan.sharedDir = distDir;
    plan.programBinary = programBinary;
    plan.layout = layout;
    plan.openingDate = today;
    CreateReport report;
    if (demo) {
        plan.extraFiles = demoFiles();
        plan.openingDate = QDate(today.year() - 1, 1, 1);
        plan.openingAmount = 5000;
        plan.openingRemark = QStringLiteral("演示账本：去年元旦时现金和存款的合计");
        const QString dir = QDir::cleanPath(folder);
        // report is captured by reference, so the function must run before create returns;
        // LedgerFolder::create is called below while report is still alive. The options are read
        // from the folder's own pick lists, which have to be in place by then.
        plan.fill = [dir, today, &report](Ledger& ledger) {
            const GeneratorOptions options = demoOptions(dir, today);
            generateEntries(ledger, options);
            report.demoEntries = options.entries;
        };
    }
    LedgerFolder::Report made = LedgerFolder::create(plan);
    report.keptLists = made.keptLists;
    report.recoveryCode = std::move(made.recoveryCode);
    return report;
}

GeneratorOptions demoOptions(const QString& dir, const QDate& today)
{
    GeneratorOptions options;
    // Roughly two entries a day over two years. With the share below, about 1440 are expenses and
    // 60 are income, or two to three incomes a month.
    options.entries = 1500;
    // For 2025-03-10 the range starts on 2023-03-11, so it spans two full years without counting
    // the same calendar day three times.
    options.from = today.addYears(-2).addDays(1);
    options.to = today;
    options.seed = 20240101;
    // A household pays many small bills and earns a few large sums a month.
    options.expenseShare = 0.96;
    options.expenseItems = ListFiles::readEntries(ListFiles::listPath(dir, ListFiles::kExpenseItems));
    options.incomeItems = ListFiles::readEntries(ListFiles::listPath(dir, ListFiles::kIncomeItems));
    options.members = ListFiles::readEntries(ListFiles::listPath(dir, ListFiles::kMembers));
    return options;
}

QString keySlotPath(const QString& dir)
{
    return KeySlots::pathFor(QDir(dir).filePath(kLedgerFile));
}

// The slot file wins when the settings file holds a key as well, because the settings are looked
// at only when nothing lies at the slot path.
std::optional<KeySlots> readKeySlots(const QString& dir)
{
    requireLedger(dir);
    const QString slotPath = keySlotPath(dir);
    // Anything at that path is read, so a folder or a pipe there is refused by name.
    if (existsOrDangles(slotPath))
        return KeySlots::read(slotPath);
    if (Settings::load(dir).databaseKey().isEmpty())
        return KeySlots::read(slotPath); // tells the key-slot file missing
    return std::nullopt;
}

// A failed password try is no error yet, as the text may be the recovery code; only when both fail
// does this throw. The key is moved out of the result, not copied.
SecretBytes unseal(const KeySlots& keySlots, const QString& passwordOrCode)
{
    if (std::optional<KeySlots::Opened> opened = keySlots.openWithPassword(passwordOrCode))
        return std::move(opened->key);
    if (std::optional<SecretBytes> key = keySlots.openWithRecoveryCode(passwordOrCode))
        return std::move(*key);
    throw LedgerError(QStringLiteral("输入的既不是登录密码，也不是恢复码。没有其中之一，谁也打不开账簿“%1”，"
                                     "这是有意的设计；文件没有任何改动")
                          .arg(kLedgerFile));
}

SecretBytes databaseKey(const QString& dir, const QString& passwordOrCode)
{
    if (const std::optional<KeySlots> keySlots = readKeySlots(dir))
        return unseal(*keySlots, passwordOrCode);
    return settingsKey(dir);
}

void resetPassword(const QString& dir, const QString& password)
{
    if (password.isEmpty())
        throw LedgerError(QStringLiteral("the login password is empty; a ledger needs one"));
    // In a sealed folder the password also seals the key. Storing a new hash in the ledger alone
    // would leave the slot file under the old password.
    if (readKeySlots(dir))
        throw LedgerError(QStringLiteral("账簿的密钥封存在“%1”中，重设登录密码需要恢复码或当前登录密码")
                              .arg(QFileInfo(keySlotPath(dir)).fileName()));
    auto ledger = openLedger(dir, settingsKey(dir));
    // Works on the open ledger, so ledger is declared first and thus destroyed last.
    Dataset passwordQuery(*ledger);
    LoginPassword::set(passwordQuery, password);
}

void resetPassword(const QString& dir, const KeySlots& keySlots, const SecretBytes& key,
                   const QString& password)
{
    if (password.isEmpty())
        throw LedgerError(QStringLiteral("the login password is empty; a ledger needs one"));
    // A key that does not open this ledger throws here, while the slot file is still untouched.
    auto ledger = openLedger(dir, key);
    QString verifier;
    // The verifier belongs to this very seal, so the slots written and the verifier stored must
    // come from the same call.
    const KeySlots next = keySlots.withPassword(key, password, &verifier);
    // kvt.key first: a login with the new password mends the verifier of the old seal.
    next.write(keySlotPath(dir));
    Dataset passwordQuery(*ledger);
    LoginPassword::setStored(passwordQuery, verifier);
}

QString newRecoveryCode(const QString& dir, const KeySlots& keySlots, const QString& password)
{
    const std::optional<KeySlots::Opened> opened = keySlots.openWithPassword(password);
    if (!opened)
        throw LedgerError(QStringLiteral("登录密码不对，恢复码没有更换"));
    // The ledger is closed again at once; only whether it opens matters. A new code is thus never
    // sealed around a key that fails on this ledger.
    openLedger(dir, opened->key); // the key is this ledger's
    QString code = RecoveryCode::generate();
    try {
        keySlots.withRecoveryCode(opened->key, code).write(keySlotPath(dir));
    } catch (...) {
        // The caller never sees a code whose slot could not be written.
        SecretBytes::wipe(code);
        throw;
    }
    return code;
}

SecretBytes shellKeyLines(const SecretBytes& key)
{
    // Room for every line at once, so no growing leaves a copy of the key behind.
    QByteArray text;
    // In the worst case each character is a quote and gets doubled, hence twice the size. The
    // fixed text of both statements takes about 50 bytes, well within the 128.
    text.reserve(2 * key.size() + 128);
    // The raw form contains single quotes itself, so it goes between double quotes unchanged.
    if (isRawKeyForm(key)) {
        text += "PRAGMA key = \"";
        text.append(key.constChars(), key.size());
        text += "\";\n";
    } else {
        text += "PRAGMA key = '";
        // A quote inside an SQL text literal is written twice: the key ab'c becomes 'ab''c'. Left
        // single, it would end the literal early.
        for (qsizetype i = 0; i < key.size(); ++i) {
            const char c = key.constChars()[i];
            text += c;
            if (c == '\'')
                text += c;
        }
        text += "';\n";
    }
    text += "PRAGMA cipher_page_size = " + QByteArray::number(kCipherPageSize) + ";\n";
    SecretBytes lines = SecretBytes::copyOf(text);
    SecretBytes::wipe(text);
    return lines;
}

// A LedgerError ends up in problem instead of reaching the caller. ok is set last, so a failure at
// any step leaves it false.
CheckResult checkLedger(const QString& dir, const QString& passwordOrCode)
{
    CheckResult result;
    try {
        auto ledger = openLedger(dir, databaseKey(dir, passwordOrCode));
        QStringList findings;
        {
            Statement integrity(*ledger, QStringLiteral("PRAGMA integrity_check"));
            while (integrity.step())
                findings.append(integrity.columnText(0));
        }
        // A sound database gives exactly one row, "ok"; any other result, even no rows, counts as
        // a problem.
        if (findings != QStringList{QStringLiteral("ok")}) {
            result.problem =
                QStringLiteral("%1: %2").arg(shown(QDir(dir).filePath(kLedgerFile)), oneLine(findings));
            return result;
        }
        Statement count(*ledger, QStringLiteral("SELECT count(*) FROM shouzhi"));
        count.step();
        result.entries = count.columnInt(0);
        // A ledger of an earlier version, opened without its migration, has no bin yet.
        Statement hasBin(
            *ledger, QStringLiteral(
                         "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'huishouzhan'"));
        // Counting in a table that is not there would fail the whole check; without it, binned
        // stays 0.
        if (hasBin.step() && hasBin.columnInt(0) > 0) {
            Statement binned(*ledger, QStringLiteral("SELECT count(*) FROM huishouzhan"));
            binned.step();
            result.binned = binned.columnInt(0);
        }
        result.ok = true;
    } catch (const LedgerError& e) {
        result.problem = e.text();
        // Messages that already name the ledger, settings or key-slot file stay as they are;
        // others get the ledger's path in front, so the user can tell what failed.
        if (!result.problem.contains(kLedgerFile) && !result.problem.contains(Settings::fileName()) &&
            !result.problem.contains(QFileInfo(keySlotPath(dir)).fileName()))
            result.problem =
                QStringLiteral("%1: %2").arg(shown(QDir(dir).filePath(kLedgerFile)), result.problem);
    }
    return result;
}

QString backup(const QString& dir, const SecretBytes& key)
{
    const QString ledger = QDir(dir).filePath(kLedgerFile);
    const Settings settings = Settings::load(dir);
    return LedgerBackups::write(ledger, key.view(), LedgerBackups::folderFor(ledger),
                                {settings.backupDaily(), settings.backupWeekly(), settings.backupMonthly()});
}

QString restore(const QString& dir, const SecretBytes& key, const QString& file)
{
    const QString ledger = QDir(dir).filePath(kLedgerFile);
    const QString backupDir = LedgerBackups::folderFor(ledger);
    // A bare name is first looked for in the current directory, then in the backup folder. A name
    // with a slash is taken only as a path, so a missing old/copy is reported as such and not
    // sought among the backups.
    const QString copy =
        QFileInfo::exists(file) || file.contains(QLatin1Char('/')) ? file : QDir(backupDir).filePath(file);
    if (!QFileInfo(copy).isFile())
        throw LedgerError(QStringLiteral("找不到备份“%1”").arg(shown(copy)), LedgerError::Kind::File);
    // The ledger must open with the key before anything is replaced.
    openLedger(dir, key);
    return LedgerBackups::restore(ledger, key.view(), copy, backupDir);
}

} // namespace ProgramFolder
