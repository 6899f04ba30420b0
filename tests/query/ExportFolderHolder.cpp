// Another copy of the program as far as its exports go: makes an export folder
// with a workbook in it, prints the folder's path and holds it until its
// standard input closes, then ends without removing anything.
#include "ExportFolder.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = ExportFolder::create();
    if (folder.isEmpty())
        return 1;
    QFile workbook(QDir(folder).filePath(ExportFolder::fileName()));
    if (!workbook.open(QIODevice::WriteOnly) || workbook.write("PK") != 2)
        return 1;
    workbook.close();
    std::printf("%s\n", QFile::encodeName(folder).constData());
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
