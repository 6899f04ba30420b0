/*
 * Keeps first copies of texts in a set and returns them for equal later texts.
 */
#include "SharedTexts.h"

QString SharedTexts::shared(const QString& text)
{
    if (text.isEmpty())
        return {};
    const auto found = m_texts.constFind(text);
    if (found != m_texts.cend())
        return *found;
    if (m_texts.size() < kMaxTexts)
        m_texts.insert(text);
    return text;
}
