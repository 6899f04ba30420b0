#pragma once

#include <QByteArray>
#include <QString>

// Bytes of a secret (a database key, a key derived from a password) held in
// libsodium's guarded memory (sodium_malloc: no swap, guard pages) and wiped
// when they go. Moves, never copies by accident.
class SecretBytes final
{
public:
    SecretBytes() = default;
    explicit SecretBytes(qsizetype size); // zero-filled
    ~SecretBytes();
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    // A copy into guarded memory; the caller wipes its own copy.
    static SecretBytes copyOf(const char* data, qsizetype size);
    static SecretBytes copyOf(const QByteArray& bytes) { return copyOf(bytes.constData(), bytes.size()); }
    // A text's UTF-8 bytes, made in guarded memory (a typed password).
    static SecretBytes utf8Of(const QString& text);

    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    const char* constChars() const { return reinterpret_cast<const char*>(m_data); }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool operator==(const SecretBytes& other) const;

    // A QByteArray over the guarded bytes, without copying, for calls that take
    // one (Ledger::open); valid while this object lives and is not moved.
    QByteArray view() const;

    // Wipes a QString's or QByteArray's characters in place (a password box's
    // text once it is taken).
    static void wipe(QString& text);
    static void wipe(QByteArray& bytes);

private:
    unsigned char* m_data = nullptr;
    qsizetype m_size = 0;
};
