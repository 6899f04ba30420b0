/*
 * Places a copy of the program in a folder and runs it with a VNC screen on a local port. A small
 * VNC client connects to that screen and keeps sending Enter until the program ends or the
 * deadline passes. The result is read from the process only after it has ended or been killed.
 */
#include "ProgramProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <unistd.h>

namespace {

constexpr quint32 kReturnKeySym = 0xff0d;

// A port free on the loopback interface just now.
quint16 freePort()
{
    // Port 0 lets the system choose. The probe closes on return, which frees the port for the
    // program to listen on.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Gathers the bytes over as many reads as they need and gives up after two seconds without new
// data. Without out they are dropped, which still moves the stream on to the next message.
bool readExactly(QTcpSocket& socket, qint64 size, QByteArray* out = nullptr)
{
    QByteArray bytes;
    while (bytes.size() < size) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(2000))
            return false;
        bytes += socket.read(size - bytes.size());
    }
    if (out)
        *out = bytes;
    return true;
}

// The client's half of the handshake of the VNC protocol, version 3.3 (the one
// Qt's server speaks): no authentication, a shared session.
bool handshake(QTcpSocket& socket)
{
    QByteArray version;
    if (!readExactly(socket, 12, &version) || !version.startsWith("RFB "))
        return false;
    socket.write("RFB 003.003\n");
    QByteArray security;
    // In version 3.3 the server alone picks the security type; 1 means no authentication.
    if (!readExactly(socket, 4, &security) || qFromBigEndian<quint32>(security.constData()) != 1)
        return false;
    socket.write("\x01", 1);
    QByteArray init;
    if (!readExactly(socket, 24, &init))
        return false;
    // The last four of the 24 bytes give the length of the screen's name, which follows and has to
    // be read off as well.
    const quint32 nameLength = qFromBigEndian<quint32>(init.constData() + 20);
    return readExactly(socket, nameLength);
}

void sendKey(QTcpSocket& socket, quint32 keySym, bool down)
{
    // Message type 4 is a key event: press or release in byte 1, two bytes of padding, then the
    // key in big-endian order.
    char event[8] = {4, char(down ? 1 : 0), 0, 0, 0, 0, 0, 0};
    qToBigEndian(keySym, event + 4);
    socket.write(event, sizeof event);
    socket.flush();
}

} // namespace

bool placeProgram(const QString& builtProgram, const QString& folder)
{
    const QString target = QDir(folder).filePath(QStringLiteral("zhangbu"));
    // Neither link nor copy replaces an existing file.
    QFile::remove(target);
    // A hard link cannot cross file systems; the copy covers that case.
    if (::link(QFile::encodeName(builtProgram).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    return QFile::copy(builtProgram, target) &&
           QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

ProgramRun runPressingEnter(const QString& folder, int timeoutMs)
{
    ProgramRun run;
    const quint16 port = freePort();
    if (port == 0)
        return run;
    QProcess program;
    program.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("vnc:size=1024x768:port=%1").arg(port));
    program.setProcessEnvironment(env);
    program.setStandardInputFile(QProcess::nullDevice());
    program.start(QDir(folder).filePath(QStringLiteral("zhangbu")), {});
    if (!program.waitForStarted(10000))
        return run;

    QTcpSocket screen;
    bool connected = false;
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && !program.waitForFinished(250)) {
        if (!connected) {
            // The program may not be listening yet, so each new try starts from a reset socket.
            screen.abort();
            screen.connectToHost(QHostAddress::LocalHost, port);
            connected = screen.waitForConnected(500) && handshake(screen);
            continue;
        }
        sendKey(screen, kReturnKeySym, true);
        sendKey(screen, kReturnKeySym, false);
    }
    screen.abort();
    // Taken before the kill, or a killed program would count as one that ended by itself.
    run.ended = program.state() == QProcess::NotRunning;
    if (!run.ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    run.status = program.exitStatus();
    run.exitCode = program.exitCode();
    run.errors = program.readAllStandardError();
    return run;
}
