/*
 * Turns a failed attempt to open or prepare the ledger into advice a user can follow. The advice
 * is chosen from the engine's result code and, where one code covers several situations, from what
 * is found at the path on disk. A code without advice hands the error back unchanged; otherwise a
 * new error carries the advice, the engine's own words, and the same kind and code, so callers can
 * still branch on them.
 */
#include "LedgerOpening.h"

#include <QDir>
#include <QFileInfo>
#include <sqlcipher/sqlite3.h>

namespace LedgerOpening {
namespace {

QString advice(const QString& path, int code)
{
    const QFileInfo file(path);
    const QString name = QDir::toNativeSeparators(file.absoluteFilePath());
    switch (code) {
    case SQLITE_NOTADB:
        return QStringLiteral("无法读取账簿文件“%1”：它不是本程序的账簿，或者设置文件 zhangbu.ini "
                              "中的数据库密钥不是这个账簿的密钥。请换回与这个账簿一起备份的 zhangbu.ini，"
                              "或者用备份的 kvt.dll 替换它。")
            .arg(name);
    case SQLITE_CORRUPT:
        return QStringLiteral("账簿文件“%1”已经损坏。请关闭程序，用备份的 kvt.dll 替换它。").arg(name);
    case SQLITE_CANTOPEN:
        // SQLITE_CANTOPEN covers three situations, told apart by looking at the path. The folder
        // test comes first because exists() is also true for a folder, which would otherwise get
        // the advice about write access.
        if (file.isDir())
            return QStringLiteral("“%1”是一个文件夹，不是账簿文件。请把它移走，把备份的 kvt.dll 放回原处。")
                .arg(name);
        if (!file.exists())
            return QStringLiteral("找不到账簿文件“%1”。请从程序文件夹启动程序（桌面快捷方式就是这样启动的），"
                                  "或者把备份的 kvt.dll 放回这个文件夹。")
                .arg(name);
        // The file is there: the engine could not make its journal beside it.
        return QStringLiteral("无法写入账簿文件“%1”：它所在的文件夹不能写入，程序无法在那里保存修改。"
                              "请把整个程序文件夹移到您能写入的位置（例如您的主文件夹），"
                              "或者给这个文件夹写入权限，再启动程序。")
            .arg(name);
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return QStringLiteral("无法写入账簿文件“%1”：它是只读的。请给这个文件和它所在的文件夹写入权限，"
                              "再启动程序。")
            .arg(name);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("账簿文件“%1”正被另一个程序使用。请关闭那个程序，再启动本程序。").arg(name);
    case SQLITE_IOERR:
        return QStringLiteral("读写账簿文件“%1”时出错。请确认它是一个普通文件、磁盘没有故障，再启动程序。")
            .arg(name);
    case SQLITE_FULL:
        return QStringLiteral("磁盘已满，无法写入账簿文件“%1”。请腾出磁盘空间，再启动程序。").arg(name);
    default:
        // The empty text tells explained() to keep the original error.
        return {};
    }
}

} // namespace

LedgerError explained(const QString& ledgerPath, const LedgerError& error)
{
    const QString text = advice(ledgerPath, error.engineCode());
    if (text.isEmpty())
        return error;
    QString engine = error.text();
    // Adds a full stop only where the engine's text lacks one.
    if (!engine.endsWith(QLatin1Char('.')))
        engine += QLatin1Char('.');
    return LedgerError(text + QStringLiteral("\n数据库引擎的信息：") + engine, error.kind(),
                       error.engineCode());
}

} // namespace LedgerOpening
