/*
 * Runs one maintenance command on a ledger's program folder per start. main has parse turn the
 * arguments into a Request and hands that to the function for the command, which does the asking
 * and printing while ProgramFolder works on the files. Exceptions from below end in main, where
 * fail turns them into one stderr line and an exit status; refusals decided here return through
 * fail directly. What the user types is held no longer than it takes to get a key or a result from
 * it, and is then wiped.
 */
#include "LedgerError.h"
#include "PasswordPrompt.h"
#include "ProgramFolder.h"
#include "SecretBytes.h"
#include "Settings.h"

#include <cstdio>
#include <optional>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <utility>

namespace {

// Exit statuses beside 0 for success. A script can tell a command that ran and failed (1) from
// arguments that never made a request (2); only main's handling of parse's complaint uses the
// latter.
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

// Printed as it stands with fputs, so a percent sign needs no escaping. The command names and
// options here have to be kept in step with parse and with the dispatch in main.
const char kUsage[] =
    "Usage: zhangbu-ledger COMMAND DIR\n"
    "\n"
    "Commands:\n"
    "  create DIR [--demo] [--key-in-settings]\n"
    "                        make DIR a program folder: a copy of zhangbu, a new ledger\n"
    "                        kvt.dll with a fresh random key, kvt.key holding that key\n"
    "                        sealed under the login password and under a new recovery\n"
    "                        code (printed once: write it down), zhangbu.ini without\n"
    "                        the key, the pick lists in opt/, help.html and the icon.\n"
    "                        DIR is made when missing and must hold neither kvt.dll nor\n"
    "                        kvt.key. --demo adds an opening balance and about two years\n"
    "                        of sample entries. --key-in-settings makes the older layout\n"
    "                        instead (the key in zhangbu.ini, no kvt.key, no recovery\n"
    "                        code), for tests and for reproducing older folders.\n"
    "  reset-password DIR    set a new login password for the ledger in DIR; asks the\n"
    "                        recovery code or the current password first (an older\n"
    "                        folder without kvt.key asks only the new password)\n"
    "  new-recovery-code DIR replace the recovery code; asks the login password and\n"
    "                        prints the new code once (the old one stops working)\n"
    "  key DIR               print what a SQLCipher shell needs to open DIR/kvt.dll:\n"
    "                        the PRAGMA key and cipher settings, one per line; asks the\n"
    "                        login password or the recovery code\n"
    "  check DIR             check the ledger in DIR; prints \"ok\", the number of entries\n"
    "                        and of those in the recycle bin, or the problem found; asks\n"
    "                        the login password or\n"
    "                        the recovery code\n"
    "  backup DIR            write an encrypted copy of DIR/kvt.dll to DIR/backup/\n"
    "                        kvt-YYYYMMDD-HHMMSS.bak (checked before it is kept; older\n"
    "                        copies thinned out); asks the login password or the\n"
    "                        recovery code\n"
    "  restore DIR FILE      put the copy FILE (a path, or a name in DIR/backup) in place\n"
    "                        of DIR/kvt.dll after saving the current ledger as a copy;\n"
    "                        a damaged copy or one of a newer program is refused; asks\n"
    "                        the login password or the recovery code\n"
    "  --help                show this text\n"
    "\n"
    "Passwords and recovery codes are asked on a terminal (they are not shown; a new\n"
    "password twice), or read one line each from standard input, in the order asked.\n"
    "They are never taken from the command line. A folder without kvt.key, whose\n"
    "zhangbu.ini holds the key, asks for none but the new password of reset-password.\n"
    "Close the program before changing its folder.\n";

// Writes UTF-8 whatever the locale, and adds the line end itself, so callers pass text without
// one.
void say(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

// Every failure is one line on stderr, whatever text the engine gave.
int fail(QString text, int code = kFailed)
{
    // The text was taken by value, so this edits a private copy. "a\nb" comes out as "a; b".
    // Returning the code lets a caller write "return fail(...)" and end the command in one
    // statement.
    text.replace(QLatin1Char('\n'), QStringLiteral("; "));
    std::fputs(QStringLiteral("zhangbu-ledger: %1\n").arg(text).toUtf8().constData(), stderr);
    return code;
}

// The recovery code, once, with what it is for.
void showRecoveryCode(QString& code)
{
    // The code arrives by reference because the caller's own string is to be wiped below; a
    // by-value parameter would leave the caller still holding it.
    say(QStringLiteral("恢复码：%1").arg(code));
    say(QStringLiteral("恢复码只显示这一次。请把它抄在纸上，和电脑分开保管：忘记登录密码时，"
                       "只能用它重设密码（zhangbu-ledger reset-password）；"
                       "没有登录密码也没有恢复码，谁也打不开这个账簿。"));
    // Pushes the code out of stdio's buffer now, since it is not shown again and the string is
    // about to go.
    std::fflush(stdout);
    SecretBytes::wipe(code);
}

// Filled by parse and only meaningful when parse returned no complaint. Then command is one of the
// known names, dir is not empty, file is set for restore alone, and the two flags can be true only
// for create.
struct Request
{
    QString command;
    QString dir;
    QString file; // restore's copy
    bool demo = false;
    bool keyInSettings = false;
};

// Returns an empty text when the arguments make a request, else the complaint.
QString parse(const QStringList& args, Request& request)
{
    // Options are picked out wherever they stand, so "create DIR --demo" and "--demo create DIR"
    // give the same request. What is left keeps its order: command, folder, and for restore the
    // copy.
    QStringList positional;
    bool optionsEnded = false;
    for (const QString& arg : args) {
        // The first "--" is dropped and everything after it is positional, which lets a folder
        // name begin with a dash: "check -- -old" gives the folder "-old".
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && arg == QLatin1String("--demo")) {
            request.demo = true;
        } else if (!optionsEnded && arg == QLatin1String("--key-in-settings")) {
            // Only noted here, because the command may come later on the line; whether the option
            // fits it is checked once the command is known.
            request.keyInSettings = true;
        } else if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            // A lone "-" has size 1, so it does not count as an option and falls through to the
            // positional arguments.
            return QStringLiteral("unknown option '%1'; see zhangbu-ledger --help").arg(arg);
        } else {
            positional.append(arg);
        }
    }
    if (positional.isEmpty())
        return QStringLiteral("no command given; see zhangbu-ledger --help");
    request.command = positional.takeFirst();
    // Each name here needs its branch in main. A name added only to this list would pass parse and
    // end up running check, the last case there.
    const QStringList commands{
        QStringLiteral("create"), QStringLiteral("reset-password"), QStringLiteral("new-recovery-code"),
        QStringLiteral("key"),    QStringLiteral("check"),          QStringLiteral("backup"),
        QStringLiteral("restore")};
    if (!commands.contains(request.command))
        return QStringLiteral("unknown command '%1'; see zhangbu-ledger --help").arg(request.command);
    if (request.demo && request.command != QLatin1String("create"))
        return QStringLiteral("--demo belongs to create only");
    if (request.keyInSettings && request.command != QLatin1String("create"))
        return QStringLiteral("--key-in-settings belongs to create only");
    // Both %1 places are filled by the single arg call, as arg replaces every occurrence of the
    // lowest-numbered marker.
    if (positional.isEmpty())
        return QStringLiteral("%1 needs a folder: zhangbu-ledger %1 DIR").arg(request.command);
    if (request.command == QLatin1String("restore")) {
        if (positional.size() < 2)
            return QStringLiteral("restore needs a copy: zhangbu-ledger restore DIR FILE");
        // Taking the copy off the end leaves only the folder, so the count check below serves all
        // commands. "restore a b c" takes "c" as the copy, leaves "a" and "b", and is refused with
        // "too many arguments: 'b'".
        request.file = positional.takeLast();
        if (request.file.isEmpty())
            return QStringLiteral("the copy's file name is empty");
    }
    if (positional.size() > 1)
        return QStringLiteral("too many arguments: '%1'").arg(positional.mid(1).join(QLatin1Char(' ')));
    request.dir = positional.first();
    // An empty argument, as from an unset shell variable in quotes, still counts as an argument
    // and gets past the isEmpty test on the list. Left alone it would make QDir mean the current
    // directory.
    if (request.dir.isEmpty())
        return QStringLiteral("the folder name is empty");
    return {};
}

int create(const Request& request)
{
    // The program to copy is looked for beside this tool, not in the directory the user happens to
    // be in.
    const QString toolDir = QCoreApplication::applicationDirPath();
    const QString program = QDir(toolDir).filePath(ProgramFolder::kProgramFile);
    const QString dist = ProgramFolder::distDirFor(toolDir);
    // Refuse before asking for a password that could not be used anyway.
    const QString ledger = QDir(request.dir).filePath(ProgramFolder::kLedgerFile);
    for (const QString& taken : {ledger, ProgramFolder::keySlotPath(request.dir)}) {
        // exists follows links and is false for one whose target is missing, so a dangling link
        // needs the isSymLink test to count as taken.
        if (QFileInfo::exists(taken) || QFileInfo(taken).isSymLink())
            return fail(QStringLiteral("%1 exists already; refusing to overwrite")
                            .arg(QDir::toNativeSeparators(taken)));
    }
    if (!QFileInfo(program).isFile())
        return fail(QStringLiteral("the program %1 is missing; build it first")
                        .arg(QDir::toNativeSeparators(program)));
    QString password = PasswordPrompt::readNewPassword();
    const ProgramFolder::KeyLayout layout =
        request.keyInSettings ? ProgramFolder::KeyLayout::InSettings : ProgramFolder::KeyLayout::Sealed;
    ProgramFolder::CreateReport report;
    // The password is a plain QString here, so it is wiped by hand on both ways out: in the
    // catch-all before the exception goes on to main, and below after success.
    try {
        report = ProgramFolder::create(request.dir, password, request.demo, program, dist,
                                       QDate::currentDate(), layout);
    } catch (...) {
        SecretBytes::wipe(password);
        throw;
    }
    SecretBytes::wipe(password);
    const QString shownDir = QDir::toNativeSeparators(request.dir);
    // The kept names are relative to the new folder and are joined to it only for display.
    for (const QString& kept : report.keptLists)
        say(QStringLiteral("kept the existing list %1")
                .arg(QDir::toNativeSeparators(QDir(request.dir).filePath(kept))));
    if (report.demoEntries > 0)
        say(QStringLiteral("created the program folder %1 with a demo ledger of %2 entries")
                .arg(shownDir)
                .arg(report.demoEntries));
    else
        say(QStringLiteral("created the program folder %1 with a new ledger").arg(shownDir));
    // Tested by content rather than by layout: with the key kept in the settings there is no code,
    // and nothing is shown.
    if (!report.recoveryCode.isEmpty())
        showRecoveryCode(report.recoveryCode);
    say(QStringLiteral("start it from that folder: cd %1 && ./zhangbu").arg(shownDir));
    return 0;
}

// Wipes a typed secret when it goes, whichever way the command ends.
class TypedSecret final
{
public:
    // Taken by value and moved on, so a temporary from PasswordPrompt hands over its text instead
    // of leaving a second holder behind.
    explicit TypedSecret(QString text) : m_text(std::move(text)) {}
    ~TypedSecret() { SecretBytes::wipe(m_text); }
    // A copy would be one more holder of the secret with a lifetime of its own, so copying is
    // ruled out; declaring these also leaves the class without a move.
    TypedSecret(const TypedSecret&) = delete;
    TypedSecret& operator=(const TypedSecret&) = delete;
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

QString passwordOrCodePrompt()
{
    return QStringLiteral("登录密码或恢复码：");
}

// Shared by askedPasswordOrCode and resetPassword: their prompts differ, but either secret will do
// in both.
QString nothingTyped()
{
    return QStringLiteral("没有输入登录密码或恢复码");
}

int resetPassword(const Request& request)
{
    const QString ledger = QDir(request.dir).filePath(ProgramFolder::kLedgerFile);
    if (!QFileInfo::exists(ledger))
        return fail(QStringLiteral("%1 does not exist").arg(QDir::toNativeSeparators(ledger)));
    // Read before anything is asked: a damaged key-slot file is told at once.
    const std::optional<KeySlots> keySlots = ProgramFolder::readKeySlots(request.dir);
    // With key slots, the old secret must first open the key, which is then sealed again under the
    // new password. Input from a pipe therefore holds the old secret on the first line and the new
    // password after it.
    if (keySlots) {
        // Declared outside the inner block so that the key outlives the typed text, which is wiped
        // at the closing brace, before the new password is asked.
        SecretBytes key;
        {
            const TypedSecret typed(
                PasswordPrompt::readSecret(QStringLiteral("恢复码或当前登录密码："), nothingTyped()));
            key = ProgramFolder::unseal(*keySlots, typed.text());
        }
        const TypedSecret password(PasswordPrompt::readNewPassword());
        ProgramFolder::resetPassword(request.dir, *keySlots, key, password.text());
    } else {
        // Without key slots there is nothing to unseal, so the overload without a key is used and
        // only the new password is asked.
        const TypedSecret password(PasswordPrompt::readNewPassword());
        ProgramFolder::resetPassword(request.dir, password.text());
    }
    say(QStringLiteral("the login password of %1 has been changed").arg(QDir::toNativeSeparators(ledger)));
    return 0;
}

int newRecoveryCode(const Request& request)
{
    const std::optional<KeySlots> keySlots = ProgramFolder::readKeySlots(request.dir);
    // Without key slots there is no recovery code to replace, so this ends before asking anything
    // and tells the user how to get one. The two-argument arg fills both markers in one pass, so a
    // "%2" inside the first value would stay as it is.
    if (!keySlots)
        return fail(
            QStringLiteral("这个文件夹的账簿密钥还保存在设置文件“%1”中，没有恢复码；"
                           "用程序登录一次，程序就会把密钥封存到“%2”并给出恢复码")
                .arg(Settings::fileName(), QFileInfo(ProgramFolder::keySlotPath(request.dir)).fileName()));
    const TypedSecret password(
        PasswordPrompt::readSecret(QStringLiteral("登录密码："), QStringLiteral("没有输入登录密码")));
    QString code = ProgramFolder::newRecoveryCode(request.dir, *keySlots, password.text());
    say(QStringLiteral("%1 的恢复码已更换，旧的恢复码从此打不开账簿")
            .arg(QDir::toNativeSeparators(ProgramFolder::keySlotPath(request.dir))));
    showRecoveryCode(code);
    return 0;
}

// What the folder's key needs typed: nothing in an older folder.
QString askedPasswordOrCode(const QString& dir)
{
    // The slots are read only to decide whether to ask. Callers pass the result on either way, so
    // for a folder without slots ProgramFolder gets an empty text.
    if (!ProgramFolder::readKeySlots(dir))
        return {};
    return PasswordPrompt::readSecret(passwordOrCodePrompt(), nothingTyped());
}

int printKey(const Request& request)
{
    SecretBytes key;
    {
        const TypedSecret typed(askedPasswordOrCode(request.dir));
        key = ProgramFolder::databaseKey(request.dir, typed.text());
    }
    // These lines contain the key, so they stay in SecretBytes and go out through fwrite; say
    // would need them in a QString.
    const SecretBytes lines = ProgramFolder::shellKeyLines(key);
    // fwrite may only have filled stdio's buffer, so a full disk or closed pipe can show up first
    // in fflush. Both must succeed before the command reports 0, or a script could take a cut-off
    // key for a whole one.
    const bool written =
        std::fwrite(lines.constChars(), 1, size_t(lines.size()), stdout) == size_t(lines.size()) &&
        std::fflush(stdout) == 0;
    if (!written)
        return fail(QStringLiteral("cannot write to standard output"));
    return 0;
}

int check(const Request& request)
{
    // Lives outside the block so the typed secret is already wiped when the result is printed.
    ProgramFolder::CheckResult result;
    {
        const TypedSecret typed(askedPasswordOrCode(request.dir));
        result = ProgramFolder::checkLedger(request.dir, typed.text());
    }
    // A problem found in the ledger goes to stderr with status 1, just like a check that could not
    // run, so stdout carries text only for a good ledger.
    if (!result.ok)
        return fail(result.problem);
    say(QStringLiteral("ok: %1 entries, %2 in the recycle bin").arg(result.entries).arg(result.binned));
    return 0;
}

int backup(const Request& request)
{
    SecretBytes key;
    {
        const TypedSecret typed(askedPasswordOrCode(request.dir));
        key = ProgramFolder::databaseKey(request.dir, typed.text());
    }
    // The copy is made inside this expression; if that throws, nothing is printed and main reports
    // the failure.
    say(QStringLiteral("备份：%1").arg(QDir::toNativeSeparators(ProgramFolder::backup(request.dir, key))));
    return 0;
}

int restore(const Request& request)
{
    SecretBytes key;
    {
        const TypedSecret typed(askedPasswordOrCode(request.dir));
        key = ProgramFolder::databaseKey(request.dir, typed.text());
    }
    // The file name goes on just as typed, since it may be a path or a name in the backup folder.
    // What comes back is where the replaced ledger was saved, which the user needs in order to
    // undo the restore.
    const QString old = ProgramFolder::restore(request.dir, key, request.file);
    say(QStringLiteral("已从备份恢复；原来的账簿另存为：%1").arg(QDir::toNativeSeparators(old)));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Has to exist before arguments() and the applicationDirPath() call in create are used.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // Looked for ahead of parse, so "create --help" shows the text and returns 0 instead of
    // complaining about an unknown option.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Request request;
    const QString complaint = parse(args, request);
    if (!complaint.isEmpty())
        return fail(complaint, kBadUsage);
    // Catching here also makes sure the stack is unwound, so the TypedSecret destructors run on
    // failure; for an exception with no handler C++ does not promise that.
    try {
        if (request.command == QLatin1String("create"))
            return create(request);
        if (request.command == QLatin1String("reset-password"))
            return resetPassword(request);
        if (request.command == QLatin1String("new-recovery-code"))
            return newRecoveryCode(request);
        if (request.command == QLatin1String("key"))
            return printKey(request);
        if (request.command == QLatin1String("backup"))
            return backup(request);
        if (request.command == QLatin1String("restore"))
            return restore(request);
        // No comparison is needed: parse let only known names through, and check is the one left.
        return check(request);
    } catch (const LedgerError& e) {
        return fail(e.text());
    } catch (const std::exception& e) {
        // what() gives plain bytes, read here as UTF-8 to match what fail writes.
        return fail(QString::fromUtf8(e.what()));
    }
}
