/*
 * Turns an errno value into a Chinese phrase for the user, falling back on the system's text.
 */
#include "FileError.h"

#include <cerrno>
#include <cstring>

namespace FileError {

// Works on the number passed, not on errno itself, so a caller must take errno before another call
// changes it.
QString reason(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
        return QStringLiteral("磁盘已满");
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额");
    case EFBIG:
        return QStringLiteral("文件超出了系统允许的大小");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case EISDIR:
        return QStringLiteral("那里已有同名的文件夹");
    case ENOTDIR:
        return QStringLiteral("路径中有一段不是文件夹");
    case ENAMETOOLONG:
        return QStringLiteral("路径太长");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case ENOMEM:
        return QStringLiteral("内存不足");
    default:
        // strerror answers in the locale's encoding, hence fromLocal8Bit; the number fills %1
        // first, then the text fills %2.
        return QStringLiteral("系统错误 %1：%2")
            .arg(errorNumber)
            .arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
    }
}

} // namespace FileError
