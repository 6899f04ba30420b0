#include "SheetWriter.h"

#include "Dataset.h"
#include "TextRules.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <thread>
#include <xlsxwriter.h>

namespace SheetWriter {
namespace {

enum Column { Date, Direction, Item, Amount, Member, Remark };

// Every column of the sheet, A to XFD, is 10 characters wide.
constexpr double kColumnWidth = 10;

// A spreadsheet reads "_xHHHH_" in a cell's text as the character HHHH. The
// underscore that starts such a run is written as "_x005F_" (itself read as
// "_"), so the cell reads back as the text that was stored.
QString cellText(const QString& text)
{
    static const QRegularExpression escapeStart(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    if (!text.contains(QLatin1String("_x")))
        return text;
    return QString(text).replace(escapeStart, QStringLiteral("_x005F_"));
}

bool writeText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const QString& text)
{
    if (text.isEmpty())
        return true;
    return worksheet_write_string(sheet, row, col, cellText(text).toUtf8().constData(), nullptr) ==
           LXW_NO_ERROR;
}

// The cell value of the last date written: rows come in date order, so runs
// of rows share one date and it is read only once per run.
struct LastDate
{
    bool known = false;
    QString text;
    bool isDate = false;
    double serial = 0;
};

// A real date cell in the short date form; a date the spreadsheet cannot hold
// as a date (before 1900) stays the text it is.
bool writeDate(lxw_worksheet* sheet, lxw_row_t row, const QString& text, lxw_format* dateFormat,
               LastDate& last)
{
    if (!last.known || text != last.text) {
        const QDate date = TextRules::parseDate(text);
        last.known = true;
        last.text = text;
        last.isDate = date.isValid() && date.year() >= 1900;
        if (last.isDate) {
            lxw_datetime value{date.year(), date.month(), date.day(), 0, 0, 0.0};
            last.serial = lxw_datetime_to_excel_datetime(&value);
        }
    }
    if (!last.isDate)
        return writeText(sheet, row, Date, text);
    return worksheet_write_number(sheet, row, Date, last.serial, dateFormat) == LXW_NO_ERROR;
}

// True when value is the double nearest to a decimal of at most 15 significant
// digits: the general number form then shows that decimal, which reads back
// as value itself. Almost every stored amount is such a number.
bool readsBackAsItself(double value)
{
    constexpr double kLimit = 1e15;
    if (!(std::fabs(value) < kLimit) || value == 0)
        return false;
    double scale = 1;
    for (int decimals = 0; decimals <= 6; ++decimals, scale *= 10) {
        const double units = std::round(value * scale);
        if (std::fabs(units) < kLimit && units / scale == value)
            return true;
    }
    return false;
}

// The number the general number form shows, so the cell holds what the grid
// shows; anything that is no number stays its text.
bool writeAmount(lxw_worksheet* sheet, lxw_row_t row, const Dataset& data, int dataRow, int field)
{
    const QVariant value = data.value(dataRow, field);
    double number = value.toDouble();
    bool ok = value.typeId() == QMetaType::Double && readsBackAsItself(number);
    QString text;
    if (!ok) {
        text = data.displayText(dataRow, field);
        const bool numeric = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong;
        number = numeric ? text.toDouble(&ok) : 0.0;
    }
    if (!ok || !qIsFinite(number))
        return writeText(sheet, row, Amount, text);
    return worksheet_write_number(sheet, row, Amount, number, nullptr) == LXW_NO_ERROR;
}

bool writeRow(const Dataset& data, int row, const std::vector<int>& fields, lxw_worksheet* sheet,
              lxw_format* dateFormat, LastDate& lastDate)
{
    const auto sheetRow = lxw_row_t(row + 1);
    for (int c = 0; c < int(fields.size()); ++c) {
        const int field = fields[std::size_t(c)];
        if (field < 0 || data.isNull(row, field))
            continue;
        bool ok = true;
        if (c == Date)
            ok = writeDate(sheet, sheetRow, data.displayText(row, field), dateFormat, lastDate);
        else if (c == Amount)
            ok = writeAmount(sheet, sheetRow, data, row, field);
        else
            ok = writeText(sheet, sheetRow, lxw_col_t(c), data.displayText(row, field));
        if (!ok)
            return false;
    }
    return true;
}

bool fill(lxw_workbook* book, const Dataset& data, const Progress& progress)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* dateFormat = workbook_add_format(book);
    if (!sheet || !dateFormat)
        return false;
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    if (worksheet_set_column(sheet, 0, LXW_COL_MAX - 1, kColumnWidth, nullptr) != LXW_NO_ERROR)
        return false;

    std::vector<int> fields;
    for (int c = 0; c < columns().size(); ++c) {
        fields.push_back(data.fieldIndex(columns().at(c)));
        if (!writeText(sheet, 0, lxw_col_t(c), columns().at(c)))
            return false;
    }
    const int total = data.recordCount();
    LastDate lastDate;
    for (int row = 0; row < total; ++row) {
        if (row % kProgressStep == 0 && progress && !progress(row, total))
            return false;
        if (!writeRow(data, row, fields, sheet, dateFormat, lastDate))
            return false;
    }
    return true;
}

// Packing compresses the whole sheet in one call that can take seconds for a
// large journal. It runs on a thread of its own that touches nothing but the
// workbook, so the caller's progress callback (done == total) keeps running
// meanwhile; a cancel takes effect once packing ends.
bool pack(lxw_workbook* book, int total, const Progress& progress)
{
    if (!progress)
        return workbook_close(book) == LXW_NO_ERROR;
    bool cancelled = false;
    std::atomic<bool> finished{false};
    lxw_error result = LXW_NO_ERROR;
    std::thread packer([&] {
        result = workbook_close(book);
        finished = true;
    });
    while (!finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        try {
            cancelled = cancelled || (!finished && !progress(total, total));
        } catch (...) {
            cancelled = true;
        }
    }
    packer.join();
    return result == LXW_NO_ERROR && !cancelled;
}

} // namespace

const QStringList& columns()
{
    static const QStringList names{QStringLiteral("日期"), QStringLiteral("方向"), QStringLiteral("项目"),
                                   QStringLiteral("金额"), QStringLiteral("成员"), QStringLiteral("备注")};
    return names;
}

bool write(const Dataset& data, const QString& path, const Progress& progress)
{
    // A sheet holds 1 048 576 rows, the header included.
    if (data.recordCount() >= LXW_ROW_MAX)
        return false;
    const QString partPath = path + QStringLiteral(".part");
    const QByteArray partName = QFile::encodeName(partPath);
    // The library's own scratch file (unlinked at once) stays in the same private folder.
    QByteArray scratch = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    options.tmpdir = scratch.data();

    lxw_workbook* book = workbook_new_opt(partName.constData(), &options);
    if (!book)
        return false;
    const auto discard = [&] {
        lxw_workbook_free(book);
        QFile::remove(partPath);
    };
    const int total = data.recordCount();
    bool filled = false;
    try {
        filled = fill(book, data, progress) && (!progress || progress(total, total));
    } catch (...) {
        discard();
        throw;
    }
    if (!filled) {
        discard();
        return false;
    }
    // Packing writes the file and frees the workbook, whatever it returns.
    if (!pack(book, total, progress) || !QFile::rename(partPath, path)) {
        QFile::remove(partPath);
        return false;
    }
    return true;
}

} // namespace SheetWriter
