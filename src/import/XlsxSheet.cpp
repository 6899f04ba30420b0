/*
 * Finds a workbook's first worksheet through its relationships and hands it, with its lookup
 * tables, to SheetRows to become a CsvTable. read() goes from the relationships to the workbook
 * part, which gives the date system and the sheet, then loads styles and shared strings, and
 * streams the sheet last. Each part has its own XlsxPart and is read up to EndDocument, which also
 * gets its checksum checked. Cells refer to styles and strings by position, so the readers keep
 * one entry per item, in the part's order.
 */
#include "XlsxSheet.h"

#include "BillFields.h"
#include "ImportError.h"
#include "SheetCells.h"
#include "SheetRows.h"
#include "XlsxPackage.h"
#include "XlsxPart.h"

#include <algorithm>
#include <QDir>
#include <QHash>
#include <QVector>
#include <zip.h>

namespace {

using Token = QXmlStreamReader::TokenType;

constexpr qint64 kMb = 1024 * 1024;
constexpr qint64 kSheetLimit = 1024 * kMb;
// Bounds the parts other than the sheet, and stands in for the size of a shared strings part that
// declares none.
constexpr qint64 kPartLimit = 256 * kMb;
const QString kWorkbookPart = QStringLiteral("xl/workbook.xml");
const QString kRelationsPart = QStringLiteral("xl/_rels/workbook.xml.rels");

ImportError notWorkbook(const QString& name)
{
    return ImportError(QStringLiteral("文件“%1”不是 Excel 工作簿（.xlsx），无法读取").arg(name));
}

ImportError noSheet(const QString& name)
{
    return ImportError(QStringLiteral("文件“%1”中没有工作表，无法读取").arg(name));
}

// Compares the local name, so a namespace prefix on the element makes no difference.
bool isName(const QXmlStreamReader& xml, QLatin1String name)
{
    return xml.name() == name;
}

// An absent attribute gives an empty string, the same as an empty one. The name is matched as
// written in the file, prefix included.
QString attribute(const QXmlStreamReader& xml, QLatin1String name)
{
    return xml.attributes().value(name).toString();
}

struct Relation
{
    QString type;
    QString part; // the target as a part name within the package; empty for one outside
};

// The workbook's relationships by id, targets taken relative to xl/.
QHash<QString, Relation> readRelations(XlsxPackage& package)
{
    QHash<QString, Relation> relations;
    const zip_int64_t index = package.locate(kRelationsPart);
    // Without relationships, styles and strings can still be found by their usual names, but
    // readWorkbook() finds no sheet, so read() ends in noSheet().
    if (index < 0)
        return relations;
    XlsxPart part(package, index, kRelationsPart, kPartLimit);
    for (Token t = part.next(); t != Token::EndDocument; t = part.next()) {
        const QXmlStreamReader& xml = part.xml();
        if (t != Token::StartElement || !isName(xml, QLatin1String("Relationship")) ||
            attribute(xml, QLatin1String("TargetMode")) == QLatin1String("External"))
            continue;
        const QString target = attribute(xml, QLatin1String("Target"));
        // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", "/xl/styles.xml" becomes
        // "xl/styles.xml", and "../../a.xml" becomes "../a.xml", which lies outside the package
        // and is cleared below. locate() answers -1 for an empty name, so a cleared target is
        // passed over later.
        QString path =
            QDir::cleanPath(target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target);
        if (path.startsWith(QLatin1String("../")) || path == QLatin1String(".."))
            path.clear();
        relations.insert(attribute(xml, QLatin1String("Id")), {attribute(xml, QLatin1String("Type")), path});
    }
    return relations;
}

// The part of a relationship of this kind, else the name Excel gives it, when the package holds it; else -1.
zip_int64_t relatedPart(XlsxPackage& package, const QHash<QString, Relation>& relations, QLatin1String type,
                        const QString& usual, QString* part)
{
    for (const Relation& relation : relations) {
        // Only the end of the type is compared, since the URI before it differs between the
        // transitional and strict forms of the format. The slash in the suffix keeps a longer word
        // with the same ending from matching.
        if (relation.type.endsWith(type) && package.locate(relation.part) >= 0) {
            *part = relation.part;
            return package.locate(relation.part);
        }
    }
    *part = usual;
    return package.locate(usual);
}

// sheetPart stays empty when no listed sheet leads to a worksheet part in the package.
struct Workbook
{
    bool date1904 = false;
    QString sheetPart;
};

// The date system and the first sheet that is a worksheet, in the workbook's order.
Workbook readWorkbook(XlsxPackage& package, zip_int64_t index, const QHash<QString, Relation>& relations)
{
    Workbook workbook;
    XlsxPart part(package, index, kWorkbookPart, kPartLimit);
    for (Token t = part.next(); t != Token::EndDocument; t = part.next()) {
        const QXmlStreamReader& xml = part.xml();
        if (t != Token::StartElement)
            continue;
        if (isName(xml, QLatin1String("workbookPr"))) {
            const QString value = attribute(xml, QLatin1String("date1904"));
            workbook.date1904 = value == QLatin1String("1") || value == QLatin1String("true");
        } else if (isName(xml, QLatin1String("sheet")) && workbook.sheetPart.isEmpty()) {
            // The relationship id is the attribute "id" of the relationships namespace, whatever its prefix.
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                // An attribute without a prefix has no namespace, so a plain "id" is skipped.
                if (a.name() != QLatin1String("id") || a.namespaceUri().isEmpty())
                    continue;
                const Relation relation = relations.value(a.value().toString());
                // A sheet of another kind, such as a chart sheet, or one whose part is absent
                // leaves sheetPart empty, so the next sheet element is tried. An unknown id yields
                // a Relation with an empty type and fails here too.
                if (relation.type.endsWith(QLatin1String("/worksheet")) && package.locate(relation.part) >= 0)
                    workbook.sheetPart = relation.part;
            }
        }
    }
    return workbook;
}

// Every cell style's number format, by its index in cellXfs.
QVector<SheetCells::NumberFormat> readStyles(XlsxPackage& package, zip_int64_t index, const QString& name)
{
    QHash<int, QString> codes;
    QVector<int> formatIds;
    // While outside cellXfs this is -1, and the test for depth -1 + 1 = 0 cannot hold, as a start
    // element has depth 1 or more. That keeps out the xf elements of cellStyleXfs, which would
    // shift the indexes.
    int cellXfsDepth = -1;
    XlsxPart part(package, index, name, kPartLimit);
    for (Token t = part.next(); t != Token::EndDocument; t = part.next()) {
        const QXmlStreamReader& xml = part.xml();
        if (t == Token::EndElement && isName(xml, QLatin1String("cellXfs"))) {
            cellXfsDepth = -1;
        } else if (t == Token::StartElement) {
            if (isName(xml, QLatin1String("numFmt")))
                codes.insert(attribute(xml, QLatin1String("numFmtId")).toInt(),
                             attribute(xml, QLatin1String("formatCode")));
            else if (isName(xml, QLatin1String("cellXfs")))
                cellXfsDepth = part.depth();
            else if (isName(xml, QLatin1String("xf")) && part.depth() == cellXfsDepth + 1)
                formatIds.append(attribute(xml, QLatin1String("numFmtId")).toInt());
        }
    }
    // Formats are resolved after the whole part is read, so the codes may stand anywhere in it.
    // Each id is worked out once but appended for each style using it: ids 0, 14, 14 give three
    // entries from two lookups. A code given in the file wins over the built-in format of the same
    // id.
    QHash<int, SheetCells::NumberFormat> byId;
    QVector<SheetCells::NumberFormat> formats;
    formats.reserve(formatIds.size());
    for (const int id : formatIds) {
        auto known = byId.find(id);
        if (known == byId.end()) {
            const auto code = codes.constFind(id);
            known = byId.insert(id, code == codes.cend() ? SheetCells::builtInFormat(id)
                                                         : SheetCells::customFormat(*code));
        }
        formats.append(*known);
    }
    return formats;
}

// A count made of ASCII digits, or -1 for empty text or any other character, a sign included. The
// value is capped at 2^40 after each digit, so the multiplication cannot overflow however long the
// text is. The cap is still far above the room a part can have, so a capped count is refused by
// readSharedStrings().
qint64 countValue(const QString& text)
{
    if (text.isEmpty() ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return -1;
    qint64 value = 0;
    for (const QChar c : text)
        value = std::min(value * 10 + (c.unicode() - '0'), qint64(1) << 40);
    return value;
}

// The shared strings: the text of each item, its runs of rich text joined, its phonetic reading left out.
SheetRows::Strings readSharedStrings(XlsxPackage& package, zip_int64_t index, const QString& name)
{
    SheetRows::Strings strings;
    XlsxPart part(package, index, name, kPartLimit);
    QString text;
    bool inItem = false;
    bool inText = false;
    int phonetic = 0;
    for (Token t = part.next(); t != Token::EndDocument; t = part.next()) {
        const QXmlStreamReader& xml = part.xml();
        if (t == Token::StartElement) {
            if (part.depth() == 1 && isName(xml, QLatin1String("sst"))) {
                QString stated = attribute(xml, QLatin1String("uniqueCount"));
                if (stated.isEmpty())
                    stated = attribute(xml, QLatin1String("count"));
                // "<si/>" is the least an item takes, so a part holds at most a fifth of its size.
                const qint64 count = countValue(stated);
                // A part declaring 1000 bytes has room for 200 items, so a stated count of 201
                // throws before anything is reserved for it.
                const qint64 room = (part.declaredSize() >= 0 ? part.declaredSize() : kPartLimit) / 5;
                if (count > room)
                    throw ImportError(
                        QStringLiteral(
                            "文件“%1”的共享字符串表声称有 %2 项，它的大小容纳不下，文件已损坏，无法读取")
                            .arg(package.name(), QString::number(count)));
                // A missing or unreadable count is -1 and reserves nothing. Up to 1048576 entries
                // are reserved ahead; a longer table grows as its items are read.
                if (count > 0)
                    strings.ends.reserve(int(std::min<qint64>(count, 1 << 20)));
            } else if (part.depth() == 2 && isName(xml, QLatin1String("si"))) {
                inItem = true;
                text.resize(0);
            } else if (inItem && isName(xml, QLatin1String("rPh"))) {
                // While this is above zero, t elements are ignored, which leaves the phonetic
                // reading out of the text.
                ++phonetic;
            } else if (inItem && phonetic == 0 && isName(xml, QLatin1String("t"))) {
                inText = true;
            }
        } else if (t == Token::EndElement) {
            inText = false;
            // An si starts at depth 2, and its end is seen at depth 1, as next() has already
            // lowered it. An item without text still adds an end, so later indexes stay right:
            // "ab", "", "c" are stored as "abc" with ends 2, 2, 3.
            if (inItem && part.depth() == 1) {
                inItem = false;
                phonetic = 0;
                strings.text.append(text.toUtf8());
                strings.ends.append(quint32(strings.text.size()));
            } else if (isName(xml, QLatin1String("rPh"))) {
                // The end of an rPh outside an item comes here though its start was not counted,
                // so the count is kept from going below zero.
                phonetic = std::max(0, phonetic - 1);
            }
        } else if (t == Token::Characters && inText) {
            text.append(xml.text());
            // XlsxPart bounds the input for one token, but an item's text can be joined from many,
            // so the sum is checked here, in UTF-16 units.
            if (text.size() > XlsxPart::kTokenLimit)
                throw part.tooLong();
        }
    }
    return strings;
}

} // namespace

namespace XlsxSheet {

// A broken ZIP gives false like any other file; the damaged flag is not passed on.
bool isWorkbook(const QByteArray& bytes)
{
    bool damaged = false;
    const XlsxPackage::Zip zip = XlsxPackage::open(bytes, &damaged);
    return zip && zip_name_locate(zip.get(), kWorkbookPart.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

CsvTable read(const QByteArray& bytes, const QString& path, const CsvTable::Progress& progress)
{
    const QString name = BillFields::displayName(path);
    if (bytes.isEmpty())
        throw ImportError(QStringLiteral("文件“%1”是空的").arg(name));
    bool damaged = false;
    const XlsxPackage::Zip zip = XlsxPackage::open(bytes, &damaged);
    // A damaged ZIP is told apart from bytes that are no ZIP at all, which get the same message as
    // a ZIP without a workbook part.
    if (!zip && damaged)
        throw ImportError(QStringLiteral("文件“%1”已损坏或不完整，无法读取").arg(name));
    if (!zip)
        throw notWorkbook(name);
    // The package keeps a plain pointer to the archive and a reference to progress, so both must
    // outlive it.
    XlsxPackage package(zip.get(), name, progress);
    const zip_int64_t workbookIndex = package.locate(kWorkbookPart);
    if (workbookIndex < 0)
        throw notWorkbook(name);

    const QHash<QString, Relation> relations = readRelations(package);
    const Workbook workbook = readWorkbook(package, workbookIndex, relations);
    if (workbook.sheetPart.isEmpty())
        throw noSheet(name);
    const zip_int64_t sheetIndex = package.locate(workbook.sheetPart);
    QString stylesPart;
    const zip_int64_t stylesIndex = relatedPart(package, relations, QLatin1String("/styles"),
                                                QStringLiteral("xl/styles.xml"), &stylesPart);
    QString stringsPart;
    const zip_int64_t stringsIndex = relatedPart(package, relations, QLatin1String("/sharedStrings"),
                                                 QStringLiteral("xl/sharedStrings.xml"), &stringsPart);
    // All three are planned before any is read, or the share would be taken of too small a total.
    // An absent part has index -1 and adds nothing. Until this point nothing is planned, so
    // reading the relationships and the workbook reports no progress and cannot be stopped by it.
    for (const zip_int64_t index : {sheetIndex, stylesIndex, stringsIndex})
        package.plan(index);

    const QVector<SheetCells::NumberFormat> styles =
        stylesIndex < 0 ? QVector<SheetCells::NumberFormat>() : readStyles(package, stylesIndex, stylesPart);
    const SheetRows::Strings strings =
        stringsIndex < 0 ? SheetRows::Strings() : readSharedStrings(package, stringsIndex, stringsPart);
    // SheetRows holds references to styles and strings, so both must stay alive until its read()
    // returns.
    SheetRows rows(package, path, strings, styles, workbook.date1904);
    return rows.read(sheetIndex, workbook.sheetPart, kSheetLimit);
}

} // namespace XlsxSheet
