/*
 * Constructs QApplication first, because applicationDirPath depends on it, then runs App.
 */
#include "App.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    return App::run(application, QApplication::applicationDirPath());
}
