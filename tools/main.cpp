/*
 * Turns a command line into one of three ledger jobs and reports the outcome as text and an exit
 * status. main() builds the Qt application, answers a help request, has parse() fill a Request,
 * and hands that to the matching command function. Those functions do the early checks and the
 * password prompt, leave the real work to ProgramFolder, and return the process's exit status.
 * Results go to stdout and failures through fail() to stderr; exceptions thrown by a command end
 * in main().
 */
#include "LedgerError.h"
#include "PasswordPrompt.h"
#include "ProgramFolder.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// Exit status for a command that was understood but did not succeed; a failed check gives it too.
constexpr int kFailed = 1;
// Exit status for a command line that parse() turned down, so scripts can tell a typing mistake
// from a failed job.
constexpr int kBadUsage = 2;

const char kUsage[] = "Usage: zhangbu-ledger COMMAND DIR\n"
                      "\n"
                      "Commands:\n"
                      "  create DIR [--demo]  make DIR a program folder: a copy of zhangbu, a new ledger\n"
                      "                       kvt.dll, zhangbu.ini with a fresh database key, the pick\n"
                      "                       lists in opt/, help.html and the icon. DIR is made when\n"
                      "                       missing and must not hold kvt.dll. --demo adds an opening\n"
                      "                       balance and about two years of sample entries.\n"
                      "  reset-password DIR   set a new login password for the ledger in DIR\n"
                      "  check DIR            check the ledger in DIR; prints \"ok\" and the number of\n"
                      "                       entries, or the problem found\n"
                      "  --help               show this text\n"
                      "\n"
                      "The login password is asked twice on a terminal (it is not shown), or read as\n"
                      "one line from standard input. It is never taken from the command line.\n";

void say(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

// Every failure is one line on stderr, whatever text the engine gave.
int fail(QString text, int code = kFailed)
{
    // A text of two lines, "a" and "b", comes out as "a; b".
    text.replace(QLatin1Char('\n'), QStringLiteral("; "));
    std::fputs(QStringLiteral("zhangbu-ledger: %1\n").arg(text).toUtf8().constData(), stderr);
    // Handing the code back lets callers refuse and leave in one statement: return fail(...).
    return code;
}

// Valid only after parse() has returned an empty text; on a complaint it may be half filled.
struct Request
{
    QString command;
    QString dir;
    bool demo = false;
};

// Returns an empty text when the arguments make a request, else the complaint.
QString parse(const QStringList& args, Request& request)
{
    // Options may stand before or after the command. For "create --demo -- -x" this ends up with
    // demo set and the positionals "create" and "-x": after "--" a folder name may begin with a
    // dash. A lone "-" counts as positional as well.
    QStringList positional;
    bool optionsEnded = false;
    for (const QString& arg : args) {
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && arg == QLatin1String("--demo")) {
            request.demo = true;
        } else if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return QStringLiteral("unknown option '%1'; see zhangbu-ledger --help").arg(arg);
        } else {
            positional.append(arg);
        }
    }
    if (positional.isEmpty())
        return QStringLiteral("no command given; see zhangbu-ledger --help");
    // Taking the command off leaves only folders in the list, so the size checks below count
    // folders.
    request.command = positional.takeFirst();
    const QStringList commands{QStringLiteral("create"), QStringLiteral("reset-password"),
                               QStringLiteral("check")};
    if (!commands.contains(request.command))
        return QStringLiteral("unknown command '%1'; see zhangbu-ledger --help").arg(request.command);
    if (request.demo && request.command != QLatin1String("create"))
        return QStringLiteral("--demo belongs to create only");
    if (positional.isEmpty())
        return QStringLiteral("%1 needs a folder: zhangbu-ledger %1 DIR").arg(request.command);
    // "check a b c" complains about 'b c', the part after the first folder.
    if (positional.size() > 1)
        return QStringLiteral("too many arguments: '%1'").arg(positional.mid(1).join(QLatin1Char(' ')));
    request.dir = positional.first();
    // QDir takes an empty path as the current directory, so an empty argument would otherwise act
    // on whatever folder the user is in.
    if (request.dir.isEmpty())
        return QStringLiteral("the folder name is empty");
    return {};
}

int create(const Request& request)
{
    const QString toolDir = QCoreApplication::applicationDirPath();
    const QString program = QDir(toolDir).filePath(ProgramFolder::kProgramFile);
    const QString dist = QDir(toolDir).filePath(QStringLiteral("dist"));
    // Refuse before asking for a password that could not be used anyway.
    const QString ledger = QDir(request.dir).filePath(ProgramFolder::kLedgerFile);
    // exists() follows links and is false for a dangling one, hence the separate isSymLink() test.
    if (QFileInfo::exists(ledger) || QFileInfo(ledger).isSymLink())
        return fail(
            QStringLiteral("%1 exists already; refusing to overwrite").arg(QDir::toNativeSeparators(ledger)));
    if (!QFileInfo(program).isFile())
        return fail(QStringLiteral("the program %1 is missing; build it first")
                        .arg(QDir::toNativeSeparators(program)));
    // Nothing has been written up to here; the folder is touched only once the password is in
    // hand.
    const QString password = PasswordPrompt::readNewPassword();
    const ProgramFolder::CreateReport report =
        ProgramFolder::create(request.dir, password, request.demo, program, dist);
    const QString shownDir = QDir::toNativeSeparators(request.dir);
    // The kept names are relative to the folder and are joined to it for display.
    for (const QString& kept : report.keptLists)
        say(QStringLiteral("kept the existing list %1")
                .arg(QDir::toNativeSeparators(QDir(request.dir).filePath(kept))));
    if (report.demoEntries > 0)
        say(QStringLiteral("created the program folder %1 with a demo ledger of %2 entries")
                .arg(shownDir)
                .arg(report.demoEntries));
    else
        say(QStringLiteral("created the program folder %1 with a new ledger").arg(shownDir));
    say(QStringLiteral("start it from that folder: cd %1 && ./zhangbu").arg(shownDir));
    return 0;
}

int resetPassword(const Request& request)
{
    const QString ledger = QDir(request.dir).filePath(ProgramFolder::kLedgerFile);
    if (!QFileInfo::exists(ledger))
        return fail(QStringLiteral("%1 does not exist").arg(QDir::toNativeSeparators(ledger)));
    // The argument is evaluated first, so the password is read before the ledger is touched.
    ProgramFolder::resetPassword(request.dir, PasswordPrompt::readNewPassword());
    say(QStringLiteral("the login password of %1 has been changed").arg(QDir::toNativeSeparators(ledger)));
    return 0;
}

int check(const Request& request)
{
    // A problem can arrive in two ways, as a result with ok false or as a LedgerError caught in
    // main(); both end in exit status 1.
    const ProgramFolder::CheckResult result = ProgramFolder::checkLedger(request.dir);
    if (!result.ok)
        return fail(result.problem);
    say(QStringLiteral("ok: %1 entries").arg(result.entries));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Must exist before arguments() and applicationDirPath() are used.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // Looked for before parsing, so help is shown whatever else is on the line, even without a
    // command.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Request request;
    const QString complaint = parse(args, request);
    if (!complaint.isEmpty())
        return fail(complaint, kBadUsage);
    try {
        if (request.command == QLatin1String("create"))
            return create(request);
        if (request.command == QLatin1String("reset-password"))
            return resetPassword(request);
        // Reached for "check" alone, since parse() lets just three commands through. A command
        // added to its list needs a branch here too, or it would run the check.
        return check(request);
    } catch (const LedgerError& e) {
        return fail(e.text());
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
