/*
 * Gives the tests plain file access and a way into a finished program folder. The paths of the
 * tool and its files come from compile-time macros, so they are fixed when the tests are built.
 * The byte and mode helpers report a failure as an empty array, 0 or false, which the caller has
 * to check.
 */
#include "ToolFixture.h"

#include "Ledger.h"
#include "ProgramFolder.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    QFile file(path);
    // A file that cannot be opened looks the same as an empty one.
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
    // Drops the file-type bits: a regular file's 0100644 becomes 0644.
    return unsigned(st.st_mode) & 07777u;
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
    QFile file(path);
    // ReadWrite keeps the existing bytes, where WriteOnly alone would truncate the file.
    return file.open(QIODevice::ReadWrite) && file.seek(offset) &&
           file.write(QByteArray(count, char(0xA5))) == count;
}

} // namespace ToolFixture
