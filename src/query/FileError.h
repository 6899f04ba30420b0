#pragma once

#include <QString>

// What a failed file operation of the export means, in words the user reads in
// the failure box.
namespace FileError {

// "磁盘已满", "没有写入权限", …; an error number without words of its own gives
// "系统错误 N" with the system's text.
QString reason(int errorNumber);

} // namespace FileError
