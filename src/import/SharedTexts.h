#pragma once

#include <QSet>
#include <QString>

// Hands out one shared copy of texts that repeat, such as a bill's categories,
// counterparties and statuses: a million rows then hold a few hundred strings
// instead of a million. Past a bound it keeps no new texts, so unique ones cost
// nothing more than they would anyway.
class SharedTexts final
{
public:
    QString shared(const QString& text);

private:
    static constexpr int kMaxTexts = 1 << 16;
    QSet<QString> m_texts;
};
