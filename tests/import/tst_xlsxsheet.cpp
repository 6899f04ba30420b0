/*
 * Checks the workbook reader by building small .xlsx packages in memory with XlsxFixtures, passing
 * their bytes to XlsxSheet::read and comparing the resulting CsvTable, or the text of the
 * ImportError thrown, with what each data row expects. Small helpers write rows and cells as raw
 * XML, so a test can hand over broken markup as easily as sound markup. The refusals and the
 * full-size sheet run through BoundedRun, which brings one string back, so results and failures
 * alike travel as text. The bill test goes one step further and passes the table on to
 * BillReader::recognise.
 */
#include "BillReader.h"
#include "BoundedRun.h"
#include "ImportError.h"
#include "XlsxFixtures.h"
#include "XlsxSheet.h"

#include <functional>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Reading .xlsx workbooks into tables: which bytes are a workbook, the text of
// each kind of cell, where rows and cells land, the first worksheet, hostile
// packages refused with their message in bounded time and memory, WeChat Pay
// bills of both layouts through the bill recognition, progress, and a full
// sheet read in bounded memory. Every workbook is invented.
class XlsxSheetTest final : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order declared. It calls the slot ending in _data
    // first to fill the table for the slot of the same name, so a pair must be renamed together.
    void tellsWorkbooks_data();
    void tellsWorkbooks();
    void readsCellValues_data();
    void readsCellValues();
    void placesRowsAndCells_data();
    void placesRowsAndCells();
    void readsTheFirstWorksheet();
    void refusesHostileWorkbooks_data();
    void refusesHostileWorkbooks();
    void readsWeChatBills_data();
    void readsWeChatBills();
    void reportsProgressAndStops();
    void readsAFullSheetInBoundedMemory();
};

// addColumn and QFETCH need the type known to Qt's meta-type system. The macro has to stand at
// global scope, outside the anonymous namespace, and before the first use of the type in a column.
Q_DECLARE_METATYPE(XlsxFixtures::WeChatLayout)

namespace {

// The tests that use this path pass the bytes themselves. The refusal messages below quote its
// last part, “bad.xlsx”, so changing the name means changing those messages too.
const QString kPath = QStringLiteral("/bills/bad.xlsx");

// Each record as "line:field|field".
QStringList records(const CsvTable& table)
{
    // The number before the colon is the sheet's row, not the record's index, so gaps stay
    // visible. A record without fields gives "3:", and a lone value in column B of row 7 gives
    // "7:|b", with an empty field for A.
    QStringList result;
    for (int i = 0; i < table.size(); ++i)
        result.append(QString::number(table.line(i)) + u':' + table.record(i).join(u'|'));
    return result;
}

QByteArray inlineCell(const QByteArray& ref, const QByteArray& text)
{
    // The text goes in unescaped. That lets callers pass entities, CDATA or a broken fragment on
    // purpose, but a plain "<" or "&" has to be escaped by the caller.
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

QByteArray row(int number, const QByteArray& cells)
{
    // Neither the number nor the cells are checked against each other or the sheet's limits, which
    // the tests of row 1048577 and of disagreeing references rely on.
    return "<row r=\"" + QByteArray::number(number) + "\">" + cells + "</row>";
}

// The shared strings and cell styles the cell rules refer to.
QByteArray cellStrings()
{
    // A cell names these by position, counted from 0, so a new string belongs at the end. String 1
    // is two runs plus a phonetic reading that must not reach the text. String 2 has spaces at
    // both ends, and string 3 ends in a tab written as a character reference.
    return XlsxFixtures::sharedStringsXml({
        "<si><t>交易时间</t></si>",
        "<si><r><rPr><b/></rPr><t>微信</t></r><r><t>支付</t></r><rPh sb=\"0\" "
        "eb=\"2\"><t>ウェイシン</t></rPh>"
        "<phoneticPr fontId=\"1\"/></si>",
        "<si><t xml:space=\"preserve\">  ¥12.00 </t></si>",
        "<si><t>4200002024030512345678&#9;</t></si>",
    });
}

QByteArray cellStyles()
{
    // The list holds number format ids, and a cell's s attribute is a position in that list. For
    // example s="3" picks id 4, the built-in "#,##0.00", while s="2" picks id 164, defined above.
    // Inserting in the middle would shift the styles the data rows refer to, so add at the end.
    return XlsxFixtures::stylesXml(
        "<numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"0.0 &quot;days&quot;\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"[Red]#,##0.000\"/>"
        "<numFmt numFmtId=\"167\" formatCode=\"[$-804]yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
        "<numFmt numFmtId=\"168\" formatCode=\"\\h0.00\"/>",
        // 0 General, 1 date, 2 date and time, 3 "#,##0.00", 4 "0.00%",
        // 5 quoted letters, 6 colour, 7 Chinese date, 8 "0.00E+00",
        // 9 built-in East Asian date, 10 an escaped h
        {0, 14, 164, 4, 10, 165, 166, 167, 11, 31, 168});
}

QString errorOf(const std::function<void()>& action)
{
    // Only ImportError is turned into text; another exception passes through. A read that succeeds
    // gives "(no error)", which matches none of the expected messages, so a workbook wrongly
    // accepted fails the comparison.
    try {
        action();
    } catch (const ImportError& e) {
        return e.text();
    }
    return QStringLiteral("(no error)");
}

} // namespace

void XlsxSheetTest::tellsWorkbooks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("workbook");
    QTest::newRow("a workbook") << XlsxFixtures::package(row(1, inlineCell("A1", "x"))) << true;
    // This one starts with the same signature as a workbook, so the answer has to depend on what
    // the package contains and not on its first bytes.
    QTest::newRow("a ZIP of a CSV bill")
        << XlsxFixtures::zip({{QStringLiteral("账单.csv"), "a,b\n"}}) << false;
    QTest::newRow("a CSV bill") << QByteArray("交易时间,金额\n2024-03-05,1\n") << false;
    QTest::newRow("a ZIP's signature only") << QByteArray("PK\x03\x04") << false;
    QTest::newRow("nothing") << QByteArray() << false;
}

void XlsxSheetTest::tellsWorkbooks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, workbook);
    QCOMPARE(XlsxSheet::isWorkbook(bytes), workbook);
}

void XlsxSheetTest::readsCellValues_data()
{
    QTest::addColumn<QByteArray>("cells");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QStringList>("fields");
    // Style 0 leaves the s attribute out altogether, so those rows also cover a cell that names no
    // style.
    const auto number = [](const QByteArray& value, int style = 0) {
        return "<c r=\"A1\"" + (style ? " s=\"" + QByteArray::number(style) + "\"" : QByteArray()) + "><v>" +
               value + "</v></c>";
    };
    const auto shared = [](int index) {
        return "<c r=\"A1\" t=\"s\"><v>" + QByteArray::number(index) + "</v></c>";
    };

    // Numbers: the decimal written, without double on the way.
    QTest::newRow("a number as written") << number("12.5") << false << QStringList{"12.5"};
    QTest::newRow("exponent, small") << number("1.2E-2") << false << QStringList{"0.012"};
    QTest::newRow("exponent, large") << number("1.5E+3") << false << QStringList{"1500"};
    // The value is put in one plain form: leading zeros and trailing zeros after the point go, so
    // "-012.50" becomes "-12.5". Zero loses its sign as well, as the next row shows.
    QTest::newRow("negative with padding zeros") << number("-012.50") << false << QStringList{"-12.5"};
    QTest::newRow("negative zero") << number("-0.0") << false << QStringList{"0"};
    QTest::newRow("tiny") << number("1E-20") << false << QStringList{"0.00000000000000000001"};
    QTest::newRow("15 digits stay") << number("0.123456789012345") << false
                                    << QStringList{"0.123456789012345"};
    // More than 15 significant digits: rounded to 15 in decimal, as a spreadsheet shows them.
    QTest::newRow("0.1 + 0.2") << number("0.30000000000000004") << false << QStringList{"0.3"};
    // The first 15 digits are 2.67499999999999 and the rest, 98, rounds them up. The carry gives
    // 2.67500000000000, and the trailing zeros are dropped to leave 2.675.
    QTest::newRow("16 digits of binary noise")
        << number("2.6749999999999998") << false << QStringList{"2.675"};
    QTest::newRow("17 digits to 15") << number("1234.5678901234567") << false
                                     << QStringList{"1234.56789012346"};
    QTest::newRow("rounding through nines") << number("999.99999999999994") << false << QStringList{"1000"};
    // Rounding to 15 digits applies to whole numbers too: 123456789012345|678 rounds up to
    // 123456789012346, and three zeros keep its size. Long identifiers therefore survive only as
    // text cells, like the 22-digit one in the shared strings.
    QTest::newRow("a large whole number")
        << number("123456789012345678") << false << QStringList{"123456789012346000"};
    QTest::newRow("no number") << number("abc") << false << QStringList{"abc"};
    // Written out, this would be a 1 with five thousand zeros. The cell's own text is kept
    // instead.
    QTest::newRow("an exponent past any double") << number("1E+5000") << false << QStringList{"1E+5000"};

    // Number formats: fixed places shown, never digits taken off.
    QTest::newRow("places added") << number("1234.5", 3) << false << QStringList{"1234.50"};
    QTest::newRow("places added to a whole") << number("12", 3) << false << QStringList{"12.00"};
    // The format shows two places, but cutting 0.125 to them would change an amount. The format
    // can add zeros and does not round. Nor does it add the thousands separator of "#,##0.00":
    // 1234.5 reads as 1234.50.
    QTest::newRow("places never cut") << number("0.125", 3) << false << QStringList{"0.125"};
    // The format is 0.0 "days". Its d and y stand inside quotes, so they are not date codes; the
    // one decimal place still counts, and the quoted word is left out of the result.
    QTest::newRow("quoted letters make no date") << number("3", 5) << false << QStringList{"3.0"};
    QTest::newRow("an escaped h makes no date") << number("3", 10) << false << QStringList{"3.00"};
    // The d in [Red] must not be taken for a day code either. The bracketed part is passed over
    // and the three places of "#,##0.000" apply, giving 2.500.
    QTest::newRow("a bracketed colour") << number("2.5", 6) << false << QStringList{"2.500"};
    // Shown as a percentage this would read 12.50%. The stored value is kept without scaling, and
    // the format's two places are not applied.
    QTest::newRow("percent keeps the value") << number("0.125", 4) << false << QStringList{"0.125"};
    QTest::newRow("exponent form keeps the value") << number("1500", 8) << false << QStringList{"1500"};

    // Dates through the 1900 system, with its 1900-02-29, or the 1904 one.
    QTest::newRow("a built-in date") << number("45356", 1) << false << QStringList{"2024-03-05 00:00:00"};
    QTest::newRow("date and time") << number("45356.524305555555", 2) << false
                                   << QStringList{"2024-03-05 12:35:00"};
    // The fraction .999999999 of 86400 seconds is 86399.9999, which rounds to a full day. The
    // carry has to reach the date, or the time would come out as 24:00:00 or lose a second.
    QTest::newRow("rounded into the next day")
        << number("45356.999999999", 2) << false << QStringList{"2024-03-06 00:00:00"};
    QTest::newRow("a Chinese custom date")
        << number("45356.75", 7) << false << QStringList{"2024-03-05 18:00:00"};
    QTest::newRow("an East Asian built-in date")
        << number("45356", 9) << false << QStringList{"2024-03-05 00:00:00"};
    QTest::newRow("the first day") << number("1", 1) << false << QStringList{"1900-01-01 00:00:00"};
    QTest::newRow("before the day that never was")
        << number("59", 1) << false << QStringList{"1900-02-28 00:00:00"};
    // The 1900 system counts a 29 February that the calendar did not have. Serial 59 is 28
    // February, 60 is that extra day and 61 is 1 March. A real date type cannot hold serial 60, so
    // it needs a case of its own.
    QTest::newRow("the day that never was") << number("60", 1) << false << QStringList{"1900-02-29 00:00:00"};
    QTest::newRow("after it") << number("61", 1) << false << QStringList{"1900-03-01 00:00:00"};
    // The two systems lie 1462 days apart: 43894 + 1462 = 45356, the serial that gives the same
    // day in the 1900 rows above. The 1904 system starts at day 0, so the serial 0.5 below is noon
    // on its first day.
    QTest::newRow("the 1904 system") << number("43894", 1) << true << QStringList{"2024-03-05 00:00:00"};
    QTest::newRow("the 1904 system's day 0")
        << number("0.5", 2) << true << QStringList{"1904-01-01 12:00:00"};
    QTest::newRow("a negative serial stays a number") << number("-1", 1) << false << QStringList{"-1"};
    // Serial 2958465 is 9999-12-31, the last day with a four-digit year. One more is left as the
    // number it was, as a negative serial is.
    QTest::newRow("a serial past 9999 stays a number")
        << number("2958466", 1) << false << QStringList{"2958466"};

    // Text as written.
    QTest::newRow("a shared string") << shared(0) << false << QStringList{"交易时间"};
    QTest::newRow("rich runs without their reading") << shared(1) << false << QStringList{"微信支付"};
    QTest::newRow("padding kept") << shared(2) << false << QStringList{"  ¥12.00 "};
    QTest::newRow("a tab kept") << shared(3) << false << QStringList{"4200002024030512345678\t"};
    QTest::newRow("an inline string") << inlineCell("A1", "栎川") << false << QStringList{"栎川"};
    QTest::newRow("inline rich runs")
        << QByteArray("<c r=\"A1\" t=\"inlineStr\"><is><r><t>微</t></r><r><rPr><i/></rPr><t>信</t></r>"
                      "<rPh sb=\"0\" eb=\"1\"><t>ウェイ</t></rPh></is></c>")
        << false << QStringList{"微信"};
    QTest::newRow("escapes and CDATA")
        << inlineCell("A1", "&lt;a&gt; &amp; <![CDATA[<b>]]>") << false << QStringList{"<a> & <b>"};
    // The formula in <f> is not part of the value. The reader takes the cached result in <v> and
    // evaluates nothing.
    QTest::newRow("a formula's text")
        << QByteArray("<c r=\"A1\" t=\"str\"><f>B1&amp;\"x\"</f><v>ax</v></c>") << false << QStringList{"ax"};
    QTest::newRow("a formula's number")
        << QByteArray("<c r=\"A1\"><f>1+1</f><v>2</v></c>") << false << QStringList{"2"};
    QTest::newRow("booleans") << QByteArray(
                                     "<c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"b\"><v>0</v></c>")
                              << false << QStringList{"TRUE", "FALSE"};
    QTest::newRow("an error") << QByteArray("<c r=\"A1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>") << false
                              << QStringList{"#DIV/0!"};
    // The T becomes a space, so an ISO cell reads in the same form as a date that was stored as a
    // serial number.
    QTest::newRow("an ISO date cell") << QByteArray("<c r=\"A1\" t=\"d\"><v>2024-03-05T12:34:56</v></c>")
                                      << false << QStringList{"2024-03-05 12:34:56"};

    // Absent and empty cells.
    QTest::newRow("an absent cell between") << QByteArray("<c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>3</v></c>")
                                            << false << QStringList{"1", "", "3"};
    // B1 has only a style, C1 claims a shared string but has no index, and D1 is an inline string
    // without text. Each counts as empty, so C1 must not be refused as a bad index, and the record
    // ends after its last field with a value.
    QTest::newRow("empty cells at the end dropped")
        << QByteArray("<c r=\"A1\"><v>1</v></c><c r=\"B1\" s=\"3\"/><c r=\"C1\" t=\"s\"/><c r=\"D1\" "
                      "t=\"inlineStr\"/>")
        << false << QStringList{"1"};
}

void XlsxSheetTest::readsCellValues()
{
    QFETCH(QByteArray, cells);
    QFETCH(bool, date1904);
    QFETCH(QStringList, fields);
    // One workbook serves all the rows: it carries the shared strings and styles even when the
    // cell uses neither. Only the cell's XML and the date system change from row to row.
    XlsxFixtures::Workbook workbook;
    workbook.sheets = {{QStringLiteral("sheet1.xml"), XlsxFixtures::sheetXml(row(1, cells))}};
    workbook.sharedStrings = cellStrings();
    workbook.styles = cellStyles();
    if (date1904)
        workbook.workbookPr = "<workbookPr date1904=\"1\"/>";
    const CsvTable table = XlsxSheet::read(XlsxFixtures::package(workbook), kPath);
    QCOMPARE(table.path(), kPath);
    QCOMPARE(table.size(), 1);
    QCOMPARE(table.line(0), 1);
    QCOMPARE(table.record(0), fields);
}

void XlsxSheetTest::placesRowsAndCells_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QStringList>("records");
    const auto sheet = [](const QByteArray& rows) { return XlsxFixtures::sheetXml(rows); };
    // Rows 3 and 4 are missing and become the one record "3:", and rows 6 to 8 become "6:". A gap
    // thus costs one record however long it is, while each record keeps its own row number.
    QTest::newRow("a run of absent rows is one empty record")
        << sheet(row(1, inlineCell("A1", "a")) + row(2, inlineCell("A2", "b")) +
                 row(5, inlineCell("A5", "c")) + row(9, inlineCell("A9", "d")))
        << QStringList{"1:a", "2:b", "3:", "5:c", "6:", "9:d"};
    QTest::newRow("absent rows before the first")
        << sheet(row(3, inlineCell("A3", "a"))) << QStringList{"1:", "3:a"};
    QTest::newRow("rows without a number follow the previous")
        << sheet(row(4, inlineCell("A4", "a")) + "<row>" + inlineCell("A5", "b") +
                 "</row><row><c t=\"inlineStr\">"
                 "<is><t>c</t></is></c></row>")
        << QStringList{"1:", "4:a", "5:b", "6:c"};
    // By its position this would be row 1, but its cell says B7. The cell's reference decides the
    // row, and the missing column A gives the empty first field.
    QTest::newRow("a row without a number takes its cells'")
        << sheet("<row>" + inlineCell("B7", "b") + "</row>") << QStringList{"1:", "7:|b"};
    QTest::newRow("rows out of order put in order")
        << sheet(row(5, inlineCell("A5", "a")) + row(2, inlineCell("A2", "b")) +
                 row(9, inlineCell("A9", "c")) + row(3, inlineCell("A3", "d")))
        << QStringList{"1:", "2:b", "3:d", "4:", "5:a", "6:", "9:c"};
    QTest::newRow("a row without cells")
        << sheet(row(1, inlineCell("A1", "a")) + "<row r=\"2\" spans=\"1:3\"/>" +
                 row(3, inlineCell("C3", "c")))
        << QStringList{"1:a", "2:", "3:||c"};
    QTest::newRow("cells out of order in their columns")
        << sheet(row(1, inlineCell("C1", "c") + inlineCell("A1", "a") + inlineCell("B1", "b")))
        << QStringList{"1:a|b|c"};
    // Within a row the later value replaces the earlier one. A whole row given twice is treated
    // differently: it is refused, as a test further down checks.
    QTest::newRow("a cell given twice keeps its last value")
        << sheet(row(1, inlineCell("A1", "x") + inlineCell("B1", "b") + inlineCell("A1", "y")))
        << QStringList{"1:y|b"};
    QTest::newRow("cells without a reference follow the previous")
        << sheet(row(1, inlineCell("B1", "b") + "<c t=\"inlineStr\"><is><t>c</t></is></c>"))
        << QStringList{"1:|b|c"};
    QTest::newRow("merged cells") << XlsxFixtures::sheetXml(
                                         row(1, inlineCell("A1", "合并标题") +
                                                    "<c r=\"B1\" s=\"0\"/><c r=\"C1\" s=\"0\"/>") +
                                             row(2, inlineCell("A2", "x") + inlineCell("B2", "y")),
                                         "<mergeCells count=\"1\"><mergeCell ref=\"A1:C1\"/></mergeCells>")
                                  << QStringList{"1:合并标题", "2:x|y"};
    // The same elements may carry a namespace prefix, so x:row and x:c have to be recognised just
    // as row and c are.
    QTest::newRow("elements with a prefix")
        << QByteArray(
               "<?xml version=\"1.0\"?><x:worksheet "
               "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
               "<x:row r=\"1\"><x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t>前缀</x:t></x:is></x:c></x:row>"
               "</x:sheetData></x:worksheet>")
        << QStringList{"1:|前缀"};
    // XFD is column 16384, so 16383 empty fields, each with its separator, come before the z. The
    // 1048575 absent rows above it still make one record.
    QTest::newRow("the sheet's last row and column")
        << sheet(row(1048576, inlineCell("XFD1048576", "z")))
        << QStringList{"1:", QStringLiteral("1048576:") + QString(16383, u'|') + u'z'};
}

void XlsxSheetTest::placesRowsAndCells()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QStringList, records);
    XlsxFixtures::Workbook workbook;
    workbook.sheets = {{QStringLiteral("sheet1.xml"), sheet}};
    // The fetched column is also called records and hides the helper, so the helper has to be
    // called with its global qualifier.
    QCOMPARE(::records(XlsxSheet::read(XlsxFixtures::package(workbook), kPath)), records);
}

void XlsxSheetTest::readsTheFirstWorksheet()
{
    // The first sheet lives in sheet2.xml, stored after the second; its relationship names it.
    XlsxFixtures::Workbook workbook;
    // A reader that went by part names and took sheet1.xml would return 第二张 here.
    workbook.sheets = {
        {QStringLiteral("sheet2.xml"), XlsxFixtures::sheetXml(row(1, inlineCell("A1", "第一张")))},
        {QStringLiteral("sheet1.xml"), XlsxFixtures::sheetXml(row(1, inlineCell("A1", "第二张")))}};
    QCOMPARE(records(XlsxSheet::read(XlsxFixtures::package(workbook), kPath)), QStringList{"1:第一张"});
}

void XlsxSheetTest::refusesHostileWorkbooks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // whole, or up to Qt's own words when it ends in "（"
    const QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    const QByteArray one = row(1, inlineCell("A1", "a"));
    const QByteArray strings = XlsxFixtures::sharedStringsXml({"<si><t>甲</t></si>", "<si><t>乙</t></si>"});

    QTest::newRow("empty") << QByteArray() << QStringLiteral("文件“bad.xlsx”是空的");
    QTest::newRow("a CSV file") << QByteArray("交易时间,金额\n")
                                << QStringLiteral("文件“bad.xlsx”不是 Excel 工作簿（.xlsx），无法读取");
    QTest::newRow("a ZIP without a workbook")
        << XlsxFixtures::zip({{QStringLiteral("bill.csv"), "a,b\n"}})
        << QStringLiteral("文件“bad.xlsx”不是 Excel 工作簿（.xlsx），无法读取");
    // The first half keeps the ZIP's signature but loses the directory at its end. The file must
    // therefore be reported as damaged, not as something other than a workbook.
    const QByteArray whole = XlsxFixtures::package(one);
    QTest::newRow("cut off") << whole.left(whole.size() / 2)
                             << QStringLiteral("文件“bad.xlsx”已损坏或不完整，无法读取");
    QTest::newRow("no worksheet") << XlsxFixtures::package(XlsxFixtures::Workbook())
                                  << QStringLiteral("文件“bad.xlsx”中没有工作表，无法读取");
    XlsxFixtures::Workbook missing;
    missing.sheets = {{QStringLiteral("sheet1.xml"), QByteArray()}};
    QTest::newRow("a worksheet not in the package")
        << XlsxFixtures::package(missing) << QStringLiteral("文件“bad.xlsx”中没有工作表，无法读取");
    QTest::newRow("an empty sheet") << XlsxFixtures::package(QByteArray())
                                    << QStringLiteral("文件“bad.xlsx”是空的");

    // Shared strings.
    QTest::newRow("a shared-string index past the table")
        << XlsxFixtures::package(row(5, "<c r=\"C5\" t=\"s\"><v>2</v></c>"), strings)
        << QStringLiteral("文件“bad.xlsx”第 5 行：单元格 C5 引用的共享字符串“2”不存在（共 2 项）");
    // This cell has no reference of its own. The A2 in the message is worked out from its row and
    // its place in it.
    QTest::newRow("a shared-string index that is none")
        << XlsxFixtures::package(row(2, "<c t=\"s\"><v>-1</v></c>"), strings)
        << QStringLiteral("文件“bad.xlsx”第 2 行：单元格 A2 引用的共享字符串“-1”不存在（共 2 项）");
    // The part holds one string but claims a hundred million. The claim has to be weighed against
    // the part's size, because reserving room for it first would use up memory before any string
    // is read.
    QTest::newRow("a shared-string count its part cannot hold")
        << XlsxFixtures::package(one, XlsxFixtures::sharedStringsXml({"<si><t>甲</t></si>"},
                                                                     "count=\"1\" uniqueCount=\"100000000\""))
        << QStringLiteral(
               "文件“bad.xlsx”的共享字符串表声称有 100000000 项，它的大小容纳不下，文件已损坏，无法读取");

    // Sizes: declared, inflated, one text, the whole table.
    QTest::newRow("a sheet declaring more than 1 GiB")
        << XlsxFixtures::withDeclaredSize(XlsxFixtures::package(one), sheetPart, 0xC0000000u)
        << QStringLiteral("文件“bad.xlsx”中的“xl/worksheets/sheet1.xml”解压后超过 1024 MB，无法导入");
    // The strings themselves are tiny; only the declared size, 300 MB, is over the limit. The
    // refusal has to come from the declaration, since inflating the data would never reach 256 MB.
    QTest::newRow("shared strings declaring more than 256 MB")
        << XlsxFixtures::withDeclaredSize(XlsxFixtures::package(one, strings),
                                          QStringLiteral("xl/sharedStrings.xml"), 300u << 20)
        << QStringLiteral("文件“bad.xlsx”中的“xl/sharedStrings.xml”解压后超过 256 MB，无法导入");
    // These rows come to more than a megabyte of XML, while the package below declares 1000 bytes
    // for them. The declared size cannot be relied on alone: what is inflated must be held to it.
    QByteArray many;
    for (int i = 1; i <= 20000; ++i)
        many += row(i, inlineCell("A" + QByteArray::number(i), "bomb"));
    QTest::newRow("a sheet inflating past what it declares")
        << XlsxFixtures::withDeclaredSize(XlsxFixtures::package(many), sheetPart, 1000)
        << QStringLiteral("文件“bad.xlsx”中的“xl/worksheets/sheet1.xml”已损坏，无法读取");
    QTest::newRow("a text of more than 32 MB")
        << XlsxFixtures::package(row(1, inlineCell("A1", QByteArray(40 << 20, 'a'))))
        << QStringLiteral("文件“bad.xlsx”中的“xl/worksheets/sheet1.xml”有一段内容超过 32 MB，无法导入");
    // One string of a mebibyte is referred to by 300 cells. The workbook stays small, but the
    // table's text adds up to 300 times that, past 256 MB, so the limit has to count each use of a
    // shared string.
    QByteArray repeated;
    for (int i = 1; i <= 300; ++i)
        repeated += row(i, "<c r=\"A" + QByteArray::number(i) + "\" t=\"s\"><v>0</v></c>");
    QTest::newRow("a table of more than 256 MB")
        << XlsxFixtures::package(
               repeated, XlsxFixtures::sharedStringsXml({"<si><t>" + QByteArray(1 << 20, 'x') + "</t></si>"}))
        << QStringLiteral("文件“bad.xlsx”的内容超过 256 MB，无法导入");
    // The replacement works only if the text stands uncompressed in the package. It changes one
    // letter's case and no length, so the ZIP's offsets and the XML stay valid and just the
    // checksum can tell.
    QByteArray flipped = XlsxFixtures::package(row(1, inlineCell("A1", "checksummed")), {}, {}, true);
    flipped.replace("checksummed", "checksumMed");
    QTest::newRow("data failing its checksum")
        << flipped << QStringLiteral("文件“bad.xlsx”中的“xl/worksheets/sheet1.xml”已损坏，无法读取");

    // Broken XML, with the row where there is one.
    XlsxFixtures::Workbook brokenBook;
    brokenBook.sheets = {{QStringLiteral("sheet1.xml"), XlsxFixtures::sheetXml(one)}};
    brokenBook.workbookPr = "<workbookPr>";
    QTest::newRow("a broken workbook part")
        << XlsxFixtures::package(brokenBook)
        << QStringLiteral("文件“bad.xlsx”中的“xl/workbook.xml”已损坏，无法读取（");
    // Row 3 is sound and row 4 has a <v> that is never closed. The message has to name the row
    // being read, not the last one completed.
    XlsxFixtures::Workbook brokenSheet;
    brokenSheet.sheets = {
        {QStringLiteral("sheet1.xml"),
         XlsxFixtures::sheetXml(row(3, "<c r=\"A3\"><v>1</v></c>") + "<row r=\"4\"><c><v>2</c></row>")}};
    QTest::newRow("broken XML in a row") << XlsxFixtures::package(brokenSheet)
                                         << QStringLiteral("文件“bad.xlsx”第 4 行：工作表已损坏，无法读取（");
    const QByteArray fullSheet = XlsxFixtures::sheetXml(one + row(2, inlineCell("A2", "cut")));
    XlsxFixtures::Workbook cutSheet;
    // The XML stops inside the text of A2, but the package around it is whole. This reaches the
    // XML reader, unlike the cut-off package above, which fails as a ZIP.
    cutSheet.sheets = {{QStringLiteral("sheet1.xml"), fullSheet.left(fullSheet.indexOf("cut"))}};
    QTest::newRow("a sheet cut off") << XlsxFixtures::package(cutSheet)
                                     << QStringLiteral("文件“bad.xlsx”第 2 行：工作表已损坏，无法读取（");
    // Each entity is ten of the one before: a is 10 characters, b 100, and e 100000. The cell's
    // ten e's would make a million characters from a few hundred bytes. That is still below the 32
    // MB limit for one text, so the size limits alone would let it through.
    XlsxFixtures::Workbook laughs;
    laughs.sheets = {
        {QStringLiteral("sheet1.xml"),
         "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
         "<worksheet><sheetData>" +
             row(1, inlineCell("A1", "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;")) + "</sheetData></worksheet>"}};
    QTest::newRow("entities expanding without end")
        << XlsxFixtures::package(laughs) << QStringLiteral("文件“bad.xlsx”第 1 行：工作表已损坏，无法读取（");
    // The 300 elements are properly closed, so this is well-formed XML that only the depth limit
    // refuses. They come before sheetData, which is why the message names the part and no row.
    XlsxFixtures::Workbook deep;
    deep.sheets = {{QStringLiteral("sheet1.xml"), "<worksheet>" + QByteArray("<a>").repeated(300) +
                                                      QByteArray("</a>").repeated(300) + "<sheetData>" + one +
                                                      "</sheetData></worksheet>"}};
    QTest::newRow("elements nested past 256")
        << XlsxFixtures::package(deep)
        << QStringLiteral("文件“bad.xlsx”中的“xl/worksheets/sheet1.xml”已损坏，"
                          "无法读取（元素嵌套超过 256 层）");

    // Rows and columns past the sheet's bounds, references that are none.
    QTest::newRow("a column past XFD")
        << XlsxFixtures::package(row(1, "<c r=\"XFE1\"><v>1</v></c>"))
        << QStringLiteral("文件“bad.xlsx”第 1 行：单元格“XFE1”超出了工作表的范围（最多到 XFD 列）");
    // The second cell has no reference and follows XFD, which puts it in column 16385. The bound
    // has to be checked for computed columns as well as written ones.
    QTest::newRow("a column past XFD by following")
        << XlsxFixtures::package(row(2, "<c r=\"XFD2\"><v>1</v></c><c><v>2</v></c>"))
        << QStringLiteral("文件“bad.xlsx”第 2 行：单元格“XFE2”超出了工作表的范围（最多到 XFD 列）");
    QTest::newRow("a row past 1048576")
        << XlsxFixtures::package(row(1048577, "<c><v>1</v></c>"))
        << QStringLiteral("文件“bad.xlsx”第 1048577 行超出了工作表的范围（最多 1048576 行）");
    QTest::newRow("a cell reference that is none")
        << XlsxFixtures::package(row(2, "<c r=\"2B\"><v>1</v></c>"))
        << QStringLiteral("文件“bad.xlsx”第 2 行：工作表已损坏，无法读取（单元格引用“2B”无法读取）");
    // The row's number is the very thing that cannot be read, so the message names the part
    // instead of a row.
    QTest::newRow("a row number that is none")
        << XlsxFixtures::package("<row r=\"x1\"><c><v>1</v></c></row>")
        << QStringLiteral("文件“bad.xlsx”中的“xl/worksheets/sheet1.xml”已损坏，无法读取（行号“x1”无法读取）");
    QTest::newRow("a row given twice")
        << XlsxFixtures::package(one + row(2, "<c><v>2</v></c>") + one)
        << QStringLiteral("文件“bad.xlsx”第 1 行在工作表中出现了不止一次，无法读取");
    // All 16385 cells claim A1, so no column is out of bounds and the repeated values would simply
    // replace each other. Only counting the cells catches this row.
    QTest::newRow("more cells in a row than columns")
        << XlsxFixtures::package(row(1, QByteArray("<c r=\"A1\"><v>1</v></c>").repeated(16385)))
        << QStringLiteral("文件“bad.xlsx”第 1 行：工作表已损坏，无法读取（一行的单元格超过 16384 个）");
}

void XlsxSheetTest::refusesHostileWorkbooks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // In a child bounded in time and memory: a bomb that is expanded, or a
    // reader that loops, fails here instead of taking the machine.
    const BoundedRun::Outcome outcome = BoundedRun::run(
        [&bytes] { return errorOf([&bytes] { XlsxSheet::read(bytes, kPath); }); }, 30, qint64(1) << 30);
    QVERIFY2(outcome.finished, qPrintable(outcome.why));
    // A message ending in the opening bracket is followed by the XML parser's own wording, which
    // may differ between Qt releases, so just the beginning is compared. The others, including
    // those with a bracket in the middle, must match whole.
    if (message.endsWith(u'（'))
        QVERIFY2(outcome.text.startsWith(message), qPrintable(outcome.text));
    else
        QCOMPARE(outcome.text, message);
}

void XlsxSheetTest::readsWeChatBills_data()
{
    QTest::addColumn<XlsxFixtures::WeChatLayout>("layout");
    QTest::addColumn<int>("headerLine");
    QTest::newRow("text times and amounts") << XlsxFixtures::WeChatLayout::Old << 17;
    QTest::newRow("date cells and number amounts") << XlsxFixtures::WeChatLayout::New << 18;
}

void XlsxSheetTest::readsWeChatBills()
{
    QFETCH(XlsxFixtures::WeChatLayout, layout);
    QFETCH(int, headerLine);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Named as a CSV: the bytes tell a workbook, not the name.
    const QString path = dir.filePath(QStringLiteral("微信支付账单.csv"));
    const QVector<XlsxFixtures::WeChatRow> sample = XlsxFixtures::sampleWeChatRows();
    QVERIFY(XlsxFixtures::writeWeChatBill(path, layout, sample));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(XlsxSheet::isWorkbook(bytes));

    const CsvTable table = XlsxSheet::read(bytes, path);
    const Bill bill = BillReader::recognise(table);
    QCOMPARE(bill.source, Bill::Source::WeChat);
    QCOMPARE(bill.path, path);
    QCOMPARE(bill.headerLine, headerLine);
    QCOMPARE(bill.rows.size(), sample.size());
    // These lists match sampleWeChatRows by position, so a change to the sample needs a change
    // here. The fourth row counts as neither income nor expense: its direction is empty and it has
    // an excludedReason, but it is not a refusal.
    const QStringList amounts = {"12.00", "88.80", "1234.50", "200.00"};
    const QStringList directions = {"支", "收", "支", ""};
    for (int i = 0; i < sample.size(); ++i) {
        const BillRow& r = bill.rows[i];
        QVERIFY2(r.refusal.isEmpty(), qPrintable(r.refusal));
        QCOMPARE(r.line, headerLine + 1 + i);
        QCOMPARE(r.date, sample[i].time.date());
        QCOMPARE(r.amount, amounts[i]);
        QCOMPARE(r.direction, directions[i]);
        QCOMPARE(r.transactionId, sample[i].id);
        QCOMPARE(r.counterparty, sample[i].counterparty);
    }
    QCOMPARE(bill.rows[3].excludedReason, QStringLiteral("不计收支"));
    // The time to the second, whether it was text or a date cell.
    const int first = int(table.lines().indexOf(headerLine + 1));
    QVERIFY(first > 0);
    QCOMPARE(table.field(first, 0), QStringLiteral("2024-03-05 12:34:56"));
    QCOMPARE(table.field(first + 3, 0), QStringLiteral("2024-03-08 23:59:59"));
}

void XlsxSheetTest::reportsProgressAndStops()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("large.xlsx"));
    QVERIFY(XlsxFixtures::writeLargeSheet(path, 60000));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    QVector<int> told;
    // Returning true lets the read go on. The values are thousandths that may repeat but not fall,
    // and the last needs to reach only 800, so the test does not insist on a closing call with
    // 1000.
    const CsvTable table = XlsxSheet::read(bytes, path, [&told](int permille) {
        told.append(permille);
        return true;
    });
    QCOMPARE(table.size(), 60000);
    QVERIFY2(told.size() >= 3, qPrintable(QString::number(told.size())));
    QVERIFY(std::is_sorted(told.cbegin(), told.cend()));
    QVERIFY(told.front() >= 0 && told.back() <= 1000);
    QVERIFY2(told.back() >= 800, qPrintable(QString::number(told.back())));

    int calls = 0;
    // Returning false must end the read at once with CsvTable::Stopped. The count of one checks
    // that the callback is not asked again after that.
    QVERIFY_THROWS_EXCEPTION(CsvTable::Stopped, XlsxSheet::read(bytes, path, [&calls](int) {
                                 ++calls;
                                 return false;
                             }));
    QCOMPARE(calls, 1);
}

void XlsxSheetTest::readsAFullSheetInBoundedMemory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("full.xlsx"));
    constexpr int kRows = 1048576;
    // The workbook is written before the child starts, so the memory needed to build it does not
    // count towards the reader's figure.
    QVERIFY(XlsxFixtures::writeLargeSheet(path, kRows));
    const BoundedRun::Outcome outcome = BoundedRun::run(
        [&path] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return QStringLiteral("cannot open");
            // The order matters: the file's bytes are loaded first, then the peak is reset and the
            // starting size taken. The difference at the end is then what read itself needed,
            // without the workbook's bytes.
            const QByteArray bytes = file.readAll();
            if (!BoundedRun::resetPeak())
                return QStringLiteral("no peak");
            const qint64 before = BoundedRun::residentBytes();
            const CsvTable table = XlsxSheet::read(bytes, path);
            // Size, last row number and last fields are checked before the figure is returned, so
            // a table cut short cannot pass by using little memory. A failure returns words in
            // place of digits, which toLongLong then rejects and the test prints.
            if (table.size() != kRows || table.line(kRows - 1) != kRows ||
                table.record(kRows - 1) != QStringList{QString::number(kRows), QStringLiteral("单")})
                return QStringLiteral("records: %1").arg(table.size());
            return QString::number(BoundedRun::peakBytes() - before);
        },
        120, qint64(2) << 30);
    QVERIFY2(outcome.finished, qPrintable(outcome.why));
    bool ok = false;
    const qint64 peak = outcome.text.toLongLong(&ok);
    QVERIFY2(ok, qPrintable(outcome.text));
    qInfo("a sheet of %d rows peaked at %lld MB over the workbook's bytes", kRows, peak >> 20);
#if defined(__SANITIZE_ADDRESS__)
    // The skip comes after the checks on the outcome, so under the sanitizer the sheet is still
    // read and compared, and just the memory bound goes unchecked.
    QSKIP("the address sanitizer's allocator keeps freed memory back");
#endif
    // The table's text and its records, not the sheet's XML (over 100 MB) at once.
    QVERIFY2(peak < qint64(64) << 20, qPrintable(QString::number(peak >> 20)));
}

// The guiless main creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(XlsxSheetTest)
#include "tst_xlsxsheet.moc"
