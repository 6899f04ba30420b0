/*
 * Makes .xlsx files for tests in two ways. One strings XML parts together by hand and zips them in
 * memory with libzip, which gives full control over names, order, compression and even false
 * sizes. The other lets libxlsxwriter write a real file to a path: a bill with a preamble and a
 * table, or a sheet of many rows. The in-memory route aborts through qFatal when it fails, while
 * the file writers return false, so their callers must check the result.
 */
#include "XlsxFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <vector>
#include <xlsxwriter.h>
#include <zip.h>

namespace XlsxFixtures {
namespace {

const QByteArray kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Declares each sheet, even one with empty bytes that package() then leaves out of the archive.
// Parts without an Override of their own, such as the styles, fall under the plain xml default.
QByteArray contentTypes(const Workbook& workbook)
{
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    for (const Part& sheet : workbook.sheets)
        xml +=
            "<Override PartName=\"/xl/worksheets/" + sheet.first.toUtf8() +
            "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    return xml + "</Types>";
}

// Reads at an unaligned offset and on a host of either byte order. Nothing checks the range, so at
// + 4 must lie within the bytes.
quint32 readU32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 readU16(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// The non-const data() detaches first, so other QByteArrays that share these bytes keep the old
// value.
void writeU32(QByteArray& bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

bool ok(lxw_error error)
{
    return error == LXW_NO_ERROR;
}

// Row and column count from zero, and the null format leaves the cell with the default style.
bool text(lxw_worksheet* sheet, int row, int column, const QString& value)
{
    return ok(worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), value.toUtf8().constData(),
                                     nullptr));
}

// "收入：1笔 88.80元", as the preamble counts the rows of one direction.
QString summary(const QVector<WeChatRow>& rows, const QString& direction)
{
    int count = 0;
    double sum = 0;
    for (const WeChatRow& row : rows) {
        if (row.direction == direction) {
            ++count;
            sum += row.amount.toDouble();
        }
    }
    // Neutral rows carry "/" as their direction, but the preamble spells it out: the four sample
    // rows give "中性交易：1笔 200.00元" for "/" and "支出：2笔 1246.50元" for 12.00 plus 1234.50.
    const QString name = direction == QLatin1String("/") ? QStringLiteral("中性交易") : direction;
    return QStringLiteral("%1：%2笔 %3元").arg(name).arg(count).arg(sum, 0, 'f', 2);
}

} // namespace

// Packs the parts in the order given and returns the archive's bytes without touching the disk.
// With stored set, the parts go in uncompressed, so their bytes can be found as they are in the
// result.
QByteArray zip(const QVector<Part>& parts, bool stored)
{
    zip_error_t error;
    zip_error_init(&error);
    // Starts as an empty buffer that libzip grows when it writes the archive.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        qFatal("libzip: %s", zip_error_strerror(&error));
    // The archive takes over one reference to the buffer and drops it in zip_close. This second
    // one keeps the buffer alive so that the result can be read afterwards.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        qFatal("libzip: %s", zip_error_strerror(&error));
    for (const Part& part : parts) {
        // libzip reads its copy of the bytes when the archive is closed, then frees it; it takes none of
        // an empty part.
        void* copy = part.second.isEmpty() ? nullptr : std::malloc(size_t(part.second.size()));
        if (copy)
            std::memcpy(copy, part.second.constData(), size_t(part.second.size()));
        // The last argument hands the copy over to libzip, which releases it with free(); that is
        // why it comes from malloc and not from new.
        zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(part.second.size()), 1);
        // A failed source becomes -1 too, so one check covers both calls. Without the overwrite
        // flag, a second part of the same name is refused and ends in qFatal.
        const zip_int64_t index =
            source ? zip_file_add(archive, part.first.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0)
            qFatal("libzip: %s", zip_strerror(archive));
        if (zip_set_file_compression(archive, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     0) != 0)
            qFatal("libzip: %s", zip_strerror(archive));
    }
    // Only here is the archive written into the buffer, so reading it back has to wait until after
    // this call.
    if (zip_close(archive) != 0)
        qFatal("libzip: %s", zip_strerror(archive));
    QByteArray bytes;
    // Seeking to the end makes the position equal the size, which sets the length of the result
    // before the real read from the start.
    if (zip_source_open(buffer) != 0 || zip_source_seek(buffer, 0, SEEK_END) != 0)
        qFatal("libzip: cannot read the archive back");
    bytes.resize(qsizetype(zip_source_tell(buffer)));
    if (zip_source_seek(buffer, 0, SEEK_SET) != 0 ||
        zip_source_read(buffer, bytes.data(), zip_uint64_t(bytes.size())) != bytes.size())
        qFatal("libzip: cannot read the archive back");
    // Gives back the reference kept above, once the bytes have been copied out.
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// Changes only the uncompressed size that the archive states for one entry; the data, its checksum
// and its compressed size stay as they were. The archive comes in by value, so the caller's bytes
// don't change.
QByteArray withDeclaredSize(QByteArray zip, const QString& entry, quint32 size)
{
    const QByteArray name = entry.toUtf8();
    // Walks the central directory by its record signature, four bytes past each hit that isn't the
    // wanted entry.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
        const quint16 nameLength = readU16(zip, at + 28);
        // The name follows the 46 fixed bytes of the record. Comparing its full length keeps
        // "a.xml" from matching "a.xml.rels".
        if (zip.mid(at + 46, nameLength) != name)
            continue;
        // The central record stores where the entry's local header begins, so the second copy of
        // the size is found without another search.
        const quint32 local = readU32(zip, at + 42);
        // Sizes after the data (flag bit 3) would be a third place to change.
        if ((readU16(zip, local + 6) & 0x8) != 0)
            qFatal("the entry %s keeps its sizes after its data", name.constData());
        // Both headers must state the same size, or the result would depend on which of them a
        // reader uses.
        writeU32(zip, at + 24, size);
        writeU32(zip, local + 22, size);
        return zip;
    }
    // qFatal doesn't return, so this path needs no return value.
    qFatal("no entry %s", name.constData());
}

// Sheet names are file names below xl/worksheets/. A sheet with empty bytes is still listed in the
// content types, the workbook and the relationships but gets no part, which yields a package that
// points to a missing sheet.
QByteArray package(const Workbook& workbook, bool stored)
{
    QByteArray sheets;
    QByteArray relations =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    QVector<Part> parts;
    for (int i = 0; i < workbook.sheets.size(); ++i) {
        // One number ties the sheet to its file: the third sheet is "Sheet3" with sheetId 3 and
        // rId3, and the relationship of the same id names its target.
        const QByteArray n = QByteArray::number(i + 1);
        sheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        relations +=
            "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/" +
            workbook.sheets[i].first.toUtf8() + "\"/>";
    }
    // The ids of styles and shared strings end in a letter, so they can't clash with the numbered
    // ids of the sheets.
    if (!workbook.styles.isEmpty())
        relations += "<Relationship Id=\"rIdS\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                     "Target=\"styles.xml\"/>";
    if (!workbook.sharedStrings.isEmpty())
        relations +=
            "<Relationship Id=\"rIdT\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.xml\"/>";
    relations += "</Relationships>";
    parts.append({QStringLiteral("[Content_Types].xml"), contentTypes(workbook)});
    parts.append(
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>"});
    // workbookPr goes in as raw XML ahead of the sheets, so it must be a whole element or empty.
    parts.append({QStringLiteral("xl/workbook.xml"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook xmlns=\"" +
                      kMainNs + "\" xmlns:r=\"" + kRelNs + "\">" + workbook.workbookPr + "<sheets>" + sheets +
                      "</sheets></workbook>"});
    parts.append({QStringLiteral("xl/_rels/workbook.xml.rels"), relations});
    // The sheets go in last first, so their order in the archive is not the workbook's.
    for (auto sheet = workbook.sheets.crbegin(); sheet != workbook.sheets.crend(); ++sheet)
        if (!sheet->second.isEmpty())
            parts.append({QStringLiteral("xl/worksheets/") + sheet->first, sheet->second});
    if (!workbook.styles.isEmpty())
        parts.append({QStringLiteral("xl/styles.xml"), workbook.styles});
    if (!workbook.sharedStrings.isEmpty())
        parts.append({QStringLiteral("xl/sharedStrings.xml"), workbook.sharedStrings});
    return zip(parts, stored);
}

// Shortcut for one sheet: takes just the rows and wraps them with sheetXml(), whereas the sheets
// of a Workbook must already be whole documents.
QByteArray package(const QByteArray& sheetData, const QByteArray& sharedStrings, const QByteArray& styles,
                   bool stored)
{
    Workbook workbook;
    workbook.sheets = {{QStringLiteral("sheet1.xml"), sheetXml(sheetData)}};
    workbook.sharedStrings = sharedStrings;
    workbook.styles = styles;
    return package(workbook, stored);
}

// Both arguments are inserted unescaped. The dimension says A1 whatever the rows span, so a reader
// can't learn the sheet's size from it.
QByteArray sheetXml(const QByteArray& sheetData, const QByteArray& after)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" + kMainNs +
           "\" xmlns:r=\"" + kRelNs + "\"><dimension ref=\"A1\"/><sheetData>" + sheetData + "</sheetData>" +
           after + "</worksheet>";
}

// Items are inserted as raw XML, in index order. Three items give count="3" uniqueCount="3"; a
// non-empty counts replaces both attributes, so a test can state numbers that don't fit the items.
QByteArray sharedStringsXml(const QVector<QByteArray>& items, const QByteArray& counts)
{
    const QByteArray n = QByteArray::number(items.size());
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"" +
                     kMainNs + "\" " +
                     (counts.isEmpty() ? "count=\"" + n + "\" uniqueCount=\"" + n + "\"" : counts) + ">";
    for (const QByteArray& item : items)
        xml += item;
    return xml + "</sst>";
}

// A cell's style number is a position in cellFormats: with {0, 14}, s="1" selects format 14. A
// reader that also counted the xf in cellStyleXfs would be off by one.
QByteArray stylesXml(const QByteArray& numFmts, const QVector<int>& cellFormats)
{
    QByteArray xfs;
    for (const int id : cellFormats)
        xfs += "<xf numFmtId=\"" + QByteArray::number(id) +
               "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    // cellStyleXfs comes first and holds an xf too, which is no cell style.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet xmlns=\"" + kMainNs +
           "\"><numFmts>" + numFmts +
           "</numFmts><cellStyleXfs count=\"1\"><xf numFmtId=\"14\" fontId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"" +
           QByteArray::number(cellFormats.size()) + "\">" + xfs + "</cellXfs></styleSheet>";
}

// Covers the three directions: two expenses, one income and one neutral row marked "/". Amounts
// are plain text without a currency sign. The transaction ids run to 22 and 28 digits, more than a
// double can hold, so they survive only as text.
QVector<WeChatRow> sampleWeChatRows()
{
    return {
        {QDateTime(QDate(2024, 3, 5), QTime(12, 34, 56)), QStringLiteral("商户消费"),
         QStringLiteral("栎川面馆"), QStringLiteral("牛肉面"), QStringLiteral("支出"),
         QStringLiteral("12.00"), QStringLiteral("零钱"), QStringLiteral("支付成功"),
         QStringLiteral("4200002024030512345678"), QStringLiteral("M20240305001"), QStringLiteral("/")},
        {QDateTime(QDate(2024, 3, 6), QTime(8, 0, 1)), QStringLiteral("转账"), QStringLiteral("小栎"),
         QStringLiteral("/"), QStringLiteral("收入"), QStringLiteral("88.80"), QStringLiteral("/"),
         QStringLiteral("已收钱"), QStringLiteral("1000050001202403060000123456"), QStringLiteral("/"),
         QStringLiteral("/")},
        {QDateTime(QDate(2024, 3, 7), QTime(19, 45, 0)), QStringLiteral("商户消费"),
         QStringLiteral("川上家电"), QStringLiteral("电饭煲"), QStringLiteral("支出"),
         QStringLiteral("1234.50"), QStringLiteral("招商银行(0000)"), QStringLiteral("支付成功"),
         QStringLiteral("4200002024030798765432"), QStringLiteral("M20240307009"), QStringLiteral("/")},
        {QDateTime(QDate(2024, 3, 8), QTime(23, 59, 59)), QStringLiteral("零钱提现"),
         QStringLiteral("招商银行(0000)"), QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("200.00"),
         QStringLiteral("零钱"), QStringLiteral("提现已到账"), QStringLiteral("1210002024030800001111"),
         QStringLiteral("/"), QStringLiteral("/")},
    };
}

bool writeWeChatBill(const QString& path, WeChatLayout layout, const QVector<WeChatRow>& rows)
{
    // The new layout stores times and amounts as real date and number cells and adds a fourth
    // note; otherwise both are text. The note moves the header from the 17th sheet row to the
    // 18th.
    const bool fresh = layout == WeChatLayout::New;
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    if (!book)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_format* money = workbook_add_format(book);
    format_set_num_format(money, "#,##0.00");
    lxw_format* time = workbook_add_format(book);
    format_set_num_format(time, "yyyy-mm-dd hh:mm:ss");
    // The months the rows fall in, as the bill's period; exported the next morning.
    QDate first = rows.isEmpty() ? QDate(2024, 3, 1) : rows.first().time.date();
    // Takes the minimum and maximum, so the rows needn't be sorted by time.
    QDate last = first;
    for (const WeChatRow& r : rows) {
        first = qMin(first, r.time.date());
        last = qMax(last, r.time.date());
    }
    // Widens the span to whole months: the sample rows of 5 to 8 March 2024 give 2024-03-01 to
    // 2024-03-31, exported on 2024-04-01. Without rows the period is March 2024 as well.
    first = QDate(first.year(), first.month(), 1);
    last = QDate(last.year(), last.month(), last.daysInMonth());
    const QString day = QStringLiteral("yyyy-MM-dd");
    QStringList preamble = {
        QStringLiteral("微信支付账单明细"),
        QStringLiteral("微信昵称：[栎川小住]"),
        QStringLiteral("起始时间：[%1 00:00:00] 终止时间：[%2 23:59:59]")
            .arg(first.toString(day), last.toString(day)),
        QStringLiteral("导出类型：[全部]"),
        QStringLiteral("导出时间：[%1 09:30:00]").arg(last.addDays(1).toString(day)),
        QString(),
        QStringLiteral("共%1笔记录").arg(rows.size()),
        summary(rows, QStringLiteral("收入")),
        summary(rows, QStringLiteral("支出")),
        summary(rows, QStringLiteral("/")),
        QStringLiteral("注："),
        QStringLiteral("1. 充值/提现/理财通购买/零钱通存取/信用卡还款等交易，将计入中性交易"),
        QStringLiteral("2. 本明细仅展示当前账单中的交易，不包括已删除的记录"),
        QStringLiteral("3. 本明细仅供个人对账使用"),
    };
    if (fresh)
        preamble.append(QStringLiteral("4. 本账单中所有时间均为UTC+08:00时间"));
    preamble.append(QString());
    preamble.append(QStringLiteral("----------------------微信支付账单明细列表--------------------"));
    // Once false, it stays false and short-circuits the later writes, so a null sheet is never
    // written to.
    bool written = sheet && money && time;
    int row = 0;
    for (const QString& line : preamble) {
        // A blank line writes no cell but still takes up its row, which leaves a gap in the sheet.
        if (!line.isEmpty())
            written = written && text(sheet, row, 0, line);
        ++row;
    }
    const QStringList header = {"交易时间", "交易类型", "交易对方", "商品",     "收/支", "金额(元)",
                                "支付方式", "当前状态", "交易单号", "商户单号", "备注"};
    for (int c = 0; c < header.size(); ++c)
        written = written && text(sheet, row, c, header[c]);
    ++row;
    for (const WeChatRow& r : rows) {
        if (fresh) {
            const QDate d = r.time.date();
            const QTime t = r.time.time();
            lxw_datetime when{d.year(), d.month(), d.day(), t.hour(), t.minute(), double(t.second())};
            // Excel keeps a date as a plain number, so the time format is what marks this cell as
            // a date.
            written = written && ok(worksheet_write_datetime(sheet, lxw_row_t(row), 0, &when, time)) &&
                      ok(worksheet_write_number(sheet, lxw_row_t(row), 5, r.amount.toDouble(), money));
        } else {
            // The amount keeps its digits exactly as given, behind the sign: "12.00" becomes
            // "¥12.00".
            written = written &&
                      text(sheet, row, 0, r.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) &&
                      text(sheet, row, 5, QStringLiteral("¥") + r.amount);
        }
        // Fills columns 1 to 4; column 5 already has the amount, and the remaining fields start at
        // 6. The order must match the header.
        const QStringList rest = {r.type, r.counterparty, r.goods, r.direction};
        for (int c = 0; c < rest.size(); ++c)
            written = written && text(sheet, row, c + 1, rest[c]);
        // The transaction id alone ends in a tab, which a reader has to strip to get r.id back.
        written = written && text(sheet, row, 6, r.method) && text(sheet, row, 7, r.status) &&
                  text(sheet, row, 8, r.id + QLatin1Char('\t')) && text(sheet, row, 9, r.merchantId) &&
                  text(sheet, row, 10, r.remark);
        ++row;
    }
    // Closing comes first in the condition because it writes the file and frees the book, which
    // has to happen even after a failed write.
    return workbook_close(book) == LXW_NO_ERROR && written;
}

// Returns false when rows exceeds the 1,048,576 an Excel sheet can hold, as the write past the end
// fails and stops the loop.
bool writeLargeSheet(const QString& path, int rows)
{
    const QByteArray temp = QFile::encodeName(QDir::tempPath());
    // The option wants a writable char pointer, hence the copy; the + 1 takes in the terminating
    // zero.
    std::vector<char> tempDir(temp.constData(), temp.constData() + temp.size() + 1);
    lxw_workbook_options options{};
    // Keeps just the current row in memory, so rows must be written from top to bottom and an
    // earlier one can't be changed later.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tempDir.data();
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!book)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    bool written = sheet != nullptr;
    // The number counts from 1 but the text follows the zero-based row: the first row holds 1 and
    // "双", the second 2 and "单".
    for (int row = 0; written && row < rows; ++row)
        written = ok(worksheet_write_number(sheet, lxw_row_t(row), 0, row + 1, nullptr)) &&
                  ok(worksheet_write_string(sheet, lxw_row_t(row), 1, row % 2 ? "单" : "双", nullptr));
    return workbook_close(book) == LXW_NO_ERROR && written;
}

} // namespace XlsxFixtures
