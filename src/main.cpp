#include "App.h"

#include <QApplication>
#include <sys/resource.h>

int main(int argc, char* argv[])
{
    // A crash leaves no core file: it would hold the unsealed database key and the password typed.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    QApplication application(argc, argv);
    // The installed menu entry's name: desktops match the running window to it.
    QApplication::setDesktopFileName(QStringLiteral("cn.lichuan.zhangbu"));
    return App::run(application, QApplication::applicationDirPath());
}
