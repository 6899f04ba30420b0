// Changes the login password of a folder of sealed key again and again, between
// two passwords, through the program's own path (KeyFile::changePassword), until
// it is killed. Before each change it logs "begin N", after it "done N" (the
// log is written unbuffered), so the test knows which password each kill left.
// Usage: zb_password_child DIR LOG
#include "ChildLog.h"
#include "KeyFile.h"
#include "KeySlots.h"
#include "PasswordForm.h"
#include "TDataModule2.h"

#include <cstdio>
#include <fcntl.h>
#include <QCoreApplication>
#include <QDir>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    PasswordForm::setStrength(PasswordForm::Strength::Minimum);
    ChildLog log;
    if (!log.open(args.at(2)))
        return 3;
    const QString ledgerPath = QDir(args.at(1)).filePath(QStringLiteral("kvt.dll"));
    const QString slotPath = KeySlots::pathFor(ledgerPath);
    const QByteArray passwords[] = {"old-pass", "new-pass"};
    KeySlots sealed = KeySlots::read(slotPath);
    // The folder's password now is whichever unseals it.
    int current = sealed.openWithPassword(QString::fromLatin1(passwords[0])) ? 0 : 1;
    std::optional<KeySlots::Opened> opened = sealed.openWithPassword(QString::fromLatin1(passwords[current]));
    if (!opened)
        return 5;
    TDataModule2 data(ledgerPath, opened->key.view());
    KeyFile keyFile(slotPath, std::move(sealed), std::move(opened->key));
    for (qint64 n = 0;; ++n) {
        const QString from = QString::fromLatin1(passwords[current]);
        const QString to = QString::fromLatin1(passwords[1 - current]);
        log.line("begin " + QByteArray::number(n) + ' ' + passwords[1 - current]);
        if (!keyFile.changePassword(data.ADOQuery_admin(), from, to, to))
            return 6;
        log.line("done " + QByteArray::number(n));
        current = 1 - current;
    }
}
