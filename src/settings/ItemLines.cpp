/*
 * Edits a text held as a list of lines, where an empty last string stands for a closing line
 * break. The moving and removing functions check the line number against entryCount before they
 * touch the list, so that last string is never treated as an entry.
 */
#include "ItemLines.h"

#include <QRegularExpression>

namespace ItemLines {

QStringList fromText(const QString& text)
{
    // CR LF stands first in the pattern so that the pair counts as one line end; otherwise
    // "a\r\nb" would gain an empty line.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineEnd);
}

QString toText(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

int entryCount(const QStringList& lines)
{
    const int count = int(lines.size());
    // Just one empty line is left out, and only at the end: {"a", "", ""} has two entries.
    return count > 0 && lines.last().isEmpty() ? count - 1 : count;
}

bool moveUp(QStringList& lines, int n)
{
    if (n <= 0 || n >= entryCount(lines))
        return false;
    lines.swapItemsAt(n - 1, n);
    return true;
}

bool moveDown(QStringList& lines, int n)
{
    if (n < 0 || n >= entryCount(lines) - 1)
        return false;
    lines.swapItemsAt(n, n + 1);
    return true;
}

bool remove(QStringList& lines, int n)
{
    const int count = entryCount(lines);
    if (n < 0 || n >= count)
        return false;
    // Noted before the removal, which changes the size: {"a", "b"} without entry 1 becomes {"a",
    // ""}.
    const bool endsWithBreak = count < lines.size();
    lines.removeAt(n);
    // The last of several entries had no line break of its own: the one before keeps its.
    if (!endsWithBreak && n == count - 1 && !lines.isEmpty())
        lines.append(QString());
    if (lines.isEmpty())
        lines.append(QString());
    return true;
}

int append(QStringList& lines, const QString& entry)
{
    // first() and last() below need at least one string.
    if (lines.isEmpty())
        lines.append(QString());
    if (lines.size() == 1 && lines.first().isEmpty()) {
        lines.first() = entry;
        return 0;
    }
    if (lines.last().isEmpty()) {
        lines.insert(lines.size() - 1, entry);
        return int(lines.size()) - 1;
    }
    lines.append(entry);
    return int(lines.size()) - 1;
}

} // namespace ItemLines
