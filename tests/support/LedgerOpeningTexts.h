#pragma once

#include <QDir>
#include <QString>

// The boxes a user sees when the ledger cannot be opened, as the tests expect
// them: "{ledger}" stands for the ledger's full path.
namespace LedgerOpeningTexts {

inline const QString kNotALedger = QStringLiteral(
    "无法读取账簿文件“{ledger}”：它不是本程序的账簿，或者设置文件 zhangbu.ini "
    "中的数据库密钥不是这个账簿的密钥。请换回与这个账簿一起备份的 zhangbu.ini，"
    "或者用备份的 kvt.dll 替换它。\n数据库引擎的信息：file is encrypted or is not a database.");
inline const QString kDamaged =
    QStringLiteral("账簿文件“{ledger}”已经损坏。请关闭程序，用备份的 kvt.dll 替换它。"
                   "\n数据库引擎的信息：database disk image is malformed.");
inline const QString kMissing =
    QStringLiteral("找不到账簿文件“{ledger}”。请从程序文件夹启动程序（桌面快捷方式就是这样启动的），"
                   "或者把备份的 kvt.dll 放回这个文件夹。\n数据库引擎的信息：unable to open database file.");
inline const QString kAFolder =
    QStringLiteral("“{ledger}”是一个文件夹，不是账簿文件。请把它移走，把备份的 kvt.dll "
                   "放回原处。\n数据库引擎的信息：unable to open database file.");
inline const QString kFolderReadOnly =
    QStringLiteral("无法写入账簿文件“{ledger}”：它所在的文件夹不能写入，程序无法在那里保存修改。"
                   "请把整个程序文件夹移到您能写入的位置（例如您的主文件夹），"
                   "或者给这个文件夹写入权限，再启动程序。\n数据库引擎的信息：unable to open database file.");
inline const QString kUnreadable =
    QStringLiteral("读写账簿文件“{ledger}”时出错。请确认它是一个普通文件、磁盘没有故障，再启动程序。"
                   "\n数据库引擎的信息：disk I/O error.");

// The text for this ledger.
inline QString forLedger(const QString& text, const QString& ledgerPath)
{
    return QString(text).replace(QStringLiteral("{ledger}"),
                                 QDir::toNativeSeparators(QDir(ledgerPath).absolutePath()));
}

} // namespace LedgerOpeningTexts
