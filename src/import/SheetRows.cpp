/*
 * Streams a worksheet's XML into a CsvTable whose records carry the sheet's row numbers. read()
 * drives stream(), which follows the element depth and calls startRow, startCell, endCell and
 * endRow as elements open and close. A cell's text is first captured, then converted by its kind
 * and appended to one buffer for the row; endRow lays the pieces out by column and hands them to
 * the sink. The members describe the current row and cell and are reset as each starts. Rows out
 * of order cost a second pass that sorts them.
 */
#include "SheetRows.h"

#include "ImportError.h"
#include "XlsxPart.h"

#include <algorithm>
#include <numeric>

namespace {

using Token = QXmlStreamReader::TokenType;

constexpr int kMaxColumn = 16384; // XFD
constexpr int kMaxRow = 1048576;
// Larger than any count here can be, so a long run of digits stays past the bounds.
constexpr qint64 kSaturated = qint64(1) << 40;

// Gives -1 for empty text or anything but ASCII digits, so callers can tell that from a real 0.
// Long numbers stop at kSaturated and do not overflow.
qint64 digitsValue(QStringView text)
{
    if (text.isEmpty() ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return -1;
    qint64 value = 0;
    for (const QChar c : text)
        value = std::min(value * 10 + (c.unicode() - '0'), kSaturated);
    return value;
}

// "C5" gives column 3 and row 5; false when the text is no cell reference.
bool parseReference(QStringView ref, qint64* column, qint64* row)
{
    // Letters count in base 26 with A as 1 and no zero digit: "AB" is 1 * 26 + 2 = 28. Without a
    // leading letter, or with a row that is 0 or not a number, the reference is refused.
    qsizetype i = 0;
    *column = 0;
    for (; i < ref.size() && ((ref[i] >= u'A' && ref[i] <= u'Z') || (ref[i] >= u'a' && ref[i] <= u'z')); ++i)
        *column = std::min(*column * 26 + (ref[i].toUpper().unicode() - 'A' + 1), kSaturated);
    if (i == 0)
        return false;
    *row = digitsValue(ref.sliced(i));
    return *row > 0;
}

QString columnName(int column)
{
    // The reverse of the letters in parseReference. Taking 1 off first makes up for the missing
    // zero digit: 28 gives B, then 27 / 26 = 1 gives A, so "AB".
    QString name;
    for (; column > 0; column = (column - 1) / 26)
        name.prepend(QChar(u'A' + (column - 1) % 26));
    return name;
}

// An ISO 8601 date cell ("2024-03-05T12:34:56") in the form of the date cells; else as written.
QByteArray isoDateText(const QString& value)
{
    const QByteArray v = value.trimmed().toUtf8();
    const auto digitsAt = [&v](std::initializer_list<int> at) {
        return std::all_of(at.begin(), at.end(),
                           [&v](int i) { return i < v.size() && v[i] >= '0' && v[i] <= '9'; });
    };
    // The digit test runs first and proves there are at least 10 bytes, so v[4] and v[7] exist.
    if (!digitsAt({0, 1, 2, 3, 5, 6, 8, 9}) || v[4] != '-' || v[7] != '-')
        return v;
    if (v.size() == 10)
        return v + " 00:00:00";
    if (v.size() >= 16 && v[10] == 'T' && digitsAt({11, 12, 14, 15}) && v[13] == ':') {
        // Missing seconds become ":00". Whatever follows the seconds is dropped:
        // "2024-03-05T12:34:56.789Z" gives "2024-03-05 12:34:56".
        const bool seconds = v.size() >= 19 && v[16] == ':' && digitsAt({17, 18});
        return v.left(10) + ' ' + v.mid(11, 5) + (seconds ? v.mid(16, 3) : QByteArray(":00"));
    }
    return v;
}

bool isElement(const XlsxPart& part, QLatin1String name)
{
    // Compares the local name, so a namespace prefix makes no difference.
    return part.xml().name() == name;
}

} // namespace

SheetRows::SheetRows(XlsxPackage& package, const QString& path, const Strings& strings,
                     const QVector<SheetCells::NumberFormat>& styles, bool date1904)
    : m_package(package), m_path(path), m_strings(strings), m_styles(styles), m_date1904(date1904)
{
}

CsvTable SheetRows::read(zip_int64_t index, const QString& name, qint64 limit)
{
    // Tries the usual case first: rows that only go up can be built in a single pass. The first
    // row not above the one before it, repeated rows included, throws OutOfOrder, and the
    // half-built table is dropped with its builder.
    try {
        CsvTable::Builder builder(m_path);
        int last = 0;
        stream(index, name, limit, [&builder, &last](int row, const CsvTable::FieldViews& fields) {
            if (row <= last)
                throw OutOfOrder();
            // A gap, however wide, gets one empty record at its first missing row: row 3 followed
            // by row 7 adds an empty record 4.
            if (row > last + 1)
                builder.addRecord(last + 1, {});
            builder.addRecord(row, fields);
            last = row;
        });
        return builder.finish();
    } catch (const OutOfOrder&) {
    }
    // Rows out of order: all of them first as they come, then in order.
    m_package.plan(index);
    // Holds the records as they come, each with its row number as its line, so the second pass can
    // sort afterwards.
    CsvTable::Builder staging(m_path);
    stream(index, name, limit,
           [&staging](int row, const CsvTable::FieldViews& fields) { staging.addRecord(row, fields); });
    const CsvTable rows = staging.finish();
    // Sorts indices, not the records themselves. After sorting, a repeated row stands next to its
    // twin, which is how the loop below finds it.
    QVector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&rows](int a, int b) { return rows.line(a) < rows.line(b); });
    CsvTable::Builder builder(m_path);
    int last = 0;
    for (const int i : order) {
        const int row = rows.line(i);
        if (row == last)
            throw ImportError(QStringLiteral("文件“%1”第 %2 行在工作表中出现了不止一次，无法读取")
                                  .arg(m_package.name(), QString::number(row)));
        if (row > last + 1)
            builder.addRecord(last + 1, {});
        builder.addRecord(row, rows.fieldViews(i));
        last = row;
    }
    return builder.finish();
}

void SheetRows::stream(zip_int64_t index, const QString& name, qint64 limit, const Sink& sink)
{
    XlsxPart part(m_package, index, name, limit);
    m_lastRow = 0;
    // With sheetData at depth d, rows start at d + 1, cells at d + 2 and their v or is at d + 3.
    // Ends report one less: a cell ends at d + 1, a row at d and sheetData at d - 1. Matching
    // depth as well as name keeps elements nested elsewhere from being taken for cells.
    int sheetData = 0; // the depth of sheetData once it has begun
    bool inRow = false;
    bool inCell = false;
    bool inInline = false;
    int phonetic = 0;
    for (Token t = part.next(); t != Token::EndDocument; t = part.next()) {
        const int depth = part.depth();
        if (t == Token::StartElement) {
            if (sheetData == 0) {
                if (isElement(part, QLatin1String("sheetData")))
                    sheetData = depth;
            } else if (!inRow && depth == sheetData + 1 && isElement(part, QLatin1String("row"))) {
                inRow = true;
                startRow(part);
            } else if (inRow && !inCell && depth == sheetData + 2 && isElement(part, QLatin1String("c"))) {
                inCell = true;
                startCell(part);
            } else if (inCell && depth == sheetData + 3 && isElement(part, QLatin1String("v"))) {
                m_capture = &m_value;
            } else if (inCell && depth == sheetData + 3 && isElement(part, QLatin1String("is"))) {
                inInline = true;
                // Remembered apart from the text, so an empty inline string still counts as one
                // and endCell does not fall back to the v value.
                m_hasInline = true;
            } else if (inInline && isElement(part, QLatin1String("rPh"))) {
                ++phonetic; // the reading of East Asian text, not part of it
            } else if (inInline && phonetic == 0 && isElement(part, QLatin1String("t"))) {
                m_capture = &m_inline;
            }
        } else if (t == Token::EndElement) {
            // Values are text alone: any end closes the one being taken.
            m_capture = nullptr;
            // An end element's depth is that of its parent.
            if (sheetData == 0)
                continue;
            if (depth == sheetData - 1) {
                part.drain(); // the rest holds no cells
                return;
            }
            if (inRow && depth == sheetData) {
                inRow = false;
                endRow(sink);
            } else if (inCell && depth == sheetData + 1) {
                inCell = false;
                // Cleared here too, so that nothing left over from an inline string reaches the
                // next cell.
                inInline = false;
                phonetic = 0;
                endCell(part);
            } else if (inInline && depth == sheetData + 2) {
                inInline = false;
            } else if (inInline && isElement(part, QLatin1String("rPh"))) {
                phonetic = std::max(0, phonetic - 1);
            }
        } else if (t == Token::Characters && m_capture) {
            // The reader may deliver one text in several pieces, so they are appended, and the
            // limit is checked on the sum.
            m_capture->append(part.xml().text());
            if (m_capture->size() > XlsxPart::kTokenLimit)
                throw part.tooLong();
        }
    }
}

int SheetRows::currentRow() const
{
    // The row's own number wins, then the row from its first cell reference, then one past the
    // last row. The answer can change while an unnumbered row is read, until a cell with a
    // reference turns up.
    return m_rowGiven > 0 ? m_rowGiven : (m_rowOfCell > 0 ? m_rowOfCell : m_lastRow + 1);
}

void SheetRows::startRow(XlsxPart& part)
{
    // Resets what the previous row left behind; resize(0) empties the buffers but keeps their
    // memory for the next row.
    m_rowGiven = 0;
    m_rowOfCell = 0;
    m_column = 0;
    m_cellsInOrder = true;
    m_cells.resize(0);
    m_rowText.resize(0);
    const QXmlStreamAttributes attributes = part.xml().attributes();
    const QStringView given = attributes.value(QLatin1String("r"));
    if (!given.isEmpty()) {
        const qint64 row = digitsValue(given);
        if (row <= 0) {
            part.setRow(0);
            part.fail(QStringLiteral("行号“%1”无法读取").arg(given));
        }
        if (row > kMaxRow)
            throw ImportError(QStringLiteral("文件“%1”第 %2 行超出了工作表的范围（最多 %3 行）")
                                  .arg(m_package.name(), given, QString::number(kMaxRow)));
        // The range check above has to come first, as it makes the value fit an int.
        m_rowGiven = int(row);
    } else if (m_lastRow + 1 > kMaxRow) {
        throw ImportError(
            QStringLiteral("文件“%1”第 %2 行超出了工作表的范围（最多 %3 行）")
                .arg(m_package.name(), QString::number(m_lastRow + 1), QString::number(kMaxRow)));
    }
    // Provisional for a row without a number: startCell sets it again from the first reference.
    part.setRow(currentRow());
}

void SheetRows::startCell(XlsxPart& part)
{
    const QXmlStreamAttributes attributes = part.xml().attributes();
    const QStringView ref = attributes.value(QLatin1String("r"));
    // A cell without a reference stands one column after the cell before it, or in column 1 at the
    // start of a row.
    qint64 column = m_column + 1;
    if (!ref.isEmpty()) {
        qint64 row = 0;
        if (!parseReference(ref, &column, &row))
            part.fail(QStringLiteral("单元格引用“%1”无法读取").arg(ref));
        if (row > kMaxRow)
            throw ImportError(QStringLiteral("文件“%1”第 %2 行超出了工作表的范围（最多 %3 行）")
                                  .arg(m_package.name(), QString::number(row), QString::number(kMaxRow)));
        // Only an unnumbered row takes its number from a cell, and only from the first reference;
        // later ones do not change it.
        if (m_rowGiven == 0 && m_rowOfCell == 0) {
            m_rowOfCell = int(row);
            part.setRow(m_rowOfCell);
        }
    }
    // Error messages need a name even for a cell without a reference. Column 16385 is still named,
    // as XFE, so the check below can report it.
    m_cellRef = ref.isEmpty() ? columnName(int(std::min<qint64>(column, kMaxColumn + 1))) +
                                    QString::number(currentRow())
                              : ref.toString();
    if (column > kMaxColumn)
        throw ImportError(QStringLiteral("文件“%1”第 %2 行：单元格“%3”超出了工作表的范围（最多到 XFD 列）")
                              .arg(m_package.name(), QString::number(currentRow()), m_cellRef));
    // Equal columns count as out of order too. The next cell without a reference follows this one,
    // even if this one went backwards.
    if (column <= m_column)
        m_cellsInOrder = false;
    m_column = int(column);
    m_cellColumn = int(column);

    const QStringView type = attributes.value(QLatin1String("t"));
    if (type.isEmpty() || type == QLatin1String("n"))
        m_kind = Kind::Number;
    else if (type == QLatin1String("s"))
        m_kind = Kind::Shared;
    else if (type == QLatin1String("inlineStr"))
        m_kind = Kind::Inline;
    else if (type == QLatin1String("b"))
        m_kind = Kind::Boolean;
    else if (type == QLatin1String("d"))
        m_kind = Kind::IsoDate;
    else
        m_kind = Kind::Text; // "str" (a formula's text), "e" (an error) and the unknown, as written
    const qint64 style = digitsValue(attributes.value(QLatin1String("s")));
    // A missing, unreadable or out of range style falls back to 0. With no styles at all, 0 is no
    // valid index either, so endCell tests for an empty list before using it.
    m_style = style > 0 && style < m_styles.size() ? int(style) : 0;
    m_value.resize(0);
    m_inline.resize(0);
    m_hasInline = false;
}

void SheetRows::endCell(XlsxPart& part)
{
    // Cells are kept as offsets into the row's text, not as views, because the buffer may move as
    // it grows.
    const qsizetype begin = m_rowText.size();
    switch (m_kind) {
    case Kind::Shared: {
        // A shared cell without an index is treated as empty, not as an error.
        if (QStringView(m_value).trimmed().isEmpty())
            break;
        const qint64 index = digitsValue(QStringView(m_value).trimmed());
        if (index < 0 || index >= m_strings.size())
            throw ImportError(
                QStringLiteral("文件“%1”第 %2 行：单元格 %3 引用的共享字符串“%4”不存在（共 %5 项）")
                    .arg(m_package.name(), QString::number(currentRow()), m_cellRef,
                         m_value.trimmed().left(20), QString::number(m_strings.size())));
        appendText(m_strings.at(int(index)));
        break;
    }
    case Kind::Inline:
        appendText((m_hasInline ? m_inline : m_value).toUtf8());
        break;
    case Kind::Text:
        appendText(m_value.toUtf8());
        break;
    case Kind::Boolean:
        // Values other than 1 and 0 go in as written. The temporary UTF-8 copy lives until
        // appendText returns, so the view on it holds that long.
        appendText(m_value == QLatin1String("1")   ? QByteArrayView("TRUE")
                   : m_value == QLatin1String("0") ? QByteArrayView("FALSE")
                                                   : QByteArrayView(m_value.toUtf8()));
        break;
    case Kind::IsoDate:
        appendText(isoDateText(m_value));
        break;
    case Kind::Number: {
        if (m_value.isEmpty())
            break;
        const QByteArray number = SheetCells::numberText(m_value.toUtf8());
        const SheetCells::NumberFormat format =
            m_styles.isEmpty() ? SheetCells::NumberFormat() : m_styles[m_style];
        // An empty date, as for a negative serial, falls back to the plain number, so the cell's
        // value is not lost.
        const QByteArray date = format.date ? SheetCells::dateText(number, m_date1904) : QByteArray();
        appendText(!date.isEmpty() ? date : SheetCells::withDecimals(number, format.decimals));
        break;
    }
    }
    // A cell without text is not listed and looks the same as a missing one. It therefore does not
    // blank an earlier value of the same column.
    if (m_rowText.size() == begin)
        return;
    // Each column once: a cell given twice keeps its last value when the row is put in order.
    if (m_cells.size() >= kMaxColumn)
        part.fail(QStringLiteral("一行的单元格超过 %1 个").arg(kMaxColumn));
    m_cells.append({m_cellColumn, begin, m_rowText.size() - begin});
}

void SheetRows::appendText(QByteArrayView text)
{
    // Compares against the room left, so the sum of both sizes is never formed and cannot
    // overflow.
    if (text.size() > CsvTable::kMaxBytes - m_rowText.size())
        throw ImportError(QStringLiteral("文件“%1”的内容超过 256 MB，无法导入").arg(m_package.name()));
    m_rowText.append(text);
}

void SheetRows::endRow(const Sink& sink)
{
    // Has to be read before m_lastRow changes, since an unnumbered row is counted from it.
    const int row = currentRow();
    // The sort must be stable: cells of one column keep their file order, which lets the last one
    // win below.
    if (!m_cellsInOrder)
        std::stable_sort(m_cells.begin(), m_cells.end(),
                         [](const Cell& a, const Cell& b) { return a.column < b.column; });
    // The fields are views into m_rowText and hold until the next row resets it, so the sink has
    // to use or copy them during its call.
    m_fields.clear();
    const QByteArrayView text(m_rowText);
    for (const Cell& cell : m_cells) {
        // Fills skipped columns with empty fields: cells in columns 2 and 4 give four fields, the
        // first and third empty. If the list already reaches the cell's column, that column was
        // given twice and its field is replaced.
        while (m_fields.size() < cell.column - 1)
            m_fields.append(QByteArrayView());
        if (m_fields.size() == cell.column)
            m_fields.back() = text.sliced(cell.begin, cell.size);
        else
            m_fields.append(text.sliced(cell.begin, cell.size));
    }
    sink(row, m_fields);
    m_lastRow = row;
}
