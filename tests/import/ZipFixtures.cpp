#include "ZipFixtures.h"

#include <list>
#include <QFile>
#include <QtEndian>
#include <zip.h>

namespace ZipFixtures {
namespace {

zip_uint16_t method(Encryption encryption)
{
    switch (encryption) {
    case Encryption::None:
        return ZIP_EM_NONE;
    case Encryption::Traditional:
        return ZIP_EM_TRAD_PKWARE;
    case Encryption::Aes128:
        return ZIP_EM_AES_128;
    case Encryption::Aes192:
        return ZIP_EM_AES_192;
    case Encryption::Aes256:
        return ZIP_EM_AES_256;
    }
    return ZIP_EM_NONE;
}

quint32 u32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 u16(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

// Makes the central directory and the local header of each entry with a
// declaredSize claim it as the uncompressed size.
void declareSizes(QByteArray& archive, const QVector<Entry>& entries)
{
    const qsizetype end = archive.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    if (end < 0)
        qFatal("ZipFixtures: no end record");
    qsizetype at = u32(archive, end + 16);
    for (const Entry& entry : entries) {
        if (u32(archive, at) != 0x02014b50)
            qFatal("ZipFixtures: central directory not where the end record says");
        if (entry.declaredSize >= 0) {
            put32(archive, at + 24, quint32(entry.declaredSize));
            const qsizetype local = u32(archive, at + 42);
            if (u16(archive, local + 6) & 0x0008)
                qFatal("ZipFixtures: an entry with a data descriptor");
            put32(archive, local + 22, quint32(entry.declaredSize));
        }
        at += 46 + u16(archive, at + 28) + u16(archive, at + 30) + u16(archive, at + 32);
    }
}

} // namespace

QByteArray zip(const QVector<Entry>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* output = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!output)
        qFatal("ZipFixtures: %s", zip_error_strerror(&error));
    zip_source_keep(output);
    zip_t* archive = zip_open_from_source(output, ZIP_TRUNCATE, &error);
    if (!archive)
        qFatal("ZipFixtures: %s", zip_error_strerror(&error));
    // libzip reads the entries' bytes only when the archive is closed.
    std::list<QByteArray> kept;
    bool lies = false;
    for (const Entry& entry : entries) {
        const QByteArray& bytes = kept.emplace_back(entry.bytes);
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const QByteArray name = entry.rawName.isEmpty() ? entry.name.toUtf8() : entry.rawName;
        // Guessing never sets the UTF-8 flag; saying UTF-8 does.
        const zip_flags_t encoding = entry.rawName.isEmpty() ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS;
        const zip_int64_t index = source ? zip_file_add(archive, name.constData(), source, encoding) : -1;
        if (index < 0) {
            zip_source_free(source);
            qFatal("ZipFixtures: cannot add %s: %s", name.constData(), zip_strerror(archive));
        }
        const auto at = zip_uint64_t(index);
        // No zip_file_set_mtime: libzip 1.7 then checks a traditional password against
        // another time than it encrypted with, and refuses the right one.
        if (zip_set_file_compression(archive, at, entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0)
            qFatal("ZipFixtures: %s", zip_strerror(archive));
        if (entry.encryption != Encryption::None &&
            zip_file_set_encryption(archive, at, method(entry.encryption), entry.password.constData()) != 0)
            qFatal("ZipFixtures: cannot encrypt %s: %s", name.constData(), zip_strerror(archive));
        lies = lies || entry.declaredSize >= 0;
    }
    if (zip_close(archive) != 0)
        qFatal("ZipFixtures: %s", zip_strerror(archive));

    QByteArray result;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(output, &stat) != 0 || zip_source_open(output) != 0)
        qFatal("ZipFixtures: cannot read the archive back");
    result.resize(qsizetype(stat.size));
    if (zip_source_read(output, result.data(), stat.size) != zip_int64_t(stat.size))
        qFatal("ZipFixtures: archive read back short");
    zip_source_close(output);
    zip_source_free(output);
    zip_error_fini(&error);
    if (lies)
        declareSizes(result, entries);
    return result;
}

bool writeFile(const QString& path, const QVector<Entry>& entries)
{
    const QByteArray bytes = zip(entries);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.flush();
}

} // namespace ZipFixtures
