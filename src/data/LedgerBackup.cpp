#include "LedgerBackup.h"

#include "ImportedRows.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "TDataModule2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlcipher/sqlite3.h>

namespace LedgerBackup {
namespace {

// Closes the copy's connection; removes the file unless the copy was kept.
class Target final
{
public:
    explicit Target(const QString& path) : m_path(path) {}
    ~Target()
    {
        sqlite3_close_v2(m_db);
        if (!m_kept)
            QFile::remove(m_path);
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    sqlite3** slot() { return &m_db; }
    sqlite3* db() const { return m_db; }
    void keep() { m_kept = true; }

private:
    QString m_path;
    sqlite3* m_db = nullptr;
    bool m_kept = false;
};

[[noreturn]] void fail(sqlite3* db, int rc)
{
    throw LedgerError(QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

} // namespace

QString fileName(const QDateTime& at)
{
    return at.toString(QStringLiteral("'kvt-'yyyyMMdd-HHmmss'.bak'"));
}

QString create(Ledger& ledger, const QString& ledgerPath, const QByteArray& key, const QDateTime& at)
{
    const QString path = QFileInfo(ledgerPath).absoluteDir().filePath(fileName(at));
    // An earlier backup (or anything else) of that name is never overwritten.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
        throw LedgerError(QStringLiteral("备份文件已存在：%1").arg(path));
    Target target(path);
    const QByteArray file = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(file.constData(), target.slot(),
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        fail(target.db(), rc);
    Ledger::prepareConnection(target.db(), key);
    // The online backup copies the pages as the source connection sees them,
    // encrypted again with the same key and page layout.
    sqlite3_backup* backup = sqlite3_backup_init(target.db(), "main", ledger.handle(), "main");
    if (!backup)
        fail(target.db(), SQLITE_ERROR);
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        fail(target.db(), finished != SQLITE_OK ? finished : stepped);
    const int closed = sqlite3_close_v2(target.db());
    *target.slot() = nullptr;
    if (closed != SQLITE_OK)
        fail(nullptr, closed);
    target.keep();
    return path;
}

QString emptyJournal(TDataModule2& data, const QDateTime& at)
{
    const QString backup = create(data.ledger(), data.ledgerPath(), data.key(), at);
    // The journal dataset closes first, as the emptying begins; the journal and
    // the record of imported bill rows go together, so a bill can be imported
    // again into the emptied journal.
    data.ADOQuery1().close();
    data.writer().removeAll([](Ledger& ledger) { ImportedRows::clear(ledger); });
    return backup;
}

} // namespace LedgerBackup
