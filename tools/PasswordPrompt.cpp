#include "PasswordPrompt.h"

#include "LedgerError.h"
#include "SecretBytes.h"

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
    // Room for the longest line at once, so no growing leaves a copy of a secret behind.
    line.clear();
    line.reserve(kMaxBytes + 1);
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw LedgerError(QStringLiteral("cannot read the password from standard input"));
        if (n == 0)
            return !line.isEmpty();
        if (c == '\n')
            return true;
        if (line.size() >= kMaxBytes)
            throw LedgerError(QStringLiteral("the password is longer than %1 bytes").arg(kMaxBytes));
        line.append(c);
    }
}

// The line as text; the line's bytes are wiped whatever comes of it.
QString decoded(QByteArray& line, const QString& empty)
{
    if (line.endsWith('\r'))
        line.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(line);
    SecretBytes::wipe(line);
    if (utf8.hasError()) {
        SecretBytes::wipe(text);
        throw LedgerError(QStringLiteral("the password is not valid UTF-8 text"));
    }
    if (text.isEmpty())
        throw LedgerError(empty);
    return text;
}

QString emptyPassword()
{
    return QStringLiteral("the login password is empty; a ledger needs one");
}

// Echo goes off before the prompt shows, so nothing typed after the prompt can echo.
QString askHidden(const QByteArray& prompt, const QString& empty, const QString& missing)
{
    if (tcgetattr(STDIN_FILENO, &g_saved) != 0)
        throw LedgerError(QStringLiteral("cannot switch off the terminal's echo"));
    struct termios quiet = g_saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL; // the Enter key still shows as a line break
    for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGHUP})
        std::signal(s, restoreEchoAndRaise);
    g_echoOff = 1;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        g_echoOff = 0;
        throw LedgerError(QStringLiteral("cannot switch off the terminal's echo"));
    }
    std::fputs(prompt.constData(), stderr);
    std::fflush(stderr);
    QByteArray line;
    bool gotLine = false;
    try {
        gotLine = readLine(line);
    } catch (...) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
        g_echoOff = 0;
        SecretBytes::wipe(line);
        throw;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    g_echoOff = 0;
    if (!gotLine)
        throw LedgerError(missing);
    return decoded(line, empty);
}

// One line of standard input that is no terminal.
QString readPiped(const QString& empty, const QString& missing)
{
    QByteArray line;
    bool gotLine = false;
    try {
        gotLine = readLine(line);
    } catch (...) {
        SecretBytes::wipe(line);
        throw;
    }
    if (!gotLine)
        throw LedgerError(missing);
    return decoded(line, empty);
}

} // namespace

QString readNewPassword()
{
    if (isatty(STDIN_FILENO)) {
        QString first =
            askHidden("New login password: ", emptyPassword(), QStringLiteral("no password given"));
        QString second = askHidden("Type it again: ", emptyPassword(), QStringLiteral("no password given"));
        const bool same = first == second;
        SecretBytes::wipe(second);
        if (!same) {
            SecretBytes::wipe(first);
            throw LedgerError(QStringLiteral("the two passwords differ"));
        }
        return first;
    }
    return readPiped(emptyPassword(), QStringLiteral("no password on standard input"));
}

QString readSecret(const QString& prompt, const QString& missing)
{
    if (isatty(STDIN_FILENO))
        return askHidden(prompt.toUtf8(), missing, missing);
    return readPiped(missing, missing);
}

} // namespace PasswordPrompt
