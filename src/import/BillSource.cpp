/*
 * Loads a bill file into memory, settles its kind from the bytes, and later turns it into a
 * CsvTable. open() fills either m_bytes or m_archive, and table() follows the kind chosen there.
 * An archive entry is unpacked first and its bytes are then told apart again, as an entry may be
 * CSV or workbook.
 */
#include "BillSource.h"

#include "XlsxSheet.h"

#include <utility>

namespace {

// Of a ZIP entry's read, its unpacking takes this part of the progress, its records the rest.
constexpr int kReadShare = 300;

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
    // An empty progress stays empty, so code that tests for one before calling, as reportRecord
    // does, still works.
    if (!whole)
        return {};
    return [whole, from, to](int permille) {
        // With from 300 and to 1000, a step's 500 becomes 300 + 700 * 500 / 1000 = 650.
        return whole(from + (to - from) * qBound(0, permille, 1000) / 1000);
    };
}

} // namespace

BillSource BillSource::open(const QString& path, const CsvTable::Progress& progress)
{
    BillSource source;
    source.m_path = path;
    QByteArray bytes = CsvTable::readBytes(path, progress);
    // Tested before isZip, which an .xlsx package would also pass.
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
    // entry is a position in bills() and must be in range; chosen.index is the archive's own
    // number, which differs once other entries are left out.
    const BillArchive::Entry& chosen = m_archive->bills().at(entry);
    QByteArray bytes =
        m_archive->read(chosen.index, password, CsvTable::kMaxBytes, part(progress, 0, kReadShare));
    return recordsOf(std::move(bytes), chosen.name, part(progress, kReadShare, 1000));
}
