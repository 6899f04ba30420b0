/*
 * Keeps secret bytes in libsodium allocations that have one owner at a time. The sizing
 * constructor takes its memory from guardedBytes, and copyOf and utf8Of build on that constructor,
 * so they share its handling of failure and of size zero. Moves hand the pointer over, and the
 * destructor frees what is still held. An empty object is a null pointer with size 0, a state that
 * comparison and view() test for before they touch the memory.
 */
#include "SecretBytes.h"

#include "LedgerError.h"

#include <cstring>
#include <sodium.h>

namespace {

unsigned char* guardedBytes(qsizetype size)
{
    // Calling sodium_init again is harmless: it returns 1 once the library is ready, and a
    // negative result alone means failure.
    if (sodium_init() < 0)
        throw LedgerError(QStringLiteral("无法初始化密码库"));
    void* bytes = sodium_malloc(size_t(size));
    if (!bytes)
        throw LedgerError(QStringLiteral("内存不足，无法保管密钥"));
    // sodium_malloc fills new memory with a non-zero pattern, so the zero-filled promise of the
    // constructor rests on this line.
    sodium_memzero(bytes, size_t(size));
    return static_cast<unsigned char*>(bytes);
}

} // namespace

SecretBytes::SecretBytes(qsizetype size)
{
    // A negative size stops here too; cast to size_t it would ask for an enormous block.
    if (size <= 0)
        return;
    m_data = guardedBytes(size);
    m_size = size;
}

SecretBytes::~SecretBytes()
{
    // sodium_free wipes the bytes before it gives the pages back.
    if (m_data)
        sodium_free(m_data);
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : m_data(other.m_data), m_size(other.m_size)
{
    // The source has to forget the block, or both destructors would free it.
    other.m_data = nullptr;
    other.m_size = 0;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    // Without this test a self-move would free the block and lose the bytes.
    if (this != &other) {
        if (m_data)
            sodium_free(m_data);
        m_data = other.m_data;
        m_size = other.m_size;
        other.m_data = nullptr;
        other.m_size = 0;
    }
    return *this;
}

SecretBytes SecretBytes::copyOf(const char* data, qsizetype size)
{
    SecretBytes copy(size);
    // For an empty source both pointers may be null, which memcpy does not accept even for length
    // 0.
    if (size > 0)
        std::memcpy(copy.m_data, data, size_t(size));
    return copy;
}

SecretBytes SecretBytes::utf8Of(const QString& text)
{
    // Encoded straight into guarded memory, so no plain heap copy of the password
    // is left behind; byte for byte as toUtf8() (a lone surrogate becomes '?').
    const qsizetype length = text.size();
    const QChar* const chars = text.constData();
    const auto isPair = [&](qsizetype i) {
        return chars[i].isHighSurrogate() && i + 1 < length && chars[i + 1].isLowSurrogate();
    };
    qsizetype size = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = chars[i].unicode();
        // These sizes must match what the second loop writes, or it would run past the block. "é€"
        // gives 2 + 3 = 5 bytes; a lone surrogate counts 1 for its '?'.
        if (c < 0x80 || chars[i].isSurrogate())
            size += isPair(i) ? 4 : 1;
        else
            size += c < 0x800 ? 2 : 3;
        if (isPair(i))
            ++i;
    }
    SecretBytes bytes(size);
    unsigned char* out = bytes.m_data;
    for (qsizetype i = 0; i < length; ++i) {
        const char32_t c = chars[i].unicode();
        if (isPair(i)) {
            // U+1F600, stored as D83D DE00, becomes F0 9F 98 80.
            const char32_t point = QChar::surrogateToUcs4(chars[i], chars[i + 1]);
            *out++ = static_cast<unsigned char>(0xf0 | (point >> 18));
            *out++ = static_cast<unsigned char>(0x80 | ((point >> 12) & 0x3f));
            *out++ = static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3f));
            *out++ = static_cast<unsigned char>(0x80 | (point & 0x3f));
            ++i;
        } else if (chars[i].isSurrogate()) {
            *out++ = '?';
        } else if (c < 0x80) {
            *out++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<unsigned char>(0xc0 | (c >> 6));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3f));
        } else {
            *out++ = static_cast<unsigned char>(0xe0 | (c >> 12));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3f));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3f));
        }
    }
    return bytes;
}

bool SecretBytes::operator==(const SecretBytes& other) const
{
    if (m_size != other.m_size)
        return false;
    // Unlike memcmp, sodium_memcmp takes equally long wherever the first difference lies.
    return m_size == 0 || sodium_memcmp(m_data, other.m_data, size_t(m_size)) == 0;
}

QByteArray SecretBytes::view() const
{
    if (m_size == 0)
        return {};
    return QByteArray::fromRawData(constChars(), m_size);
}

void SecretBytes::wipe(QString& text)
{
    // Zeroed where the characters lie, then emptied without giving the buffer back.
    // A text shared with another holder is detached first: only this copy is zeroed.
    if (!text.isEmpty())
        sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.truncate(0);
}

void SecretBytes::wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
    bytes.truncate(0);
}
