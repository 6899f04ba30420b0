#include "XlsxPackage.h"

#include <algorithm>
#include <limits>

namespace {

// Progress is told about once per this many bytes inflated.
constexpr qint64 kProgressBytes = 1024 * 1024;

} // namespace

XlsxPackage::Zip XlsxPackage::open(const QByteArray& bytes, bool* damaged)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (!zip && source)
        zip_source_free(source);
    // Cut off before its directory, a ZIP still starts as one.
    *damaged = !zip && (code != ZIP_ER_NOZIP || bytes.startsWith("PK\x03\x04"));
    return Zip(zip);
}

XlsxPackage::XlsxPackage(zip_t* zip, const QString& name, const CsvTable::Progress& progress)
    : m_zip(zip), m_name(name), m_progress(progress)
{
}

zip_int64_t XlsxPackage::locate(const QString& part) const
{
    if (part.isEmpty())
        return -1;
    return zip_name_locate(m_zip, part.toUtf8().constData(), ZIP_FL_NOCASE);
}

qint64 XlsxPackage::declaredSize(zip_int64_t index) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (index < 0 || zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE))
        return -1;
    return qint64(std::min<zip_uint64_t>(stat.size, std::numeric_limits<qint64>::max()));
}

void XlsxPackage::plan(zip_int64_t index)
{
    const qint64 size = declaredSize(index);
    if (size > 0)
        m_planned = std::min(m_planned + size, std::numeric_limits<qint64>::max() / 2000);
}

void XlsxPackage::inflated(qint64 bytes)
{
    m_done += bytes;
    if (!m_progress || m_done < m_nextReport || m_planned <= 0)
        return;
    m_nextReport = m_done + kProgressBytes;
    // Never back: a part read again adds to the whole after some of it was told.
    m_told = std::max(m_told, int(std::min<qint64>(999, m_done * 1000 / m_planned)));
    if (!m_progress(m_told))
        throw CsvTable::Stopped();
}
