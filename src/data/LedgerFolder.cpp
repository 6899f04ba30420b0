/*
 * Sets up a new ledger folder from a Plan: the database, its key, the settings, and optionally the
 * program, beside the shared files. checkPlan() runs first and writes nothing; after that create()
 * records in an Undo what it makes, and any exception removes it again before going on to the
 * caller. The key takes one of two paths: in the sealed layout it goes into a key-slot file that
 * the password or a recovery code opens, otherwise into the settings. The ledger must exist before
 * the login verifier is stored, and the caller's fill step runs last, on a complete folder.
 */
#include "LedgerFolder.h"

#include "Dataset.h"
#include "KeySlots.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "LoginPassword.h"
#include "RecoveryCode.h"
#include "SecretBytes.h"
#include "Settings.h"

#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <sodium.h>
#include <vector>

namespace LedgerFolder {
namespace {

// Read and write for the owner, read for everyone else (0644); kExecutable adds the right to run,
// giving 0755.
constexpr QFileDevice::Permissions kPlainFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions kExecutable =
    kPlainFile | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool existsOrDangles(const QString& path)
{
    // exists() is false for a link whose target is missing, yet the name is taken; isSymLink()
    // covers that case.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Remembers what create() made, so a failure half-way leaves nothing behind.
// Files that were there before are never removed.
class Undo final
{
public:
    // Call it before the file is written, so that a half-written one is removed too, and only for
    // a path that was free until then, because rollback() deletes whatever is recorded.
    void madeFile(const QString& path) { m_files.push_back(path); }

    void makePath(const QString& dir, QFileDevice::Permissions permissions)
    {
        // Climbs from dir to the nearest existing folder, then creates downwards. With only /a
        // present, /a/b/c collects c and b and makes b, then c. Each level is made singly, not
        // with mkpath, so that exactly the new ones are recorded.
        std::vector<QString> missing;
        for (QString p = QDir::cleanPath(QFileInfo(dir).absoluteFilePath()); !existsOrDangles(p);
             p = QFileInfo(p).absolutePath()) {
            missing.push_back(p);
            // The parent of the root is the root itself, so without this the climb would not end.
            if (QFileInfo(p).isRoot())
                break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            // Empty permissions mean the system's default rights for new folders.
            const bool made = permissions ? QDir().mkdir(*it, permissions) : QDir().mkdir(*it);
            if (!made)
                throw LedgerError(QStringLiteral("无法新建文件夹“%1”").arg(shown(*it)));
            m_dirs.push_back(*it);
        }
        // The climb also stops at an existing file or dangling link, so what was found still has
        // to prove to be a folder.
        if (!QFileInfo(dir).isDir())
            throw LedgerError(QStringLiteral("“%1”已经存在，但不是文件夹").arg(shown(dir)));
    }

    void rollback()
    {
        // Files go before folders, and folders in reverse order of making, because rmdir removes
        // only empty ones. A folder that has meanwhile received something else therefore stays.
        for (auto it = m_files.rbegin(); it != m_files.rend(); ++it)
            QFile::remove(*it);
        for (auto it = m_dirs.rbegin(); it != m_dirs.rend(); ++it)
            QDir().rmdir(*it);
    }

private:
    std::vector<QString> m_files;
    std::vector<QString> m_dirs;
};

// Replaces target whole or not at all, then gives it the wanted rights.
void copyFile(const QString& source, const QString& target, QFileDevice::Permissions permissions, Undo& undo)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw LedgerError(QStringLiteral("无法读取“%1”：%2").arg(shown(source), in.errorString()));
    const QByteArray bytes = in.readAll();
    // readAll() returns what it got even after an error, so a truncated read shows only here.
    if (in.error() != QFileDevice::NoError)
        throw LedgerError(QStringLiteral("无法读取“%1”：%2").arg(shown(source), in.errorString()));
    // Asked before writing, while it can still be told whether the target is new; an existing file
    // is replaced but not recorded.
    if (!existsOrDangles(target))
        undo.madeFile(target);
    // QSaveFile writes to a temporary file and puts it in place at commit(), so the rights can be
    // set on the target only after that.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit() ||
        !QFile::setPermissions(target, permissions))
        throw LedgerError(QStringLiteral("无法写入“%1”：%2").arg(shown(target), out.errorString()));
}

QString helpPageAddress(const QString& dir)
{
    // A file URL needs an absolute path, and full encoding turns blanks and non-ASCII characters
    // into percent signs with digits: a blank becomes %20.
    const QString page = QFileInfo(Settings::helpPagePath(dir)).absoluteFilePath();
    return QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded);
}

// Every check that needs nothing written, so a refusal leaves no trace.
void checkPlan(const Plan& plan, const QString& dir)
{
    if (plan.dir.isEmpty())
        throw LedgerError(QStringLiteral("没有给出文件夹"));
    if (plan.password.isEmpty())
        throw LedgerError(QStringLiteral("登录密码是空的；账簿必须有登录密码"));
    if (!plan.programBinary.isEmpty() && !QFileInfo(plan.programBinary).isFile())
        throw LedgerError(QStringLiteral("程序文件“%1”不存在").arg(shown(plan.programBinary)));
    // Walks the same names that create() copies later, so a missing one shows up before the folder
    // is made.
    for (const QString& name : sharedFiles() + plan.extraFiles) {
        const QString path = QDir(plan.sharedDir).filePath(name);
        if (!QFileInfo(path).isFile())
            throw LedgerError(QStringLiteral("缺少程序的共用文件“%1”").arg(shown(path)));
    }
    if (existsOrDangles(dir) && !QFileInfo(dir).isDir())
        throw LedgerError(QStringLiteral("“%1”已经存在，但不是文件夹").arg(shown(dir)));
    const QString ledgerPath = QDir(dir).filePath(kLedgerFile);
    // A key-slot file without its ledger is still someone's; the program would read it first, too.
    for (const QString& path : {ledgerPath, KeySlots::pathFor(ledgerPath)}) {
        if (existsOrDangles(path))
            throw LedgerError(QStringLiteral("“%1”已经存在，不会覆盖它").arg(shown(path)));
    }
}

} // namespace

QStringList sharedFiles()
{
    // These paths are relative both to the shared folder and to the new one. The prefix opt/ has a
    // meaning in create(): such a file is kept if it already exists, while the others are
    // replaced.
    return {ListFiles::kExpenseItems,    ListFiles::kIncomeItems,
            ListFiles::kMembers,         QStringLiteral("opt/import-rules.ini"),
            QStringLiteral("help.html"), kIconFile};
}

QString installedSharedDir(const QString& binDir)
{
    // A program in /usr/bin gives /usr/share/zhangbu. When that is no folder the result is a null
    // string.
    const QString dir = QDir::cleanPath(QDir(binDir).filePath(QStringLiteral("../share/zhangbu")));
    return QFileInfo(dir).isDir() ? dir : QString();
}

QByteArray newSettingsKey()
{
    // sodium_init() returns 1 when the library was initialised earlier, so only a negative value
    // is a failure.
    if (sodium_init() < 0)
        throw LedgerError(QStringLiteral("无法初始化 libsodium"));
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray key(8, '\0');
    // The subtraction leaves out the string's closing zero byte: 62 characters, indexes 0 to 61.
    // randombytes_uniform picks each with equal chance, which a plain remainder would not.
    for (char& c : key)
        c = alphabet[randombytes_uniform(sizeof alphabet - 1)];
    return key;
}

Report create(const Plan& plan)
{
    const QString dir = QDir::cleanPath(plan.dir); // "a/b/" and "a/./b" name the same folder as "a/b"
    checkPlan(plan, dir);
    const QString ledgerPath = QDir(dir).filePath(kLedgerFile);
    const QString slotPath = KeySlots::pathFor(ledgerPath);

    Report report;
    Undo undo;
    try {
        undo.makePath(dir, plan.newDirPermissions);
        // copyFile() makes no folders, so opt has to be there before the lists are copied.
        undo.makePath(QDir(dir).filePath(QStringLiteral("opt")), plan.newDirPermissions);

        Schema::Seed seed;
        seed.loginPassword = plan.password;
        seed.openingDate = plan.openingDate;
        seed.openingAmount = plan.openingAmount;
        seed.openingRemark = plan.openingRemark;
        const bool sealed = plan.layout == KeyLayout::Sealed;
        const SecretBytes key = sealed ? KeySlots::newDatabaseKey() : SecretBytes::copyOf(newSettingsKey());
        // Recorded before the call, so a ledger left half made by a failure is removed as well.
        // checkPlan() has made sure that no earlier file is at this path.
        undo.madeFile(ledgerPath);
        Schema::createLedger(ledgerPath, key.view(), seed);

        if (sealed) {
            report.recoveryCode = RecoveryCode::generate();
            const KeySlots keySlots = KeySlots::seal(key, plan.password, report.recoveryCode);
            // Unsealing proves the file before it is written and gives the login's verifier.
            const std::optional<KeySlots::Opened> opened = keySlots.openWithPassword(plan.password);
            // Fails both when the password opens no slot and when the slot yields a different key,
            // before the slot file is written.
            if (!opened || !(opened->key == key))
                throw LedgerError(QStringLiteral("新的密钥文件用登录密码打不开"));
            undo.madeFile(slotPath);
            keySlots.write(slotPath);
            // Closes at the end of this block, after passwordQuery, which uses it; the fill step
            // below opens a connection of its own.
            auto ledger = Ledger::open(ledgerPath, key.view());
            Dataset passwordQuery(*ledger);
            LoginPassword::setStored(passwordQuery, opened->verifier);
        }

        const QString settingsPath = Settings::pathIn(dir);
        if (!existsOrDangles(settingsPath))
            undo.madeFile(settingsPath);
        // In the sealed layout the settings get no key, as it is held by the slot file.
        Settings::write(dir, sealed ? QByteArray() : key.view(), helpPageAddress(dir));

        if (!plan.programBinary.isEmpty())
            copyFile(plan.programBinary, QDir(dir).filePath(kProgramFile), kExecutable, undo);
        for (const QString& name : sharedFiles() + plan.extraFiles) {
            const QString target = QDir(dir).filePath(name);
            // Lists already in the folder may hold the user's own entries, so they stay and are
            // named in the report instead of being replaced.
            if (name.startsWith(QLatin1String("opt/")) && existsOrDangles(target)) {
                report.keptLists.append(name);
                continue;
            }
            copyFile(QDir(plan.sharedDir).filePath(name), target, kPlainFile, undo);
        }

        // An exception from fill undoes the whole folder. Unwinding closes this connection before
        // the handler below removes the ledger file.
        if (plan.fill) {
            auto ledger = Ledger::open(ledgerPath, key.view());
            plan.fill(*ledger);
        }
    } catch (...) {
        undo.rollback();
        // The report never reaches the caller on this path, so the recovery code is cleared from
        // memory before the original exception goes on.
        SecretBytes::wipe(report.recoveryCode);
        throw;
    }
    return report;
}

} // namespace LedgerFolder
