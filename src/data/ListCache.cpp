/*
 * Serves list entries from memory while a file's size and time still match a reading that was old
 * enough to rely on. Otherwise it reads the bytes and parses them only when they differ, so an
 * unchanged list keeps its version.
 */
#include "ListCache.h"

#include "ListFiles.h"

#include <QFileInfo>

namespace {
// Wider than the coarsest file time in use (two seconds on FAT).
constexpr qint64 kTimeGrainMs = 2000;
} // namespace

ListCache& ListCache::shared()
{
    static ListCache cache;
    return cache;
}

ListCache::Lines ListCache::read(const QString& path)
{
    // Taken before the read: a file modified 1 second before this moment is within the 2000 ms
    // grain, so the next call reads it again.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfo info(path);
    const qint64 size = info.isFile() ? info.size() : -1;
    const QDateTime modified = info.lastModified().toUTC();

    auto kept = m_files.find(path);
    if (kept != m_files.end() && kept->stampTrusted && size >= 0 && kept->size == size &&
        kept->modified == modified)
        return kept->lines;

    QByteArray bytes;
    try {
        bytes = ListFiles::readBytes(path);
    } catch (...) {
        m_files.remove(path);
        throw;
    }
    if (kept == m_files.end())
        kept = m_files.insert(path, Kept{});
    if (kept->lines.version == 0 || kept->bytes != bytes) {
        kept->lines = {ListFiles::entriesOf(bytes), ++m_lastVersion};
        kept->bytes = std::move(bytes);
    }
    kept->size = size;
    kept->modified = modified;
    kept->stampTrusted = modified.isValid() && modified.msecsTo(now) > kTimeGrainMs;
    return kept->lines;
}
