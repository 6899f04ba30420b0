/*
 * Lists the bills in a ZIP archive held in memory and unpacks one of them at a time, without
 * writing files. open() checks every entry and keeps those that look like bills, each with its
 * index in the archive; read() takes that index. Both work on one shared Archive, which holds the
 * bytes and the libzip handle reading from them. Problems with the archive become an ImportError
 * for the user, while a missing or wrong password has its own exception.
 */
#include "BillArchive.h"

#include "ImportError.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <QByteArrayView>
#include <QFileInfo>
#include <QStringDecoder>
#include <stdexcept>
#include <zip.h>

namespace {

// Read in pieces of this size, so progress moves and the limit is checked often.
constexpr qint64 kChunk = 256 * 1024;
// Entry names are cut to this many characters in messages.
constexpr int kShownName = 100;

QString displayName(const QString& path)
{
    // A path that ends in a separator has no file name; the whole path is shown then.
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// An entry's name as a message shows it: on one line and not endless.
QString shownName(QString name)
{
    for (QChar& c : name) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    // Cuts to 99 characters and adds an ellipsis, 100 in all.
    if (name.size() > kShownName)
        name = name.left(kShownName - 1) + QChar(0x2026);
    return name;
}

// Uses a larger unit only when it divides evenly, so the text is exact: 2097152 gives "2 MB", but
// 1536 stays "1536 字节".
QString sizeText(qint64 bytes)
{
    constexpr qint64 kKb = 1024;
    constexpr qint64 kMb = 1024 * 1024;
    if (bytes >= kMb && bytes % kMb == 0)
        return QStringLiteral("%1 MB").arg(bytes / kMb);
    if (bytes >= kKb && bytes % kKb == 0)
        return QStringLiteral("%1 KB").arg(bytes / kKb);
    return QStringLiteral("%1 字节").arg(bytes);
}

ImportError damagedArchive(const QString& file)
{
    return ImportError(QStringLiteral("文件“%1”已损坏或不完整，无法读取").arg(file));
}

ImportError damagedEntry(const QString& file, const QString& entry)
{
    return ImportError(QStringLiteral("文件“%1”中的“%2”已损坏，无法读取").arg(file, shownName(entry)));
}

ImportError tooLarge(const QString& file, const QString& entry, qint64 limit)
{
    return ImportError(QStringLiteral("文件“%1”中的“%2”解压后超过 %3，无法导入")
                           .arg(file, shownName(entry), sizeText(limit)));
}

// The name as stored, decoded. libzip gives the stored bytes (raw) and, read
// strictly, the same bytes only when the entry is flagged UTF-8 (else it turns
// them from CP437, which changes any byte above 127).
QString entryName(zip_t* zip, zip_uint64_t index)
{
    const char* raw = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
    if (!raw)
        return QString();
    const char* strict = zip_get_name(zip, index, ZIP_FL_ENC_STRICT);
    const bool flagged = strict && std::strcmp(raw, strict) == 0;
    const QByteArrayView bytes(raw, qsizetype(std::strlen(raw)));
    // Names in plain ASCII are valid UTF-8 and take this branch too. Other names without the flag
    // are read as GB18030 only when their bytes cannot be UTF-8.
    if (flagged || bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    QStringDecoder gb18030("GB18030");
    return gb18030.decode(bytes);
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Whether the path, unpacked, would stay inside the folder it is unpacked into.
bool staysInside(const QString& name)
{
    if (!name.isEmpty() && isSeparator(name.front()))
        return false;
    // A drive letter counts even without a separator after it, as in "C:a.csv".
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter() &&
        name.at(0).unicode() < 128)
        return false;
    qsizetype start = 0;
    // Runs one step past the last character so that the final part is checked as well. Only a part
    // that is exactly ".." counts: "a..b.csv" passes, while "a/../b.csv" is refused although it
    // would end up inside.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i == name.size() || isSeparator(name.at(i))) {
            if (QStringView(name).sliced(start, i - start) == QLatin1String(".."))
                return false;
            start = i + 1;
        }
    }
    return true;
}

bool isBill(const QString& name)
{
    // A trailing separator marks a folder, even one named "x.csv/".
    if (name.isEmpty() || isSeparator(name.back()))
        return false;
    // macOS puts companion files such as "._bill.csv" under this top folder. They end like bills
    // but hold only file metadata.
    const auto top = std::find_if(name.begin(), name.end(), isSeparator);
    if (top != name.end() && QStringView(name.begin(), top) == QLatin1String("__MACOSX"))
        return false;
    return name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
}

// What a libzip error while opening or reading an entry means to the user.
[[noreturn]] void throwEntryError(int code, bool encrypted, const QString& file, const QString& entry)
{
    switch (code) {
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD:
        throw BillArchive::WrongPassword();
    case ZIP_ER_CRC:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_ZLIB:
        // A wrong password that gets past the check decrypts to noise.
        if (encrypted)
            throw BillArchive::WrongPassword();
        throw damagedEntry(file, entry);
    case ZIP_ER_ENCRNOTSUPP:
        throw ImportError(
            QStringLiteral("文件“%1”中的“%2”的加密方式不受支持，无法读取").arg(file, shownName(entry)));
    case ZIP_ER_COMPNOTSUPP:
        throw ImportError(
            QStringLiteral("文件“%1”中的“%2”的压缩方式不受支持，无法读取").arg(file, shownName(entry)));
    // Running out of memory says nothing about the file, so it is not reported as damage.
    case ZIP_ER_MEMORY:
        throw std::bad_alloc();
    default:
        throw damagedEntry(file, entry);
    }
}

// Lets a unique_ptr close the entry on every way out of read(), exceptions included.
struct FileCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

// Owns the archive bytes together with the handle that reads them. The destructor body discards
// the handle before the members go, so the bytes outlive it. Copying is ruled out because two
// objects would discard one handle.
struct BillArchive::Archive
{
    Archive() = default;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive()
    {
        if (zip)
            zip_discard(zip);
    }

    QByteArray bytes; // libzip reads from these
    zip_t* zip = nullptr;
};

const char* BillArchive::WrongPassword::what() const noexcept
{
    return "wrong password";
}

bool BillArchive::isZip(const QByteArray& bytes)
{
    // A first entry's local header, or the end record of an archive with none.
    return bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06");
}

BillArchive BillArchive::open(QByteArray bytes, const QString& path)
{
    const QString file = displayName(path);
    if (!isZip(bytes))
        throw ImportError(QStringLiteral("文件“%1”不是 ZIP 压缩包，无法读取").arg(file));

    // The bytes move to their final place before libzip sees them: the source below keeps a
    // pointer into them and makes no copy. They must not be changed while the handle is open. The
    // 0 passed for freep leaves their ownership here.
    auto archive = std::make_shared<Archive>();
    archive->bytes = std::move(bytes);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(archive->bytes.constData(), zip_uint64_t(archive->bytes.size()), 0, &error);
    if (source)
        archive->zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (!archive->zip) {
        // A successful open takes over the source; after a failed one it is still ours to free. It
        // may also be null here, which zip_source_free accepts.
        zip_source_free(source);
        if (code == ZIP_ER_MEMORY)
            throw std::bad_alloc();
        if (code == ZIP_ER_MULTIDISK)
            throw ImportError(QStringLiteral("文件“%1”是分卷压缩包的一部分，无法读取").arg(file));
        throw damagedArchive(file);
    }

    BillArchive result;
    result.m_archive = std::move(archive);
    result.m_name = file;
    zip_t* zip = result.m_archive->zip;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    // Entry keeps the index as an int, so a larger count could not be represented.
    if (count < 0 || count > std::numeric_limits<int>::max())
        throw damagedArchive(file);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The size has to be known, since read() allocates its result and measures progress by it.
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            throw damagedArchive(file);
        const QString name = entryName(zip, zip_uint64_t(i));
        // Applies to all entries, not only to bills: a single path that leads outside refuses the
        // whole archive.
        if (!staysInside(name))
            throw ImportError(
                QStringLiteral("文件“%1”中的“%2”指向压缩包以外的位置，无法读取").arg(file, shownName(name)));
        if (isBill(name)) {
            // The size is an unsigned 64-bit number; capping it first keeps the conversion from
            // turning negative.
            const qint64 size = qint64(std::min<zip_uint64_t>(stat.size, std::numeric_limits<qint64>::max()));
            const bool encrypted =
                (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
            result.m_bills.append(Entry{int(i), name, size, encrypted});
        }
    }
    if (result.m_bills.isEmpty())
        throw ImportError(QStringLiteral("文件“%1”中没有 .csv 或 .xlsx 账单，无法导入").arg(file));
    return result;
}

QByteArray BillArchive::read(int index, const QString& password, qint64 limit,
                             const CsvTable::Progress& progress) const
{
    zip_t* zip = m_archive->zip;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // A wrong index is a mistake of the calling code, not of the file, hence no ImportError.
    if (index < 0 || zip_stat_index(zip, zip_uint64_t(index), 0, &stat) != 0)
        throw std::out_of_range("BillArchive::read: no such entry");
    const QString entry = entryName(zip, zip_uint64_t(index));
    const bool encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
    const qint64 declared = qint64(std::min<zip_uint64_t>(stat.size, std::numeric_limits<qint64>::max()));
    // Checked before the result is allocated, so an oversized entry is refused without reserving
    // memory for it.
    if (declared > limit)
        throw tooLarge(m_name, entry, limit);

    // An empty password is passed as null, so libzip reports that a password is missing, and
    // throwEntryError turns this into WrongPassword.
    QByteArray secret = encrypted ? password.toUtf8() : QByteArray();
    zip_file_t* opened = zip_fopen_index_encrypted(zip, zip_uint64_t(index), 0,
                                                   secret.isEmpty() ? nullptr : secret.constData());
    // Overwrites the UTF-8 copy before the error branch can leave the function. The caller's own
    // password text is not touched.
    secret.fill('\0');
    if (!opened) {
        const int code = zip_error_code_zip(zip_get_error(zip));
        // The handle is shared by later reads, for example another try with a different password,
        // so its error is reset once the code has been taken.
        zip_error_clear(zip);
        throwEntryError(code, encrypted, m_name, entry);
    }
    const std::unique_ptr<zip_file_t, FileCloser> file(opened);

    // The declared size fills the result; whatever comes past it is only counted,
    // so a header that lies costs no memory while the limit is watched.
    QByteArray bytes(qsizetype(declared), Qt::Uninitialized);
    QByteArray past;
    qint64 produced = 0;
    int reported = -1;
    for (;;) {
        zip_int64_t n;
        if (produced < declared) {
            n = zip_fread(file.get(), bytes.data() + produced,
                          zip_uint64_t(std::min(kChunk, declared - produced)));
        } else {
            // The end shows only when a read returns 0, so even an entry of exactly the declared
            // size needs a read past it. The extra buffer is made once and overwritten each round.
            if (past.isEmpty())
                past.resize(qsizetype(kChunk));
            n = zip_fread(file.get(), past.data(), zip_uint64_t(kChunk));
        }
        if (n < 0)
            throwEntryError(zip_error_code_zip(zip_file_get_error(file.get())), encrypted, m_name, entry);
        if (n == 0)
            break;
        produced += n;
        // Tested after each piece, so the output passes the limit by at most one chunk before it
        // stops.
        if (produced > limit)
            throw tooLarge(m_name, entry, limit);
        if (progress && declared > 0) {
            // With 1 MB declared, full chunks of 256 KB report 250, 500, 750 and 1000. The cap
            // holds the value at 1000 when more data comes than declared.
            const int permille = int(std::min<qint64>(1000, produced * 1000 / declared));
            if (permille != reported) {
                reported = permille;
                if (!progress(permille))
                    throw CsvTable::Stopped();
            }
        }
    }
    // With fewer bytes than declared, the end of the result would still be uninitialised; with
    // more, it would be cut off. Neither is returned.
    if (produced != declared)
        throw damagedEntry(m_name, entry);
    return bytes;
}
