/*
 * Gives the tool tests their file helpers, folder snapshots, two routes to a ledger's key and a
 * way to run the SQLCipher shell. A key comes either from the folder's settings or from its
 * key-slot file, unsealed by password or recovery code and then passed to openWithKey. The file
 * and shell helpers report failure through an empty, zero or false result, so a test has to check
 * that value itself.
 */
#include "ToolFixture.h"

#include "KeySlots.h"
#include "Ledger.h"
#include "ProgramFolder.h"
#include "Settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <sys/stat.h>

namespace ToolFixture {

QString toolPath()
{
    return QStringLiteral(ZB_TOOL_PATH);
}

QString distDir()
{
    return QStringLiteral(ZB_DIST_DIR);
}

QByteArray readBytes(const QString& path)
{
    // A file that can't be opened gives the same empty array as an empty file, so a test that
    // cares about the difference must check existence separately.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

unsigned fileMode(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100644 becomes 0644. A failed stat also yields 0, like a file with no permissions.
    return unsigned(st.st_mode) & 07777u;
}

QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> tree;
    // Hidden brings in dot files, and System brings in broken links and special files such as
    // sockets. Links to folders are listed but not entered, and root itself is not in the map.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // The link test comes first because isDir and isFile look through a link at its target.
        // The mode follows the target too, so a dangling link gets mode 0.
        QByteArray entry = info.isSymLink() ? "<link " + info.symLinkTarget().toUtf8() + '>'
                           : info.isDir()   ? QByteArray("<dir>")
                           : info.isFile()  ? readBytes(path)
                                            : QByteArray("<special>");
        tree.insert(path, entry + " mode " + QByteArray::number(fileMode(path), 8));
    }
    return tree;
}

QString writeDummyProgram(const QString& dir)
{
    const QString path = QDir(dir).filePath(ProgramFolder::kProgramFile);
    writeBytes(path, QByteArrayLiteral("#!/bin/sh\necho stand-in\n"));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

std::unique_ptr<Ledger> openFolderLedger(const QString& dir)
{
    return Ledger::open(QDir(dir).filePath(ProgramFolder::kLedgerFile), Settings::load(dir).databaseKey());
}

std::optional<SecretBytes> keyByPassword(const QString& dir, const QString& password)
{
    std::optional<KeySlots::Opened> opened =
        KeySlots::read(ProgramFolder::keySlotPath(dir)).openWithPassword(password);
    if (!opened)
        return std::nullopt;
    return std::move(opened->key);
}

std::optional<SecretBytes> keyByRecoveryCode(const QString& dir, const QString& code)
{
    return KeySlots::read(ProgramFolder::keySlotPath(dir)).openWithRecoveryCode(code);
}

std::unique_ptr<Ledger> openWithKey(const QString& dir, const SecretBytes& key)
{
    return Ledger::open(QDir(dir).filePath(ProgramFolder::kLedgerFile), key.view());
}

QString storedPassword(Ledger& ledger)
{
    const auto stored = rows(ledger, QStringLiteral("SELECT pwd FROM userpwd"));
    return stored.size() == 1 ? stored[0][0] : QString();
}

QList<QStringList> rows(Ledger& ledger, const QString& sql)
{
    QList<QStringList> out;
    Statement statement(ledger, sql);
    while (statement.step()) {
        QStringList row;
        for (int c = 0; c < statement.columnCount(); ++c)
            row.append(statement.columnText(c));
        out.append(row);
    }
    return out;
}

bool damage(const QString& path, qint64 offset, int count)
{
    // ReadWrite keeps the bytes around the damaged range, where WriteOnly would truncate the file.
    // It also creates a missing file, so a wrong path does not show up as false.
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(offset) &&
           file.write(QByteArray(count, char(0xA5))) == count;
}

QString sqlcipherShell()
{
    return QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
}

ShellRun runShell(const QString& ledgerPath, const QByteArray& script)
{
    ShellRun run;
    QProcess shell;
    shell.start(sqlcipherShell(), {ledgerPath});
    if (!shell.waitForStarted())
        return run;
    shell.write(script);
    // Closing standard input gives the shell its end of file; without it the shell would wait for
    // more and run into the 30-second limit.
    shell.closeWriteChannel();
    // A timeout and a crash both leave finished false, so test it before trusting exitCode.
    run.finished = shell.waitForFinished(30000) && shell.exitStatus() == QProcess::NormalExit;
    if (!run.finished)
        shell.kill();
    run.exitCode = shell.exitCode();
    run.out = shell.readAllStandardOutput();
    run.err = shell.readAllStandardError();
    return run;
}

QByteArray shellTextKey(const QByteArray& key)
{
    // SQL writes a quote inside a text as two quotes, so the key a'b becomes 'a''b'.
    QByteArray quoted = key;
    quoted.replace('\'', "''");
    return "PRAGMA key = '" + quoted + "';\n";
}

} // namespace ToolFixture
