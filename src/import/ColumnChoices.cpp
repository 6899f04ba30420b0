#include "ColumnChoices.h"

#include <QComboBox>
#include <QStandardItemModel>

namespace ColumnChoices {

// A mapping drop-down: "（无）", then the header's columns in order, so entry n + 1
// is column n. A header row of thousands of columns or a name of megabytes would
// make every opening of the list lay all of it out: at most 1 000 columns are
// offered, each name shortened to 40 characters, and a shortened name's tooltip
// holds it whole up to 2 000 characters, escaped so no name is read as markup.
void fill(QComboBox* combo, const QStringList& header, int column)
{
    constexpr int kOffered = 1000;
    constexpr qsizetype kShownChars = 40;
    constexpr qsizetype kTipChars = 2000;
    const auto cut = [](const QString& text, qsizetype chars) {
        if (text.size() <= chars)
            return text;
        // Never half a character.
        const qsizetype at = text.at(chars - 1).isHighSurrogate() ? chars - 1 : chars;
        return text.left(at) + QChar(0x2026);
    };
    const int offered = int(qMin<qsizetype>(header.size(), kOffered));
    QStringList shown;
    shown.reserve(offered + 2);
    shown.append(QStringLiteral("（无）"));
    for (int i = 0; i < offered; ++i)
        shown.append(cut(header.at(i), kShownChars));
    if (header.size() > offered)
        shown.append(QStringLiteral("（另有 %1 列未列出）").arg(header.size() - offered));
    combo->clear();
    combo->addItems(shown);
    for (int i = 0; i < offered; ++i) {
        if (header.at(i).size() > kShownChars)
            combo->setItemData(i + 1,
                               QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>")
                                   .arg(cut(header.at(i), kTipChars).toHtmlEscaped()),
                               Qt::ToolTipRole);
    }
    if (header.size() > offered) {
        if (auto* entries = qobject_cast<QStandardItemModel*>(combo->model()))
            entries->item(offered + 1)->setEnabled(false);
    }
    combo->setCurrentIndex(column >= 0 && column < offered ? column + 1 : 0);
}

int chosen(const QComboBox* combo)
{
    return combo->currentIndex() - 1;
}

} // namespace ColumnChoices
