#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <utility>

// Invented workbooks for the tests: WeChat Pay bills and large sheets written by
// libxlsxwriter as a spreadsheet program would, and packages put together by
// hand (with libzip, in memory) from parts given as XML, for what no writer makes.
namespace XlsxFixtures {

// A ZIP of these parts (name, bytes) in this order, deflated or stored.
// Fails the test program (qFatal) when libzip refuses.
using Part = std::pair<QString, QByteArray>;
QByteArray zip(const QVector<Part>& parts, bool stored = false);
// The archive with the uncompressed size one entry declares set in both its headers.
QByteArray withDeclaredSize(QByteArray zip, const QString& entry, quint32 size);

// The parts of a workbook written by hand; those left empty are not in the package.
struct Workbook
{
    // Each worksheet's part name under xl/worksheets/ and its XML, in the workbook's order
    // (an empty one is listed but not in the package).
    QVector<Part> sheets;
    QByteArray sharedStrings; // the whole part
    QByteArray styles;        // the whole part
    QByteArray workbookPr;    // an element for workbook.xml, e.g. <workbookPr date1904="1"/>
};
QByteArray package(const Workbook& workbook, bool stored = false);
// A package of one sheet (sheet1.xml) holding these rows, optionally with shared strings and styles.
QByteArray package(const QByteArray& sheetData, const QByteArray& sharedStrings = {},
                   const QByteArray& styles = {}, bool stored = false);

// A worksheet part around the content of its sheetData (after follows sheetData, e.g. mergeCells).
QByteArray sheetXml(const QByteArray& sheetData, const QByteArray& after = {});
// A shared-string part of these <si> items; counts are its attributes, by default the items' number.
QByteArray sharedStringsXml(const QVector<QByteArray>& items, const QByteArray& counts = {});
// A styles part of these <numFmt> elements and the numFmtId of each cell style in turn.
QByteArray stylesXml(const QByteArray& numFmts, const QVector<int>& cellFormats);

// A WeChat Pay bill as the app mails it: a preamble in column A, the header on
// row 17, text times and amounts such as "¥12.00" (Old), or on row 18 after a
// fourth note, date cells and amounts as numbers formatted "#,##0.00" (New).
enum class WeChatLayout { Old, New };
struct WeChatRow
{
    QDateTime time;
    QString type;
    QString counterparty;
    QString goods;
    QString direction; // 收入, 支出 or "/"
    QString amount;    // "1234.50"
    QString method;
    QString status;
    QString id; // written with the tab the bill puts after it
    QString merchantId;
    QString remark;
};
// Four invented rows: an expense, an income, one of 1234.50 and a neutral transfer.
QVector<WeChatRow> sampleWeChatRows();
// False when the workbook cannot be written.
bool writeWeChatBill(const QString& path, WeChatLayout layout, const QVector<WeChatRow>& rows);

// A sheet of rows rows, each a number (its row) and a short text, written row by
// row in libxlsxwriter's constant-memory mode. False when it cannot be written.
bool writeLargeSheet(const QString& path, int rows);

} // namespace XlsxFixtures
