/*
 * Builds a program folder that the benchmark can start from and write to, leaving the cached
 * ledger untouched. It copies the ledger, seals its key under the benchmark password, stores the
 * matching verifier in the copy, then writes settings and pick lists. The folder name carries the
 * process id, which is how a later cleanup finds it.
 */
#include "ProgramCopy.h"

#include "KeySlots.h"
#include "Ledger.h"
#include "LedgerCache.h"
#include "LedgerError.h"
#include "LedgerGenerator.h"
#include "ListFiles.h"
#include "RecoveryCode.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// If filling fails, m_dir is already constructed, so its destructor still removes the half-made
// folder.
ProgramCopy::ProgramCopy(const QString& cachedLedger, const QString& besideFolder, const QByteArray& key)
    : m_dir(
          QDir(besideFolder).filePath(prefix(QCoreApplication::applicationPid()) + QStringLiteral("XXXXXX"))),
      m_key(key)
{
    if (!m_dir.isValid())
        throw LedgerError(
            QStringLiteral("cannot make a program folder in %1: %2").arg(besideFolder, m_dir.errorString()));
    fill(path(), cachedLedger, key);
}

void ProgramCopy::fill(const QString& folder, const QString& cachedLedger, const QByteArray& key)
{
    const QString ledger = QDir(folder).filePath(QStringLiteral("kvt.dll"));
    if (!QFile::copy(cachedLedger, ledger))
        throw LedgerError(QStringLiteral("cannot copy %1 to %2").arg(cachedLedger, ledger));
    // QFile::copy keeps the source's rights; the ledger must be writable.
    QFile::setPermissions(ledger, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // As a folder is made now: the key sealed in kvt.key under the login password,
    // userpwd holding that slot's verifier, no key in the settings file.
    const SecretBytes secret = SecretBytes::copyOf(key);
    // The recovery code is not kept, so the password is the way in.
    const KeySlots sealed = KeySlots::seal(secret, LedgerCache::kPassword, RecoveryCode::generate());
    sealed.write(KeySlots::pathFor(ledger));
    {
        // The block closes the statement first and then the ledger, before the folder is used.
        const std::unique_ptr<Ledger> opened = Ledger::open(ledger, key);
        Statement set(*opened, QStringLiteral("UPDATE userpwd SET pwd = ?"));
        set.bind(1, sealed.openWithPassword(LedgerCache::kPassword)->verifier);
        set.step();
    }
    Settings::write(folder, QByteArray(), QString());
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("opt")));
    const GeneratorOptions lists = benchOptions(0);
    auto saveList = [&folder](const QString& relative, const QStringList& entries) {
        ListFiles::save(ListFiles::listPath(folder, relative),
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
    // The closing dash keeps ids apart: "run-12-" does not match "run-123-".
    return QStringLiteral("run-%1-").arg(pid);
}

// Call it only for a process that has ended; the folder of a running one would be deleted too.
void ProgramCopy::removeLeftovers(const QString& besideFolder, qint64 pid)
{
    const QDir folder(besideFolder);
    for (const QString& name :
         folder.entryList({prefix(pid) + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(folder.filePath(name)).removeRecursively();
}
