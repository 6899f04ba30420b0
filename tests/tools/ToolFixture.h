#pragma once

#include <memory>
#include <QByteArray>
#include <QList>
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

// A small executable standing in for the program, so create has something to copy.
QString writeDummyProgram(const QString& dir);

// The folder's ledger opened with the key of its zhangbu.ini.
std::unique_ptr<Ledger> openFolderLedger(const QString& dir);
// Every row of a statement as texts (null as a null QString).
QList<QStringList> rows(Ledger& ledger, const QString& sql);
// Overwrites count bytes at offset with 0xA5, as a damaged disk would.
bool damage(const QString& path, qint64 offset, int count);

} // namespace ToolFixture
