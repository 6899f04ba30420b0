/*
 * Gives each distinct UTF-8 text the next id, counted from 0, and returns that id for the same
 * bytes until clear. The bytes lie end to end in one string, and a hash table of ids finds them
 * again by offset and size. A decoded QString is kept beside them, so reading a text by its id
 * needs no conversion.
 */
#include "TextPool.h"

#include <cstring>
#include <QByteArrayView>
#include <QHashFunctions>

void TextPool::clear()
{
    m_texts.clear();
    m_keys.clear();
    m_bytes.clear();
    m_slots.clear();
    m_lastId = 0;
}

bool TextPool::sameBytes(quint32 id, const char* utf8, int size) const
{
    const Key& key = m_keys[id];
    return key.size == quint32(size) && std::memcmp(m_bytes.data() + key.offset, utf8, size_t(size)) == 0;
}

void TextPool::grow()
{
    const std::size_t capacity = m_slots.empty() ? 64 : m_slots.size() * 2;
    std::vector<quint32> table(capacity, 0);
    // Ids are placed anew because a slot depends on the capacity, which stays a power of two so
    // that the mask works.
    for (quint32 id = 0; id < m_keys.size(); ++id) {
        const Key& key = m_keys[id];
        std::size_t slot = qHash(QByteArrayView(m_bytes.data() + key.offset, key.size)) & (capacity - 1);
        while (table[slot] != 0)
            slot = (slot + 1) & (capacity - 1);
        table[slot] = id + 1;
    }
    m_slots.swap(table);
}

quint32 TextPool::intern(const char* utf8, int size)
{
    if (!m_texts.empty() && sameBytes(m_lastId, utf8, size))
        return m_lastId;
    // At most half the slots are ever taken, so the probing below always ends at a free one: with
    // 32 texts stored, 64 slots become 128.
    if ((m_texts.size() + 1) * 2 > m_slots.size())
        grow();
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = qHash(QByteArrayView(utf8, size)) & mask;
    while (m_slots[slot] != 0) {
        const quint32 id = m_slots[slot] - 1;
        if (sameBytes(id, utf8, size))
            return m_lastId = id;
        slot = (slot + 1) & mask;
    }
    const auto id = quint32(m_texts.size());
    m_keys.push_back({quint32(m_bytes.size()), quint32(size)});
    m_bytes.append(utf8, size_t(size));
    m_texts.push_back(QString::fromUtf8(utf8, size));
    m_slots[slot] = id + 1;
    m_lastId = id;
    return id;
}

quint32 TextPool::intern(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return intern(utf8.constData(), int(utf8.size()));
}
