// The workbook reader of the import. The input is an .xlsx package, or, when it
// does not start as a ZIP, the parts of one as text, each after a line
// "==> name <==", which are packed here into a stored ZIP: so the fuzzer reaches
// the XML without having to forge a checksum. XlsxSheet reads the first sheet
// into a table and BillReader recognises it; the number and date rules are
// checked on the input's first line too. Whole-file refusals come as
// ImportError; anything else must hold for what was read.

#include "BillReader.h"
#include "CsvTable.h"
#include "FuzzCheck.h"
#include "ImportError.h"
#include "SheetCells.h"
#include "XlsxSheet.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <QRegularExpression>
#include <zip.h>

namespace {

const QString kPath = QStringLiteral("/fuzz/bill.xlsx");
const QString kName = QStringLiteral("bill.xlsx");
constexpr int kMaxRow = 1048576;

// The parts given as text, in a stored ZIP; empty when there are none.
QByteArray packParts(const QByteArray& text)
{
    static const QByteArray open = "==> ";
    static const QByteArray close = " <==\n";
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    FUZZ_CHECK(buffer);
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
    FUZZ_CHECK(archive);
    int parts = 0;
    qsizetype at = text.startsWith(open) ? 0 : text.indexOf("\n" + open);
    if (at > 0)
        ++at;
    while (at >= 0) {
        const qsizetype nameEnd = text.indexOf(close, at);
        if (nameEnd < 0)
            break;
        const QByteArray name = text.mid(at + open.size(), nameEnd - at - open.size());
        const qsizetype bodyStart = nameEnd + close.size();
        // The line end before the next marker may be the one closing this marker.
        const qsizetype next = text.indexOf("\n" + open, bodyStart - 1);
        const QByteArray body =
            next < 0 ? text.mid(bodyStart) : text.mid(bodyStart, std::max<qsizetype>(0, next - bodyStart));
        // libzip frees the copy with the source; it takes none of an empty one.
        void* copy = body.isEmpty() ? nullptr : std::malloc(size_t(body.size()));
        if (copy)
            std::memcpy(copy, body.constData(), size_t(body.size()));
        zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(body.size()), 1);
        const zip_int64_t index =
            source ? zip_file_add(archive, name.constData(), source, ZIP_FL_OVERWRITE) : -1;
        if (index >= 0) {
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
            ++parts;
        } else if (source) {
            zip_source_free(source);
        }
        at = next < 0 ? -1 : next + 1;
    }
    QByteArray bytes;
    if (zip_close(archive) != 0) {
        zip_discard(archive);
    } else if (parts > 0 && zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        bytes.resize(qsizetype(zip_source_tell(buffer)));
        zip_source_seek(buffer, 0, SEEK_SET);
        FUZZ_CHECK(zip_source_read(buffer, bytes.data(), zip_uint64_t(bytes.size())) == bytes.size());
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return bytes;
}

// What the number rules give is a plain decimal of at most 15 significant
// digits, near the number written, and the other rules take it as it is.
void checkNumberText(const QByteArray& value)
{
    const QByteArray text = SheetCells::numberText(value);
    static const QRegularExpression plain(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]*[1-9])?$"));
    const QString shown = QString::fromLatin1(text);
    if (!plain.match(shown).hasMatch()) {
        FUZZ_CHECK(text == value);
        return;
    }
    QByteArray digits = text;
    digits.replace('-', "").replace('.', "");
    while (digits.startsWith('0'))
        digits.remove(0, 1);
    while (digits.endsWith('0'))
        digits.chop(1);
    FUZZ_CHECK(digits.size() <= 15);
    FUZZ_CHECK(SheetCells::numberText(text) == text);
    bool ok = false;
    const double written = value.trimmed().toDouble(&ok);
    if (ok && std::isfinite(written) && written != 0 && std::fabs(written) > 1e-300 &&
        std::fabs(written) < 1e300)
        FUZZ_CHECK(std::fabs(text.toDouble() - written) <= 1e-14 * std::fabs(written));
    const QByteArray places = SheetCells::withDecimals(text, 2);
    FUZZ_CHECK(places.startsWith(text));
    FUZZ_CHECK(places.indexOf('.') >= 0 && places.size() - places.indexOf('.') - 1 >= 2);
    static const QRegularExpression date(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-5][0-9]:[0-5][0-9]$"));
    for (const bool date1904 : {false, true}) {
        const QByteArray when = SheetCells::dateText(text, date1904);
        FUZZ_CHECK(when.isEmpty() || date.match(QString::fromLatin1(when)).hasMatch());
        FUZZ_CHECK(when.isEmpty() || !text.startsWith('-'));
    }
}

// Records in order of their rows, a run of absent rows one empty record, no
// empty field at the end of a record but an empty one.
void checkTable(const CsvTable& table)
{
    FUZZ_CHECK(table.size() > 0);
    FUZZ_CHECK(table.path() == kPath);
    FUZZ_CHECK(table.line(0) == 1);
    for (int i = 0; i < table.size(); ++i) {
        const CsvTable::FieldViews fields = table.fieldViews(i);
        const bool empty = fields.size() == 1 && fields[0].isEmpty();
        FUZZ_CHECK(table.fieldCount(i) == fields.size());
        FUZZ_CHECK(empty || !fields.back().isEmpty());
        for (const QByteArrayView field : fields)
            FUZZ_CHECK(field.isValidUtf8());
        FUZZ_CHECK(table.line(i) >= 1 && table.line(i) <= kMaxRow);
        if (i + 1 < table.size()) {
            FUZZ_CHECK(table.line(i + 1) > table.line(i));
            FUZZ_CHECK(table.line(i + 1) == table.line(i) + 1 || empty);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf('\n');
    checkNumberText(input.left(lineEnd < 0 ? 64 : std::min<qsizetype>(lineEnd, 64)));

    const QByteArray bytes = input.startsWith("PK") ? input : packParts(input);
    CsvTable table;
    try {
        table = XlsxSheet::read(bytes, kPath);
    } catch (const ImportError& e) {
        FUZZ_CHECK(e.text().startsWith(QStringLiteral("文件“%1”").arg(kName)));
        return 0;
    }
    FUZZ_CHECK(XlsxSheet::isWorkbook(bytes));
    checkTable(table);

    Bill bill;
    try {
        bill = BillReader::recognise(table);
    } catch (const ImportError& e) {
        FUZZ_CHECK(e.text().contains(kName));
        return 0;
    }
    FUZZ_CHECK(bill.path == kPath);
    int previous = bill.headerLine;
    for (const BillRow& row : bill.rows) {
        FUZZ_CHECK(row.line > previous);
        FUZZ_CHECK(table.lines().contains(row.line));
        previous = row.line;
    }
    return 0;
}
