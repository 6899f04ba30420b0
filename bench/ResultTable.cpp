/*
 * Carries timings from a size run to the printed table. resultLine() writes one tab-separated
 * line, addLine() parses it back and files it under entry count and key, and render() joins these
 * cells with the rows of ResultRows::all(). NaN marks a missing value all the way: it is written
 * as "nan", turns a ratio into NaN and prints as a dash. Memory results use the same fields, with
 * megabytes in wallMs.
 */
#include "ResultTable.h"

#include "ResultRows.h"

#include <algorithm>
#include <QStringList>
#include <QtMath>

namespace {

const QString kLinePrefix = QStringLiteral("zb-bench-result\t");

QString number(double value)
{
    if (qIsNaN(value))
        return QStringLiteral("—");
    // Keeps about three significant digits: 9.876 prints as 9.88, 45.67 as 45.7 and 123.4 as 123.
    // The choice is made before rounding, so 9.999 prints as 10.00.
    const int decimals = value < 10 ? 2 : (value < 100 ? 1 : 0);
    return QString::number(value, 'f', decimals);
}

QString withUnit(double value, const QString& unit)
{
    return qIsNaN(value) ? QStringLiteral("—") : number(value) + unit;
}

double ratioOf(double program, double engine)
{
    // The comparison is false for NaN as well as for zero, so an engine side that is missing or
    // too short to measure gives a dash and not infinity.
    return engine > 0 ? program / engine : qQNaN();
}

QString text(double value)
{
    return qIsNaN(value) ? QStringLiteral("nan") : QString::number(value, 'g', 10);
}

double valueOf(const QString& text, bool* ok)
{
    // A missing side is a valid field, so it counts as parsed. The spelling must match the one
    // text() writes.
    if (text == QLatin1String("nan")) {
        *ok = true;
        return qQNaN();
    }
    return text.toDouble(ok);
}

// Columns a terminal gives the text: Chinese characters take two.
int displayWidth(const QString& text)
{
    int width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Works on UTF-16 units: "记账 (N4)" takes 2 × 2 + 5 = 9 columns. Each half of a surrogate
        // pair lies outside these ranges and counts one, so the pair counts two.
        const bool wide = (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
                          (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
                          (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6);
        width += wide ? 2 : 1;
    }
    return width;
}

QString padded(const QString& text, int width, bool right)
{
    // Text wider than the column is returned whole, without padding.
    const QString space(qMax(0, width - displayWidth(text)), QLatin1Char(' '));
    return right ? space + text : text + space;
}

} // namespace

QString ResultTable::resultLine(const QString& key, const Stopwatch::Timing& program,
                                const Stopwatch::Timing& engine)
{
    // Both wall times come before both processor times. addLine() reads the fields by position, so
    // the two must change together.
    return kLinePrefix + QStringList{key, text(program.wallMs), text(engine.wallMs), text(program.cpuMs),
                                     text(engine.cpuMs)}
                             .join(QLatin1Char('\t'));
}

Stopwatch::Timing ResultTable::none()
{
    return {qQNaN(), qQNaN()};
}

Stopwatch::Timing ResultTable::median(const std::vector<Stopwatch::Timing>& samples)
{
    // Has to come before the lambda runs, because mid - 1 would wrap around for an empty list.
    if (samples.empty())
        return none();
    // Takes a copy to sort, so the samples keep their order. An even count averages the middle
    // two: 4, 1, 3, 2 gives 2.5.
    auto middle = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t mid = values.size() / 2;
        return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
    };
    // Sorted separately, so the two medians may come from different samples.
    std::vector<double> wall, cpu;
    for (const Stopwatch::Timing& sample : samples) {
        wall.push_back(sample.wallMs);
        cpu.push_back(sample.cpuMs);
    }
    return {middle(wall), middle(cpu)};
}

QString ResultTable::grouped(int n)
{
    QString digits = QString::number(n);
    // Goes from right to left, so an insertion doesn't shift the places still to come: 1234567
    // becomes "1234 567", then "1 234 567". Stopping above 0 keeps 100000 from getting a leading
    // space.
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return digits;
}

bool ResultTable::addLine(int entries, const QString& line)
{
    if (!line.startsWith(kLinePrefix))
        return false;
    // Trimming removes the line end, which would otherwise stick to the last number.
    const QStringList parts = line.mid(kLinePrefix.size()).trimmed().split(QLatin1Char('\t'));
    if (parts.size() != 5)
        return false;
    bool ok[4] = {false, false, false, false};
    const Stopwatch::Timing program{valueOf(parts[1], &ok[0]), valueOf(parts[3], &ok[2])};
    const Stopwatch::Timing engine{valueOf(parts[2], &ok[1]), valueOf(parts[4], &ok[3])};
    if (!(ok[0] && ok[1] && ok[2] && ok[3]))
        return false;
    add(entries, parts[0], program, engine);
    return true;
}

void ResultTable::add(int entries, const QString& key, const Stopwatch::Timing& program,
                      const Stopwatch::Timing& engine)
{
    // A second result for the same size and key replaces the first.
    m_cells.insert({entries, key}, {program, engine});
}

QString ResultTable::render(const QList<int>& sizes) const
{
    const QStringList titles = {QStringLiteral("action"),     QStringLiteral("entries"),
                                QStringLiteral("program"),    QStringLiteral("engine"),
                                QStringLiteral("ratio"),      QStringLiteral("cpu program"),
                                QStringLiteral("cpu engine"), QStringLiteral("cpu ratio"),
                                QStringLiteral("target"),     QString()};
    QList<QStringList> rows;
    using Kind = ResultRow::Kind;
    for (const int entries : sizes) {
        for (const ResultRow& row : ResultRows::all()) {
            // A stored key that has no row in ResultRows::all() is left out of the table without a
            // message.
            const auto cell = m_cells.constFind({entries, row.key});
            if (cell == m_cells.constEnd())
                continue;
            const bool mb = row.kind == Kind::Mb || row.kind == Kind::InfoMb;
            const QString unit = mb ? QStringLiteral(" MB") : QStringLiteral(" ms");
            const double ratio = ratioOf(cell->program.wallMs, cell->engine.wallMs);
            const double cpuRatio = ratioOf(cell->program.cpuMs, cell->engine.cpuMs);
            const double target = row.targetAt(entries);
            QString targetText;
            QString verdict;
            if (target > 0) {
                // The time of another row allowed on top, such as a page's own query.
                double allowance = 0;
                if (!row.allowanceKey.isEmpty()) {
                    const auto extra = m_cells.constFind({entries, row.allowanceKey});
                    // With the other row missing, the sum below is NaN and the comparison false,
                    // so the verdict is MISSED. With 12 ms there and a target of 16, up to 28 ms
                    // is met.
                    allowance = extra == m_cells.constEnd() ? qQNaN() : extra->program.wallMs;
                }
                // Judged on the wall time: that is what the user waits.
                const bool met =
                    row.kind == Kind::Ratio ? ratio <= target : cell->program.wallMs <= target + allowance;
                targetText = row.kind == Kind::Ratio ? QStringLiteral("≤ %1 × engine").arg(target)
                                                     : QStringLiteral("≤ %1%2").arg(target).arg(unit);
                if (!row.allowanceKey.isEmpty())
                    targetText += QStringLiteral(" + query");
                verdict = met ? QStringLiteral("met") : QStringLiteral("MISSED");
            }
            rows.append({row.label, grouped(entries), withUnit(cell->program.wallMs, unit),
                         withUnit(cell->engine.wallMs, unit), number(ratio),
                         withUnit(cell->program.cpuMs, unit), withUnit(cell->engine.cpuMs, unit),
                         number(cpuRatio), targetText, verdict});
        }
        // An empty row prints as a blank line after each size. The width loop passes over it,
        // since it has no cells.
        rows.append(QStringList());
    }
    QList<int> widths;
    for (const QString& title : titles)
        widths.append(displayWidth(title));
    for (const QStringList& row : std::as_const(rows)) {
        // Widths exist only for the titles, so a row must not have more cells than there are
        // titles.
        for (int c = 0; c < row.size(); ++c)
            widths[c] = qMax(widths[c], displayWidth(row[c]));
    }
    auto renderRow = [&widths](const QStringList& row) {
        QStringList cells;
        // Columns 1 to 7 hold numbers and align right; the label, target and verdict align left.
        for (int c = 0; c < row.size(); ++c)
            cells.append(padded(row[c], widths[c], c >= 1 && c <= 7));
        QString line = cells.join(QStringLiteral("  "));
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        return line;
    };
    QString out = renderRow(titles) + QLatin1Char('\n');
    for (const QStringList& row : std::as_const(rows))
        out += (row.isEmpty() ? QString() : renderRow(row)) + QLatin1Char('\n');
    return out;
}
