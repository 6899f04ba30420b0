// Puts two copies in place of a ledger by turns, through LedgerBackups::restore,
// until it is killed. Before each restore it logs "begin N COPY", after it "done
// N COPY" (unbuffered), so the test knows which ledger each kill may have left;
// the copy of the old ledger each restore writes is removed again.
// Usage: zb_restore_child LEDGER KEY COPY_A COPY_B LOG
#include "ChildLog.h"
#include "LedgerBackups.h"

#include <cstdio>
#include <fcntl.h>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    ChildLog log;
    if (!log.open(args.at(5)))
        return 3;
    const QString ledgerPath = args.at(1);
    const QByteArray key = args.at(2).toLatin1();
    const QString copies[] = {args.at(3), args.at(4)};
    const QByteArray names[] = {"A", "B"};
    const QString backupDir = LedgerBackups::folderFor(ledgerPath);
    for (qint64 n = 0;; ++n) {
        const int which = int(n % 2);
        log.line("begin " + QByteArray::number(n) + ' ' + names[which]);
        const QString old = LedgerBackups::restore(ledgerPath, key, copies[which], backupDir);
        log.line("done " + QByteArray::number(n) + ' ' + names[which]);
        QFile::remove(old);
    }
}
