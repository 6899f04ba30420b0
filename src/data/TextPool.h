#pragma once

#include <QString>
#include <string>
#include <vector>

// Stores each distinct text of a column once and hands out a small id for it,
// so a million rows of repeated items, members and dates cost four bytes a cell.
class TextPool final
{
public:
    quint32 intern(const char* utf8, int size);
    quint32 intern(const QString& text);
    const QString& text(quint32 id) const { return m_texts[id]; }
    std::size_t size() const { return m_texts.size(); }
    void clear();

private:
    void grow();
    bool sameBytes(quint32 id, const char* utf8, int size) const;

    struct Key
    {
        quint32 offset;
        quint32 size;
    };
    std::vector<QString> m_texts;
    std::vector<Key> m_keys;
    std::string m_bytes;
    std::vector<quint32> m_slots; // open addressing; 0 is free, else id + 1
    quint32 m_lastId = 0;         // a column often repeats the text of the row before
};
