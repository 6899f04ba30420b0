#pragma once

#include "SecretBytes.h"

#include <memory>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class Ledger;

// Paths of the built tool and its dist/ folder, and small file helpers the
// tool tests share.
namespace ToolFixture {

QString toolPath();
QString distDir();

QByteArray readBytes(const QString& path);
bool writeBytes(const QString& path, const QByteArray& bytes);
// The permission bits of a file as the system keeps them (0600, 0755, …).
unsigned fileMode(const QString& path);
// Every path under root with its bytes (folders as "<dir>", links by target), to
// prove a refused call left the tree exactly as it found it.
QMap<QString, QByteArray> snapshot(const QString& root);

// A small executable standing in for the program, so create has something to copy.
QString writeDummyProgram(const QString& dir);

// The folder's ledger opened with the key of its zhangbu.ini (the older layout).
std::unique_ptr<Ledger> openFolderLedger(const QString& dir);
// The key of the folder's kvt.key unsealed with the login password or the
// recovery code, straight through KeySlots; nothing when it does not open.
std::optional<SecretBytes> keyByPassword(const QString& dir, const QString& password);
std::optional<SecretBytes> keyByRecoveryCode(const QString& dir, const QString& code);
// The folder's ledger opened with a key.
std::unique_ptr<Ledger> openWithKey(const QString& dir, const SecretBytes& key);
// userpwd's single pwd (empty when there is not exactly one row).
QString storedPassword(Ledger& ledger);
// Every row of a statement as texts (null as a null QString).
QList<QStringList> rows(Ledger& ledger, const QString& sql);
// Overwrites count bytes at offset with 0xA5, as a damaged disk would.
bool damage(const QString& path, qint64 offset, int count);

// The SQLCipher shell, or empty when it is not installed.
QString sqlcipherShell();
struct ShellRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Runs the shell on the ledger with the script on its standard input.
ShellRun runShell(const QString& ledgerPath, const QByteArray& script);
// A statement that sets a text key, quoted for the shell.
QByteArray shellTextKey(const QByteArray& key);

} // namespace ToolFixture
