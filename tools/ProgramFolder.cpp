#include "ProgramFolder.h"

#include "Dataset.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "LoginPassword.h"
#include "Schema.h"
#include "Settings.h"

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
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Remembers what create() made, so a failure half-way leaves nothing behind.
// Files that were there before are never removed.
class Undo final
{
public:
    void madeFile(const QString& path) { m_files.push_back(path); }

    void makePath(const QString& dir)
    {
        std::vector<QString> missing;
        for (QString p = QDir::cleanPath(QFileInfo(dir).absoluteFilePath()); !existsOrDangles(p);
             p = QFileInfo(p).absolutePath()) {
            missing.push_back(p);
            if (QFileInfo(p).isRoot())
                break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (!QDir().mkdir(*it))
                throw LedgerError(QStringLiteral("cannot create the folder %1").arg(shown(*it)));
            m_dirs.push_back(*it);
        }
        if (!QFileInfo(dir).isDir())
            throw LedgerError(QStringLiteral("%1 exists and is not a folder").arg(shown(dir)));
    }

    void rollback()
    {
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
        throw LedgerError(QStringLiteral("cannot read %1: %2").arg(shown(source), in.errorString()));
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw LedgerError(QStringLiteral("cannot read %1: %2").arg(shown(source), in.errorString()));
    if (!existsOrDangles(target))
        undo.madeFile(target);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit() ||
        !QFile::setPermissions(target, permissions))
        throw LedgerError(QStringLiteral("cannot write %1: %2").arg(shown(target), out.errorString()));
}

QString helpPageAddress(const QString& dir)
{
    const QString page = QFileInfo(Settings::helpPagePath(dir)).absoluteFilePath();
    return QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded);
}

// The folder's ledger opened with the key of its settings file; every failure
// names the file it concerns.
std::unique_ptr<Ledger> openLedger(const QString& dir)
{
    if (!QFileInfo(dir).isDir())
        throw LedgerError(QStringLiteral("%1 is not a folder").arg(shown(dir)));
    const QString path = QDir(dir).filePath(kLedgerFile);
    if (!QFileInfo::exists(path))
        throw LedgerError(QStringLiteral("%1 does not exist").arg(shown(path)));
    const Settings settings = Settings::load(dir);
    try {
        return Ledger::open(path, settings.databaseKey());
    } catch (const LedgerError& e) {
        throw LedgerError(QStringLiteral("%1: %2").arg(shown(path), e.text()));
    }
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
    QString text = lines.mid(0, kShown).join(QStringLiteral("; "));
    if (lines.size() > kShown)
        text += QStringLiteral("; and %1 more").arg(lines.size() - kShown);
    return text;
}

} // namespace

QByteArray newDatabaseKey()
{
    if (sodium_init() < 0)
        throw LedgerError(QStringLiteral("cannot initialise libsodium"));
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray key(8, '\0');
    for (char& c : key)
        c = alphabet[randombytes_uniform(sizeof alphabet - 1)];
    return key;
}

QStringList distFiles()
{
    return {ListFiles::kExpenseItems,    ListFiles::kIncomeItems,
            ListFiles::kMembers,         QStringLiteral("opt/import-rules.ini"),
            QStringLiteral("help.html"), kIconFile};
}

QStringList demoFiles()
{
    return {QStringLiteral("示例账单-支付宝.csv"), QStringLiteral("示例账单-微信支付.csv"),
            QStringLiteral("示例账单-微信支付（解压密码123456）.zip")};
}

CreateReport create(const QString& folder, const QString& password, bool demo, const QString& programBinary,
                    const QString& distDir, const QDate& today)
{
    // Every check that needs nothing written comes first, so a refusal leaves no trace.
    if (folder.isEmpty())
        throw LedgerError(QStringLiteral("no folder given"));
    const QString dir = QDir::cleanPath(folder); // "a/b/" and "a/./b" name the same folder as "a/b"
    if (password.isEmpty())
        throw LedgerError(QStringLiteral("the login password is empty; a ledger needs one"));
    if (!QFileInfo(programBinary).isFile())
        throw LedgerError(
            QStringLiteral("the program %1 is missing; build it first").arg(shown(programBinary)));
    for (const QString& name : distFiles() + (demo ? demoFiles() : QStringList())) {
        if (!QFileInfo(QDir(distDir).filePath(name)).isFile())
            throw LedgerError(
                QStringLiteral("%1 is missing beside the tool").arg(shown(QDir(distDir).filePath(name))));
    }
    if (existsOrDangles(dir) && !QFileInfo(dir).isDir())
        throw LedgerError(QStringLiteral("%1 exists and is not a folder").arg(shown(dir)));
    const QString ledgerPath = QDir(dir).filePath(kLedgerFile);
    if (existsOrDangles(ledgerPath))
        throw LedgerError(QStringLiteral("%1 exists already; refusing to overwrite").arg(shown(ledgerPath)));

    CreateReport report;
    Undo undo;
    try {
        undo.makePath(dir);
        undo.makePath(QDir(dir).filePath(QStringLiteral("opt")));

        Schema::Seed seed;
        seed.loginPassword = password;
        seed.openingDate = today;
        if (demo) {
            seed.openingDate = QDate(today.year() - 1, 1, 1);
            seed.openingAmount = 5000;
            seed.openingRemark = QStringLiteral("演示账本：去年元旦时现金和存款的合计");
        }
        const QByteArray key = newDatabaseKey();
        undo.madeFile(ledgerPath);
        Schema::createLedger(ledgerPath, key, seed);

        const QString settingsPath = Settings::pathIn(dir);
        if (!existsOrDangles(settingsPath))
            undo.madeFile(settingsPath);
        Settings::write(dir, key, helpPageAddress(dir));

        copyFile(programBinary, QDir(dir).filePath(kProgramFile), kExecutable, undo);
        for (const QString& name : distFiles()) {
            const QString target = QDir(dir).filePath(name);
            if (name.startsWith(QLatin1String("opt/")) && existsOrDangles(target)) {
                report.keptLists.append(name);
                continue;
            }
            copyFile(QDir(distDir).filePath(name), target, kPlainFile, undo);
        }

        if (demo) {
            for (const QString& name : demoFiles())
                copyFile(QDir(distDir).filePath(name), QDir(dir).filePath(name), kPlainFile, undo);
            const GeneratorOptions options = demoOptions(dir, today);
            auto ledger = Ledger::open(ledgerPath, key);
            generateEntries(*ledger, options);
            report.demoEntries = options.entries;
        }
    } catch (...) {
        undo.rollback();
        throw;
    }
    return report;
}

GeneratorOptions demoOptions(const QString& dir, const QDate& today)
{
    GeneratorOptions options;
    options.entries = 1500;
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

void resetPassword(const QString& dir, const QString& password)
{
    if (password.isEmpty())
        throw LedgerError(QStringLiteral("the login password is empty; a ledger needs one"));
    auto ledger = openLedger(dir);
    Dataset passwordQuery(*ledger);
    LoginPassword::set(passwordQuery, password);
}

CheckResult checkLedger(const QString& dir)
{
    CheckResult result;
    try {
        auto ledger = openLedger(dir);
        QStringList findings;
        {
            Statement integrity(*ledger, QStringLiteral("PRAGMA integrity_check"));
            while (integrity.step())
                findings.append(integrity.columnText(0));
        }
        if (findings != QStringList{QStringLiteral("ok")}) {
            result.problem =
                QStringLiteral("%1: %2").arg(shown(QDir(dir).filePath(kLedgerFile)), oneLine(findings));
            return result;
        }
        Statement count(*ledger, QStringLiteral("SELECT count(*) FROM shouzhi"));
        count.step();
        result.entries = count.columnInt(0);
        result.ok = true;
    } catch (const LedgerError& e) {
        result.problem = e.text();
        if (!result.problem.contains(kLedgerFile) && !result.problem.contains(Settings::fileName()))
            result.problem =
                QStringLiteral("%1: %2").arg(shown(QDir(dir).filePath(kLedgerFile)), result.problem);
    }
    return result;
}

} // namespace ProgramFolder
