#include "LedgerCache.h"

#include "Ledger.h"
#include "LedgerError.h"
#include "LedgerGenerator.h"
#include "OrderedRows.h"
#include "PasswordForm.h"
#include "Schema.h"

#include <cerrno>
#include <csignal>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Raise when the cached files must be made again for a reason the hash cannot see.
constexpr int kCacheFormat = 1;
constexpr int kFingerprintEntries = 64;
const QString kPartial = QStringLiteral(".partial-");

} // namespace

const QByteArray LedgerCache::kKey = QByteArrayLiteral("zbBench1");
const QString LedgerCache::kPassword = QStringLiteral("bench123");

QString LedgerCache::defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".cache"));
    return QDir(base).filePath(QStringLiteral("zhangbu-bench"));
}

LedgerCache::LedgerCache(const QString& folder) : m_folder(folder) {}

void LedgerCache::makeLedger(const QString& path, int entries)
{
    const GeneratorOptions options = benchOptions(entries);
    Schema::Seed seed;
    seed.loginPassword = kPassword;
    // The balance counts from the first day of the journal: every entry is summed.
    seed.openingDate = options.from;
    seed.openingAmount = 20000;
    seed.openingRemark = QStringLiteral("基准账本");
    Schema::createLedger(path, kKey, seed);
    auto ledger = Ledger::open(path, kKey);
    generateEntries(*ledger, options);
}

QString LedgerCache::generatorVersion()
{
    if (!m_version.isEmpty())
        return m_version;
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw LedgerError(QStringLiteral("cannot make a temporary folder: ") + scratch.errorString());
    const QString path = scratch.filePath(QStringLiteral("fingerprint.db"));
    // The password hash has a random salt, so only the entries and the layout count.
    PasswordForm::setStrength(PasswordForm::Strength::Minimum);
    try {
        makeLedger(path, kFingerprintEntries);
    } catch (...) {
        PasswordForm::setStrength(PasswordForm::Strength::Interactive);
        throw;
    }
    PasswordForm::setStrength(PasswordForm::Strength::Interactive);

    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(kCacheFormat));
    hash.addData((Schema::tablesDdl() + Schema::indexesDdl()).toUtf8());
    auto ledger = Ledger::open(path, kKey);
    Statement rows(*ledger, QStringLiteral("SELECT * FROM shouzhi ORDER BY 编号"));
    while (rows.step()) {
        for (int c = 0; c < rows.columnCount(); ++c)
            hash.addData(rows.columnValue(c).toString().toUtf8() + '\x1f');
    }
    Statement opening(*ledger, QStringLiteral("SELECT * FROM chushijine"));
    while (opening.step()) {
        for (int c = 0; c < opening.columnCount(); ++c)
            hash.addData(opening.columnValue(c).toString().toUtf8() + '\x1f');
    }
    m_version = QString::fromLatin1(hash.result().toHex().left(12));
    return m_version;
}

QString LedgerCache::ensure(int entries)
{
    if (!QDir().mkpath(m_folder))
        throw LedgerError(QStringLiteral("cannot make the cache folder %1").arg(m_folder));
    const QString path =
        QDir(m_folder).filePath(QStringLiteral("ledger-%1-%2.db").arg(entries).arg(generatorVersion()));
    if (QFile::exists(path)) {
        // A ledger made before the journal kept its row count gets it once here,
        // not in every timed start-up.
        Schema::migrate(*Ledger::open(path, kKey));
        return path;
    }
    removeAbandoned(path);
    // Made under another name and renamed when complete, so an interrupted run
    // never leaves a short ledger behind under the final name.
    const QString partial = path + kPartial + QString::number(QCoreApplication::applicationPid());
    try {
        makeLedger(partial, entries);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        if (!QFile::exists(path))
            throw LedgerError(QStringLiteral("cannot move the new ledger to %1").arg(path));
    }
    // A ledger of an older generator is never used again; a million entries
    // take over a hundred megabytes.
    const QDir folder(m_folder);
    for (const QString& name :
         folder.entryList({QStringLiteral("ledger-%1-*.db").arg(entries)}, QDir::Files)) {
        if (name != QFileInfo(path).fileName())
            QFile::remove(folder.filePath(name));
    }
    return path;
}

void LedgerCache::removeAbandoned(const QString& path)
{
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    const QString stem = target.fileName() + kPartial;
    for (const QString& name : folder.entryList({stem + QLatin1Char('*')}, QDir::Files)) {
        bool ok = false;
        const qint64 pid = name.mid(stem.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        // Only the files of a generator that no longer runs.
        if (ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(folder.filePath(name));
    }
}
