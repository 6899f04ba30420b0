/*
 * Unzips single parts of a workbook with an outside command and turns their XML into cells that a
 * test can look up by address. The constructor does all the work in a fixed order: number formats
 * and shared strings are collected first, as lists whose positions are the indexes the cells use,
 * and readSheet then resolves each cell against them. The first failure is kept as the error text
 * and leaves ok() false, so callers check it before they trust the cells.
 */
#include "SheetFile.h"

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// The format codes Excel knows by number alone, as far as an export may use them.
QString builtinFormat(int id)
{
    switch (id) {
    case 0:
        return {};
    case 14:
        return QStringLiteral("mm-dd-yy");
    default:
        // A format not listed here comes out as a marker such as "builtin 3", so a failed
        // comparison names the number instead of passing as General.
        return QStringLiteral("builtin %1").arg(id);
    }
}

// Text of an element with its children (<is><t>…</t><r><t>…</t></r></is>).
QString innerText(QXmlStreamReader& xml)
{
    QString text;
    // Copied, because xml.name() is a view into the reader that changes with the next token. The
    // reader must stand on the start tag and is left on the matching end tag.
    const QString end = xml.name().toString();
    // Broken or cut-off XML gives Invalid and ends the loop, which would otherwise wait for an end
    // tag that does not come.
    while (xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isCharacters())
            text += xml.text();
        if (xml.isEndElement() && xml.name() == end)
            break;
    }
    return text;
}

} // namespace

SheetFile::SheetFile(const QString& path, const QString& unzip) : m_path(path), m_unzip(unzip)
{
    const QByteArray sheet = part(QStringLiteral("xl/worksheets/sheet1.xml"), true);
    if (!m_error.isEmpty())
        return;
    readStyles(part(QStringLiteral("xl/styles.xml"), true));
    // Not required, since a workbook may keep its texts inside the cells and have no such part.
    readSharedStrings(part(QStringLiteral("xl/sharedStrings.xml"), false));
    readSheet(sheet);
    m_ok = m_error.isEmpty();
}

// The matches run over the text as written, so a result is not decoded twice: in "_x005F_x0041_"
// the first seven characters give "_", the rest "x0041_" is no escape, and the text reads
// "_x0041_".
QString SheetFile::asRead(const QString& written)
{
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString text;
    qsizetype done = 0;
    auto matches = escape.globalMatch(written);
    while (matches.hasNext()) {
        const auto match = matches.next();
        text += written.mid(done, match.capturedStart() - done);
        text += QChar(char16_t(match.captured(1).toUShort(nullptr, 16)));
        done = match.capturedEnd();
    }
    return text + written.mid(done);
}

bool SheetFile::hasRow(int row) const
{
    static const QRegularExpression letters(QStringLiteral("^[A-Z]+"));
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        // Strips the column letters from the key, so "AB12" counts as row 12.
        if (QString(it.key()).remove(letters).toInt() == row)
            return true;
    }
    return false;
}

QByteArray SheetFile::part(const QString& name, bool required)
{
    QProcess unzip;
    unzip.start(m_unzip, {QStringLiteral("-p"), m_path, name});
    // A command that does not start, takes over 30 seconds, crashes or returns an error code
    // counts alike as a missing part.
    if (!unzip.waitForFinished(30000) || unzip.exitStatus() != QProcess::NormalExit ||
        unzip.exitCode() != 0) {
        if (required && m_error.isEmpty())
            m_error =
                QStringLiteral("unzip %1 %2 failed: %3").arg(m_path, name, unzip.readAllStandardError());
        return {};
    }
    return unzip.readAllStandardOutput();
}

void SheetFile::readStyles(const QByteArray& data)
{
    QMap<int, QString> custom;
    // xf elements also occur in cellStyleXfs, which cells do not index. Counting those too would
    // shift every style number.
    bool inCellXfs = false;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == QLatin1String("numFmt"))
            custom.insert(attributes.value("numFmtId").toInt(), attributes.value("formatCode").toString());
        else if (xml.name() == QLatin1String("cellXfs"))
            inCellXfs = true;
        else if (inCellXfs && xml.name() == QLatin1String("xf")) {
            const int id = attributes.value("numFmtId").toInt();
            // Custom formats are looked up first. They stand before cellXfs in the part, so the
            // map is complete by now.
            m_xfFormats.append(custom.contains(id) ? custom.value(id) : builtinFormat(id));
        }
    }
}

void SheetFile::readSharedStrings(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
            m_sharedStrings.append(innerText(xml));
    }
}

void SheetFile::readSheet(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    QString ref;
    Cell cell;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // A cell is stored at its end tag, when type, style and value are known. innerText stops
        // at the end of v or is, so this tag still arrives.
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c")) {
            // For this type the value read so far is an index into the shared strings.
            if (cell.type == QLatin1String("s"))
                cell.value = m_sharedStrings.value(cell.value.toInt());
            m_cells.insert(ref, cell);
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == QLatin1String("col")) {
            m_columns.append({attributes.value("min").toInt(), attributes.value("max").toInt(),
                              attributes.value("width").toDouble(), attributes.value("customWidth") == u"1"});
        } else if (xml.name() == QLatin1String("c")) {
            ref = attributes.value("r").toString();
            cell = Cell();
            // The file format lets a number leave its type out.
            cell.type = attributes.hasAttribute("t") ? attributes.value("t").toString() : QStringLiteral("n");
            if (attributes.hasAttribute("s")) {
                cell.style = attributes.value("s").toInt();
                cell.numberFormat = m_xfFormats.value(cell.style);
            }
        } else if (xml.name() == QLatin1String("f")) {
            cell.formula = true;
        } else if (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("is")) {
            cell.value = innerText(xml);
        }
    }
    if (xml.hasError())
        m_error = xml.errorString();
}
