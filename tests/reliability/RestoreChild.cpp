// Puts two copies in place of a ledger by turns, through LedgerBackups::restore,
// until it is killed. Before each restore it logs "begin N COPY", after it "done
// N COPY" (unbuffered), so the test knows which ledger each kill may have left;
// the copy of the old ledger each restore writes is removed again.
// Usage: zb_restore_child LEDGER KEY COPY_A COPY_B LOG
#include "LedgerBackups.h"

#include <cstdio>
#include <fcntl.h>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <unistd.h>

namespace {

int logFile = -1;

void logLine(const QByteArray& line)
{
    const QByteArray bytes = line + '\n';
    if (::write(logFile, bytes.constData(), size_t(bytes.size())) != bytes.size())
        std::_Exit(4);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    logFile = ::open(QFile::encodeName(args.at(5)).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (logFile < 0)
        return 3;
    const QString ledgerPath = args.at(1);
    const QByteArray key = args.at(2).toLatin1();
    const QString copies[] = {args.at(3), args.at(4)};
    const QByteArray names[] = {"A", "B"};
    const QString backupDir = LedgerBackups::folderFor(ledgerPath);
    for (qint64 n = 0;; ++n) {
        const int which = int(n % 2);
        logLine("begin " + QByteArray::number(n) + ' ' + names[which]);
        const QString old = LedgerBackups::restore(ledgerPath, key, copies[which], backupDir);
        logLine("done " + QByteArray::number(n) + ' ' + names[which]);
        QFile::remove(old);
    }
}
