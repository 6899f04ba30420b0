#include "BillSource.h"

#include "BillFields.h"
#include "ImportError.h"
#include "RegularFile.h"
#include "XlsxSheet.h"

#include <utility>

namespace {

// Of a read, the file's bytes take this part of the progress, its records the rest.
constexpr int kReadShare = 300;

QByteArray readBytes(const QString& path, const CsvTable::Progress& progress)
{
    using Outcome = RegularFile::Content::Outcome;
    const QString name = BillFields::displayName(path);
    RegularFile::Content content =
        RegularFile::read(path, CsvTable::kMaxBytes, [&progress](qint64 done, qint64 size) {
            return !progress || size <= 0 || progress(int(1000.0 * double(done) / double(size)));
        });
    switch (content.outcome) {
    case Outcome::Read:
        break;
    case Outcome::Folder:
        throw ImportError(QStringLiteral("无法读取文件“%1”：这是一个文件夹").arg(name));
    case Outcome::NotRegular:
        throw ImportError(QStringLiteral("无法读取文件“%1”：不是普通文件").arg(name));
    case Outcome::TooLarge:
        throw ImportError(QStringLiteral("文件“%1”超过 256 MB，无法导入").arg(name));
    case Outcome::Failed:
        throw ImportError(QStringLiteral("无法读取文件“%1”：%2").arg(name, content.error));
    case Outcome::Stopped:
        throw CsvTable::Stopped();
    }
    return std::move(content.bytes);
}

// Records from a bill's bytes, whichever of the two forms they have.
CsvTable recordsOf(QByteArray bytes, const QString& path, const CsvTable::Progress& progress)
{
    if (XlsxSheet::isWorkbook(bytes))
        return XlsxSheet::read(bytes, path, progress);
    return CsvTable::fromBytes(std::move(bytes), path, progress);
}

// The part [from, to] of a whole progress.
CsvTable::Progress part(const CsvTable::Progress& whole, int from, int to)
{
    if (!whole)
        return {};
    return [whole, from, to](int permille) {
        return whole(from + (to - from) * qBound(0, permille, 1000) / 1000);
    };
}

} // namespace

BillSource BillSource::open(const QString& path, const CsvTable::Progress& progress)
{
    BillSource source;
    source.m_path = path;
    QByteArray bytes = readBytes(path, progress);
    if (XlsxSheet::isWorkbook(bytes)) {
        source.m_kind = Kind::Workbook;
        source.m_bytes = std::move(bytes);
    } else if (BillArchive::isZip(bytes)) {
        source.m_kind = Kind::Archive;
        source.m_archive = BillArchive::open(std::move(bytes), path);
    } else {
        source.m_kind = Kind::Csv;
        source.m_bytes = std::move(bytes);
    }
    return source;
}

QVector<BillArchive::Entry> BillSource::entries() const
{
    return m_archive ? m_archive->bills() : QVector<BillArchive::Entry>();
}

bool BillSource::needsPassword(int entry) const
{
    return m_archive && entry >= 0 && entry < m_archive->bills().size() &&
           m_archive->bills().at(entry).encrypted;
}

CsvTable BillSource::table(int entry, const QString& password, const CsvTable::Progress& progress)
{
    switch (m_kind) {
    case Kind::Csv:
        return CsvTable::fromBytes(std::exchange(m_bytes, QByteArray()), m_path, progress);
    case Kind::Workbook:
        return XlsxSheet::read(std::exchange(m_bytes, QByteArray()), m_path, progress);
    case Kind::Archive:
        break;
    }
    const BillArchive::Entry& chosen = m_archive->bills().at(entry);
    QByteArray bytes =
        m_archive->read(chosen.index, password, CsvTable::kMaxBytes, part(progress, 0, kReadShare));
    return recordsOf(std::move(bytes), chosen.name, part(progress, kReadShare, 1000));
}
