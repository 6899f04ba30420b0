#include "ProgramCopy.h"

#include "LedgerError.h"
#include "LedgerGenerator.h"
#include "ListFiles.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

ProgramCopy::ProgramCopy(const QString& cachedLedger, const QString& besideFolder, const QByteArray& key)
    : m_dir(
          QDir(besideFolder).filePath(prefix(QCoreApplication::applicationPid()) + QStringLiteral("XXXXXX"))),
      m_key(key)
{
    if (!m_dir.isValid())
        throw LedgerError(
            QStringLiteral("cannot make a program folder in %1: %2").arg(besideFolder, m_dir.errorString()));
    if (!QFile::copy(cachedLedger, ledgerPath()))
        throw LedgerError(QStringLiteral("cannot copy %1 to %2").arg(cachedLedger, ledgerPath()));
    // QFile::copy keeps the source's rights; the ledger must be writable.
    QFile::setPermissions(ledgerPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Settings::write(path(), key, QString());
    QDir().mkpath(QDir(path()).filePath(QStringLiteral("opt")));
    const GeneratorOptions lists = benchOptions(0);
    auto saveList = [this](const QString& relative, const QStringList& entries) {
        ListFiles::save(ListFiles::listPath(path(), relative),
                        entries.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    };
    saveList(ListFiles::kExpenseItems, lists.expenseItems);
    saveList(ListFiles::kIncomeItems, lists.incomeItems);
    saveList(ListFiles::kMembers, lists.members);
}

QString ProgramCopy::ledgerPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("kvt.dll"));
}

QString ProgramCopy::prefix(qint64 pid)
{
    return QStringLiteral("run-%1-").arg(pid);
}

void ProgramCopy::removeLeftovers(const QString& besideFolder, qint64 pid)
{
    const QDir folder(besideFolder);
    for (const QString& name :
         folder.entryList({prefix(pid) + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(folder.filePath(name)).removeRecursively();
}
