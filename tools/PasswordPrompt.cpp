/*
 * Reads one line byte by byte from standard input and decodes it strictly as UTF-8. On a terminal,
 * askHidden() saves the settings in g_saved, turns echo off, prompts and puts the settings back on
 * both the normal and the throwing path. The signal handler shares g_saved and g_echoOff with it,
 * so the settings must be saved before the handlers are installed.
 */
#include "PasswordPrompt.h"

#include "LedgerError.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <QByteArray>
#include <QStringDecoder>
#include <termios.h>
#include <unistd.h>

namespace PasswordPrompt {
namespace {

constexpr int kMaxBytes = 1024;

struct termios g_saved;
volatile sig_atomic_t g_echoOff = 0;

// A signal while echo is off must not leave the user's terminal silent.
void restoreEchoAndRaise(int signalNumber)
{
    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    // With the default action back, raising the signal again ends the process as it would have
    // without this handler.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// One line without its line feed; false when the input ended before anything was read.
bool readLine(QByteArray& line)
{
    line.clear();
    for (;;) {
        char c = 0;
        // Single-byte reads take nothing beyond the line feed, so the rest of the input stays
        // unread.
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        // An interrupted read took no byte and is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw LedgerError(QStringLiteral("cannot read the password from standard input"));
        if (n == 0)
            return !line.isEmpty();
        if (c == '\n')
            return true;
        // Tested after the line feed, so 1024 bytes plus a line feed pass and the 1025th byte
        // throws.
        if (line.size() >= kMaxBytes)
            throw LedgerError(QStringLiteral("the password is longer than %1 bytes").arg(kMaxBytes));
        line.append(c);
    }
}

QString decoded(QByteArray line)
{
    // Drops the carriage return of a CR LF line end; only one, so others stay part of the
    // password.
    if (line.endsWith('\r'))
        line.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(line);
    if (utf8.hasError())
        throw LedgerError(QStringLiteral("the password is not valid UTF-8 text"));
    if (text.isEmpty())
        throw LedgerError(QStringLiteral("the login password is empty; a ledger needs one"));
    return text;
}

// Echo goes off before the prompt shows, so nothing typed after the prompt can echo.
QString askHidden(const char* prompt)
{
    if (tcgetattr(STDIN_FILENO, &g_saved) != 0)
        throw LedgerError(QStringLiteral("cannot switch off the terminal's echo"));
    struct termios quiet = g_saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL; // the Enter key still shows as a line break
    for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGHUP})
        std::signal(s, restoreEchoAndRaise);
    g_echoOff = 1;
    // TCSAFLUSH also discards what was typed but not yet read.
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        g_echoOff = 0;
        throw LedgerError(QStringLiteral("cannot switch off the terminal's echo"));
    }
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    QByteArray line;
    bool gotLine = false;
    try {
        gotLine = readLine(line);
    } catch (...) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
        g_echoOff = 0;
        throw;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    g_echoOff = 0;
    if (!gotLine)
        throw LedgerError(QStringLiteral("no password given"));
    return decoded(line);
}

} // namespace

QString readNewPassword()
{
    if (isatty(STDIN_FILENO)) {
        const QString first = askHidden("New login password: ");
        const QString second = askHidden("Type it again: ");
        if (first != second)
            throw LedgerError(QStringLiteral("the two passwords differ"));
        return first;
    }
    QByteArray line;
    if (!readLine(line))
        throw LedgerError(QStringLiteral("no password on standard input"));
    return decoded(line);
}

} // namespace PasswordPrompt
