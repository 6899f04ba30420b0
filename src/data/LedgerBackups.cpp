/*
 * Makes, checks, thins out, lists and restores encrypted copies of the ledger. Both write() and
 * restore() save the current ledger through writeCopy(), which runs the engine's online backup
 * into a hidden part file, closes both connections, checks the result and only then renames it to
 * its final name. check() decides what counts as a usable copy; restore() asks it once about the
 * chosen backup and again about the bytes it has put beside the ledger. The order check, rename,
 * keep(), folder flush matters: until the rename a PartFile guard deletes the unfinished file on
 * any exception, and the ledger or the older copies stay as they were.
 */
#include "LedgerBackups.h"

#include "Ledger.h"
#include "LedgerError.h"
#include "LedgerNames.h"
#include "Logging.h"
#include "Schema.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

namespace {

// Has to match the page size that Ledger::prepareConnection sets, because check() uses it to
// refuse a file that ends inside a page: 8192 bytes are two whole pages, while 10000 leave 1808
// over.
constexpr qint64 kPageSize = 4096;
// A writer elsewhere holds the ledger a few seconds at most (its busy timeout).
constexpr int kBusyRetries = 200;
// With kBusyRetries this bounds the sleeping in writeCopy() to 200 × 50 ms = 10 s, longer than the
// few seconds a writer holds the ledger.
constexpr int kBusyWaitMs = 50;

// One raw connection, closed with the object.
class Connection final
{
public:
    Connection() = default;
    // Closing a null handle does nothing, so this also suits an object that was never opened or
    // whose close() has already run.
    ~Connection() { sqlite3_close_v2(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens and keys; false (with the engine's code in *rc) when the file cannot be opened.
    bool open(const QString& path, const QByteArray& key, int flags, int* rc)
    {
        const QByteArray file = QFile::encodeName(path);
        *rc = sqlite3_open_v2(file.constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        // The engine usually hands out a handle even when opening fails; it stays in m_db and the
        // destructor releases it.
        if (*rc != SQLITE_OK)
            return false;
        Ledger::prepareConnection(m_db, key);
        // Every page passes once: a small cache keeps the copy's memory low
        // beside the program's own connection.
        sqlite3_exec(m_db, "PRAGMA cache_size = -2048", nullptr, nullptr, nullptr);
        return true;
    }
    sqlite3* db() const { return m_db; }
    QString errorText() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }
    // Hands back the result that the destructor would drop, and clears m_db so the destructor does
    // not close the same handle again.
    int close()
    {
        const int rc = sqlite3_close_v2(m_db);
        m_db = nullptr;
        return rc;
    }

    // The first column of the first row, as text; nothing when the statement fails.
    bool firstValue(const char* sql, QString* value) const
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return false;
        }
        // A statement that yields no row gives false too, and *value then keeps what it held
        // before.
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            *value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        // The column text belongs to the statement, so it has to be copied into the QString before
        // this frees it.
        sqlite3_finalize(stmt);
        return rc == SQLITE_ROW;
    }

private:
    sqlite3* m_db = nullptr;
};

// Removes the file when it goes out of scope, unless it was kept.
class PartFile final
{
public:
    explicit PartFile(const QString& path) : m_path(path) {}
    // Covers every way out by exception. Once the rename has succeeded keep() must be called,
    // since the file then lives under its final name.
    ~PartFile()
    {
        if (!m_kept)
            QFile::remove(m_path);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    void keep() { m_kept = true; }

private:
    QString m_path;
    bool m_kept = false;
};

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString engineReason(int rc, const QString& text)
{
    // Extended result codes carry the primary code in their low byte: 266 (SQLITE_IOERR_READ) &
    // 0xff is 10 (SQLITE_IOERR). The mask lets every variant of a code match its primary one.
    if ((rc & 0xff) == SQLITE_FULL)
        return QStringLiteral("磁盘空间不足");
    return text;
}

// A renamed file survives a power cut once its folder is flushed too.
void syncFolder(const QString& dir)
{
    // A folder that cannot be opened is passed over in silence: the rename has already taken
    // effect by now, so the callers still report success.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool renameOver(const QString& from, const QString& to)
{
    // POSIX rename replaces an existing target in one step, which QFile::rename refuses to do. It
    // works only within one file system, so both callers put the part file in the target's own
    // folder. On failure errno holds the reason, and the callers read it at once.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// backup/ as a folder that exists; throws when it is something else or cannot be made.
void makeFolder(const QString& backupDir)
{
    const QFileInfo info(backupDir);
    // exists() follows links and is false for a dangling one; isSymLink() catches that case, so it
    // is reported as no folder instead of reaching mkpath. A link to a real folder passes isDir().
    if (info.exists() || info.isSymLink()) {
        if (!info.isDir())
            throw LedgerError(QStringLiteral("无法备份账簿：“%1”不是文件夹").arg(shown(backupDir)),
                              LedgerError::Kind::File);
        return;
    }
    if (!QDir().mkpath(backupDir))
        throw LedgerError(QStringLiteral("无法备份账簿：不能建立文件夹“%1”").arg(shown(backupDir)),
                          LedgerError::Kind::File);
}

// The copy itself, without the thinning out.
QString writeCopy(const QString& ledgerPath, const QByteArray& key, const QString& backupDir,
                  const QDateTime& at)
{
    makeFolder(backupDir);
    const QDir dir(backupDir);
    // Leftovers of a copy that was cut off go first.
    for (const QString& stale :
         dir.entryList({QStringLiteral(".kvt-*.bak.part")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(stale));
    // Two copies in one second get the next free second's name.
    QDateTime moment = at;
    // The final rename would silently replace a file of the same name, so a free name is sought
    // first. If kvt-20240305-120000.bak is there, the copy becomes kvt-20240305-120001.bak, a
    // second later than it was asked for.
    while (QFileInfo::exists(dir.filePath(LedgerBackups::fileName(moment))))
        moment = moment.addSecs(1);
    const QString target = dir.filePath(LedgerBackups::fileName(moment));
    // The leading dot and the .part ending keep an unfinished copy out of the kvt-*.bak filters
    // used for listing and thinning. The dot also makes it a hidden file, which is why the sweep
    // for leftovers needs QDir::Hidden.
    const QString part =
        dir.filePath(QLatin1Char('.') + LedgerBackups::fileName(moment) + QStringLiteral(".part"));
    // Builds the error without throwing it. The message names the final path, not the part file,
    // which is gone by the time anyone reads it.
    auto failed = [&](const QString& reason) {
        return LedgerError(QStringLiteral("无法写入备份“%1”：%2").arg(shown(target), reason),
                           LedgerError::Kind::File);
    };

    // Declared outside the inner block so that, on an exception, both connections are closed
    // before the part file is removed.
    PartFile partFile(part);
    {
        // Read-write, so a journal left by a writer that died is rolled back first.
        Connection source;
        int rc = SQLITE_OK;
        // Without SQLITE_OPEN_CREATE a missing ledger is an error here; no empty one is made and
        // then backed up.
        if (!source.open(ledgerPath, key, SQLITE_OPEN_READWRITE, &rc))
            throw LedgerError(QStringLiteral("无法备份账簿：无法打开“%1”：%2")
                                  .arg(shown(ledgerPath), QString::fromUtf8(sqlite3_errstr(rc))),
                              LedgerError::Kind::Engine, rc & 0xff);
        Connection copy;
        if (!copy.open(part, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &rc))
            throw failed(QString::fromUtf8(sqlite3_errstr(rc)));
        // The engine records a backup's errors on the destination connection, so the message is
        // read from copy, not from source.
        sqlite3_backup* backup = sqlite3_backup_init(copy.db(), "main", source.db(), "main");
        if (!backup)
            throw failed(engineReason(sqlite3_errcode(copy.db()), copy.errorText()));
        // All pages in one step: one read transaction on the ledger, one consistent state.
        int stepped = sqlite3_backup_step(backup, -1);
        // Only busy and locked can pass with time; any other code ends the loop at once. The same
        // backup object goes on being used, so a retry needs no new setup.
        for (int tries = 0; (stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED) && tries < kBusyRetries;
             ++tries) {
            sqlite3_sleep(kBusyWaitMs);
            stepped = sqlite3_backup_step(backup, -1);
        }
        // Must run whatever the steps returned, as it releases the backup object, and therefore
        // comes before the throws. A busy or locked step does not show in its result, so stepped
        // is judged first and finished separately.
        const int finished = sqlite3_backup_finish(backup);
        if (stepped != SQLITE_DONE) {
            const int code = stepped == SQLITE_OK ? finished : stepped;
            // These two codes speak of unreadable pages, and the pages are read from the ledger,
            // so its connection has the fitting text. For other codes, such as a full disk, the
            // copy's text is used.
            const bool sourceFault = (code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT;
            throw failed(engineReason(code, sourceFault ? source.errorText() : copy.errorText()));
        }
        if (finished != SQLITE_OK)
            throw failed(engineReason(finished, copy.errorText()));
        // Closed by hand so that a failure is reported, and before check() opens the same file
        // through a connection of its own.
        if (copy.close() != SQLITE_OK)
            throw failed(QStringLiteral("无法关闭文件"));
    }
    // Anything but Intact stops here, Newer included, so a ledger with a schema above
    // Schema::kVersion gets no copy.
    if (LedgerBackups::check(part, key) != LedgerBackups::State::Intact)
        throw failed(QStringLiteral("写入的副本未通过校验"));
    // Narrowed to the owner while the file still has its part name, ahead of the rename that makes
    // it visible as a copy.
    QFile(part).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!renameOver(part, target))
        throw failed(QString::fromLocal8Bit(std::strerror(errno)));
    partFile.keep();
    syncFolder(backupDir);
    return target;
}

// The copy just written always stays, whatever the counts say.
void thinOut(const QString& backupDir, const LedgerBackups::Counts& counts, const QString& written)
{
    const QDir dir(backupDir);
    // The names go through toRemove(), which may well pick the copy just written: with all counts
    // at 0 it returns every copy. The comparison with written is what saves that one. A file that
    // cannot be removed is only logged, since the new copy is already in place.
    const QStringList names = dir.entryList({QStringLiteral("kvt-*.bak")}, QDir::Files);
    for (const QString& name : LedgerBackups::toRemove(names, counts))
        if (name != QFileInfo(written).fileName() && !QFile::remove(dir.filePath(name)))
            qCWarning(zbData).noquote() << "old backup not removed:" << name;
}

// Copies the bytes and flushes them to the disk.
void copyBytes(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw LedgerError(QStringLiteral("无法读取备份“%1”：%2").arg(shown(from), in.errorString()),
                          LedgerError::Kind::File);
    QFile out(to);
    // Truncate clears what an interrupted restore left under this name. The owner-only rights
    // apply when the file is newly created.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw LedgerError(QStringLiteral("无法写入“%1”：%2").arg(shown(to), out.errorString()),
                          LedgerError::Kind::File);
    // Copies in blocks of 1 MiB, so memory use does not grow with the backup. An empty block alone
    // is no failure; it needs an error on the device too.
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            throw LedgerError(QStringLiteral("无法读取备份“%1”：%2").arg(shown(from), in.errorString()),
                              LedgerError::Kind::File);
        // A short write, as on a full disk, counts as a failure.
        if (out.write(block) != block.size())
            throw LedgerError(QStringLiteral("无法写入“%1”：%2").arg(shown(to), out.errorString()),
                              LedgerError::Kind::File);
    }
    // flush() moves Qt's buffer to the system and fsync() moves it on to the disk, so the order
    // cannot be swapped. Both come before restore() renames the file; otherwise a power cut could
    // leave the ledger's name on incomplete data.
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw LedgerError(QStringLiteral("无法写入“%1”：%2").arg(shown(to), out.errorString()),
                          LedgerError::Kind::File);
}

} // namespace

QString LedgerBackups::folderFor(const QString& ledgerPath)
{
    return QFileInfo(ledgerPath).absoluteDir().filePath(QStringLiteral("backup"));
}

QString LedgerBackups::fileName(const QDateTime& at)
{
    // The quoted parts are literal: 5 March 2024, 14:07:09 gives kvt-20240305-140709.bak. timeOf()
    // reads this form back, so the two patterns have to change together.
    return at.toString(QStringLiteral("'kvt-'yyyyMMdd-HHmmss'.bak'"));
}

QDateTime LedgerBackups::timeOf(const QString& fileName)
{
    // Anchored at both ends, so part files and names with additions do not match.
    static const QRegularExpression form(QStringLiteral("^kvt-(\\d{8}-\\d{6})\\.bak$"));
    const QRegularExpressionMatch match = form.match(fileName);
    if (!match.hasMatch())
        return {};
    // Eight and six digits may still be no real moment: 20240230-120000 fits the form but yields
    // an invalid QDateTime, so callers test isValid().
    return QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
}

bool LedgerBackups::hasCopyOn(const QString& backupDir, const QDate& day)
{
    // The wildcard also lets through names such as kvt-20240305-x.bak, which timeOf() then
    // rejects. Only names are looked at, so a damaged copy counts as well; a missing folder gives
    // false.
    const QString pattern = QStringLiteral("kvt-%1-*.bak").arg(day.toString(QStringLiteral("yyyyMMdd")));
    const QStringList names = QDir(backupDir).entryList({pattern}, QDir::Files);
    return std::any_of(names.begin(), names.end(),
                       [](const QString& name) { return timeOf(name).isValid(); });
}

QString LedgerBackups::write(const QString& ledgerPath, const QByteArray& key, const QString& backupDir,
                             const Counts& counts, const QDateTime& at)
{
    // Thinning waits for a finished copy: when writeCopy() throws, no older copy has been touched.
    const QString path = writeCopy(ledgerPath, key, backupDir, at);
    thinOut(backupDir, counts, path);
    return path;
}

QStringList LedgerBackups::toRemove(const QStringList& names, const Counts& counts)
{
    struct Named
    {
        QString name;
        QDateTime at;
    };
    QList<Named> copies;
    for (const QString& name : names) {
        // Names that give no time never enter copies, so they can be neither kept nor returned for
        // removal.
        const QDateTime at = timeOf(name);
        if (at.isValid())
            copies.append({name, at});
    }
    // Newest first, which keepPer relies on; equal times fall back to the name, so the result does
    // not depend on the input's order.
    std::sort(copies.begin(), copies.end(),
              [](const Named& a, const Named& b) { return a.at != b.at ? a.at > b.at : a.name > b.name; });
    QSet<QString> kept;
    // Newest first: the first copy met in a period is that period's newest.
    auto keepPer = [&](int count, auto periodOf) {
        QSet<qint64> periods;
        for (const Named& copy : copies) {
            // Only periods that hold a copy are counted, not calendar days. With a count of 2 and
            // copies on 1, 2 and 20 March, those of 20 and 2 March stay. A count of 0 keeps
            // nothing.
            if (periods.size() >= count)
                break;
            const qint64 period = periodOf(copy.at.date());
            if (!periods.contains(period)) {
                periods.insert(period);
                kept.insert(copy.name);
            }
        }
    };
    keepPer(counts.daily, [](const QDate& d) { return d.toJulianDay(); });
    keepPer(counts.weekly, [](const QDate& d) {
        int year = 0;
        // weekNumber() also gives the year the ISO week belongs to, which can differ from the
        // date's own: 30 December 2024 is in week 1 of 2025 and gives 202501, the same as 2
        // January 2025. With d.year() that week would be split in two.
        const int week = d.weekNumber(&year);
        return qint64(year) * 100 + week;
    });
    keepPer(counts.monthly, [](const QDate& d) { return qint64(d.year()) * 100 + d.month(); });
    // A copy goes only if none of the three rules kept it. With counts 1, 1 and 2 and copies from
    // 20 February, 5 March 09:00 and 5 March 18:00, the day and week rules keep 18:00, the month
    // rule keeps 18:00 and 20 February, and only 09:00 is removed.
    QStringList removed;
    for (const Named& copy : copies)
        if (!kept.contains(copy.name))
            removed.append(copy.name);
    return removed;
}

LedgerBackups::State LedgerBackups::check(const QString& path, const QByteArray& key, qint64* entries)
{
    // Set first, so every early return leaves 0 behind.
    if (entries)
        *entries = 0;
    const QFileInfo info(path);
    // Cheap tests before any keying. Size 0 needs its own test, because 0 % 4096 is 0 and the
    // engine would take an empty file for a new, empty database.
    if (!info.isFile() || info.size() == 0 || info.size() % kPageSize != 0)
        return State::Damaged;
    Connection copy;
    int rc = SQLITE_OK;
    // Both ways open() can fail, false and an exception from keying, become Damaged, so list() can
    // go on with the next copy.
    try {
        if (!copy.open(path, key, SQLITE_OPEN_READONLY, &rc))
            return State::Damaged;
    } catch (const LedgerError&) {
        return State::Damaged;
    }
    QString value;
    // A wrong key or a changed byte in the first page fails here.
    if (!copy.firstValue("SELECT count(*) FROM sqlite_master", &value))
        return State::Damaged;
    // A sound database answers with the single row "ok"; otherwise the first row is already a
    // problem report, so one row is enough.
    if (!copy.firstValue("PRAGMA integrity_check", &value) || value != QLatin1String("ok"))
        return State::Damaged;
    if (!copy.firstValue("PRAGMA user_version", &value))
        return State::Damaged;
    const int version = value.toInt();
    // Also proves that the journal table is there: an intact database without it counts as
    // Damaged.
    const QByteArray count = QByteArrayLiteral("SELECT count(*) FROM ") + LedgerNames::kJournal.toUtf8();
    if (!copy.firstValue(count.constData(), &value))
        return State::Damaged;
    if (entries)
        *entries = value.toLongLong();
    // Decided last, so a Newer copy has passed the integrity check and has its entry count. An
    // older schema version is Intact.
    return version > Schema::kVersion ? State::Newer : State::Intact;
}

QList<LedgerBackups::Copy> LedgerBackups::list(const QString& backupDir, const QByteArray& key)
{
    QList<Copy> copies;
    const QDir dir(backupDir);
    for (const QString& name : dir.entryList({QStringLiteral("kvt-*.bak")}, QDir::Files)) {
        Copy copy;
        copy.at = timeOf(name);
        if (!copy.at.isValid())
            continue;
        copy.path = dir.filePath(name);
        copy.size = QFileInfo(copy.path).size();
        // Reads the whole file for the integrity check, so listing takes longer with each copy and
        // its size. Damaged copies stay in the list with their state.
        copy.state = check(copy.path, key, &copy.entries);
        copies.append(copy);
    }
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.at > b.at; });
    return copies;
}

QString LedgerBackups::restore(const QString& ledgerPath, const QByteArray& key, const QString& backupFile,
                               const QString& backupDir)
{
    const QString name = QFileInfo(backupFile).fileName();
    // Comes before anything is written, so a refused backup leaves both the ledger and the backup
    // folder unchanged.
    switch (check(backupFile, key)) {
    case State::Damaged:
        throw LedgerError(QStringLiteral("备份“%1”已损坏，不能恢复").arg(name), LedgerError::Kind::File);
    case State::Newer:
        throw LedgerError(QStringLiteral("备份“%1”由较新版本的程序写入，不能恢复").arg(name),
                          LedgerError::Kind::File);
    case State::Intact:
        break;
    }
    // The current ledger first, so the restore can itself be undone. No thinning
    // out here: it could take away the very copy being restored.
    const QString old = writeCopy(ledgerPath, key, backupDir, QDateTime::currentDateTime());
    const QFileInfo ledger(ledgerPath);
    const QString part =
        ledger.absoluteDir().filePath(QLatin1Char('.') + ledger.fileName() + QStringLiteral(".restore"));
    PartFile partFile(part);
    copyBytes(backupFile, part);
    // Checks the new file itself, not the backup again, while the ledger is still untouched. If
    // this or a later step fails, the copy of the current ledger made above stays in backupDir.
    if (check(part, key) != State::Intact)
        throw LedgerError(QStringLiteral("备份“%1”复制后未通过校验，账簿保持原样").arg(name),
                          LedgerError::Kind::File);
    // One rename: the ledger's name points at the old file or at the restored one.
    if (!renameOver(part, ledgerPath))
        throw LedgerError(QStringLiteral("无法替换账簿“%1”：%2")
                              .arg(shown(ledgerPath), QString::fromLocal8Bit(std::strerror(errno))),
                          LedgerError::Kind::File);
    // A connection opened before the rename still reads the replaced file; it has to be opened
    // again to see the restored ledger.
    partFile.keep();
    syncFolder(ledger.absolutePath());
    return old;
}
