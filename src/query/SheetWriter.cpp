#include "SheetWriter.h"

#include "Dataset.h"
#include "FileError.h"
#include "TextRules.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <set>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <xlsxwriter.h>

namespace SheetWriter {
namespace {

enum Column { Date, Direction, Item, Amount, Member, Remark };

// Every column of the sheet, A to XFD, is 10 characters wide.
constexpr double kColumnWidth = 10;

// The most characters a cell holds.
constexpr qsizetype kCellLimit = 32767;

// What a sheet's XML cannot carry (NUL, U+FFFE, U+FFFF) and what no ledger text
// may hold besides: the other noncharacters, U+FDD0 to U+FDEF and the last two
// of every plane. Unpaired surrogates are found apart.
bool isUnwritable(char32_t code)
{
    return code == 0 || (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
}

// A spreadsheet reads "_xHHHH_" in a cell's text as the character HHHH.
bool startsSpreadsheetEscape(const QChar* chars, qsizetype at, qsizetype size)
{
    if (chars[at] != u'_' || at + 6 >= size || chars[at + 1] != u'x' || chars[at + 6] != u'_')
        return false;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        const char16_t c = chars[i].unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

// Whether the character at index at (step long: 2 for a surrogate pair) is
// written other than as it stands.
bool needsChange(const QChar* chars, qsizetype at, qsizetype size, qsizetype& step)
{
    const QChar c = chars[at];
    step = 1;
    if (c.unicode() == u'_')
        return startsSpreadsheetEscape(chars, at, size);
    if (c.unicode() < 0xD800)
        return c.unicode() == 0;
    if (c.isHighSurrogate() && at + 1 < size && chars[at + 1].isLowSurrogate()) {
        step = 2;
        return isUnwritable(QChar::surrogateToUcs4(c, chars[at + 1]));
    }
    return c.isSurrogate() || isUnwritable(c.unicode());
}

// The text a cell is written with, so the workbook is well-formed and the cell
// reads back as the text: an escape start is written "_x005F_" (read as "_");
// a character no sheet can hold becomes U+FFFD, as a reader shows a broken
// character. A text longer than a cell holds is cut to end in "…" within the
// limit, counted both as handed to the library (which refuses a longer text)
// and in the UTF-16 units the spreadsheet reads back. Control characters are
// left to the library, which writes them as escapes.
QString cellText(const QString& text)
{
    const QChar* chars = text.constData();
    const qsizetype size = text.size();
    bool plain = size <= kCellLimit;
    for (qsizetype i = 0, step = 1; plain && i < size; i += step)
        plain = !needsChange(chars, i, size, step);
    if (plain)
        return text;

    QString cell;
    cell.reserve(qMin(size, kCellLimit));
    qsizetype written = 0;  // characters handed to the library
    qsizetype readBack = 0; // UTF-16 units the spreadsheet reads
    qsizetype cutAt = 0;    // the longest start that leaves room for the mark
    for (qsizetype i = 0, step = 1; i < size; i += step) {
        if (!needsChange(chars, i, size, step)) {
            cell.append(chars + i, step);
            written += 1;
            readBack += step;
        } else if (chars[i].unicode() == u'_') {
            cell.append(QLatin1String("_x005F_"));
            written += 7;
            readBack += 1;
        } else {
            cell.append(QChar(QChar::ReplacementCharacter));
            written += 1;
            readBack += 1;
        }
        if (written > kCellLimit || readBack > kCellLimit) {
            cell.truncate(cutAt);
            return cell + QChar(u'…');
        }
        if (written < kCellLimit && readBack < kCellLimit)
            cutAt = cell.size();
    }
    return cell;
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

// The library writes the rows to its scratch file without looking at the
// result: a write that failed shows here, with its error number.
bool scratchWritten(lxw_worksheet* sheet, int& error)
{
    errno = 0;
    if (std::fflush(sheet->optimize_tmpfile) == 0 && !std::ferror(sheet->optimize_tmpfile))
        return true;
    error = errno;
    return false;
}

struct Filled
{
    bool done = false;
    bool cancelled = false;
    int error = 0; // the scratch file's error number; 0 when the library refused a cell
};

Filled fill(lxw_workbook* book, lxw_worksheet* sheet, const Dataset& data, const Progress& progress)
{
    Filled filled;
    lxw_format* dateFormat = workbook_add_format(book);
    if (!dateFormat)
        return filled;
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    if (worksheet_set_column(sheet, 0, LXW_COL_MAX - 1, kColumnWidth, nullptr) != LXW_NO_ERROR)
        return filled;

    std::vector<int> fields;
    for (int c = 0; c < columns().size(); ++c) {
        fields.push_back(data.fieldIndex(columns().at(c)));
        if (!writeText(sheet, 0, lxw_col_t(c), columns().at(c)))
            return filled;
    }
    const int total = data.recordCount();
    LastDate lastDate;
    for (int row = 0; row < total; ++row) {
        if (row % kProgressStep == 0) {
            if (row > 0 && !scratchWritten(sheet, filled.error))
                return filled;
            if (progress && !progress(row, total)) {
                filled.cancelled = true;
                return filled;
            }
            // A result read in blocks holds only the rows around the export, not all it passed.
            data.releaseRowsBefore(row - 1);
        }
        if (!writeRow(data, row, fields, sheet, dateFormat, lastDate))
            return filled;
    }
    filled.done = scratchWritten(sheet, filled.error);
    return filled;
}

struct Packed
{
    lxw_error result = LXW_NO_ERROR;
    int error = 0; // errno after a failed packing, 0 when unknown
    bool cancelled = false;
};

// Packing compresses the whole sheet in one call that can take seconds for a
// large journal. It runs on a thread of its own that touches nothing but the
// workbook, so the caller's progress callback (done == total) keeps running
// meanwhile; a cancel takes effect once packing ends.
Packed pack(lxw_workbook* book, int total, const Progress& progress)
{
    Packed packed;
    const auto close = [&] {
        errno = 0;
        packed.result = workbook_close(book);
        packed.error = packed.result == LXW_NO_ERROR ? 0 : errno;
    };
    if (!progress) {
        close();
        return packed;
    }
    std::atomic<bool> finished{false};
    std::thread packer([&] {
        close();
        finished = true;
    });
    while (!finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        try {
            packed.cancelled = packed.cancelled || (!finished && !progress(total, total));
        } catch (...) {
            packed.cancelled = true;
        }
    }
    packer.join();
    return packed;
}

// The descriptors of this process open on files inside folder.
std::set<int> descriptorsInto(const QString& folder)
{
    std::set<int> found;
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return found;
    const QByteArray prefix = QFile::encodeName(canonical) + '/';
    DIR* list = ::opendir("/proc/self/fd");
    if (!list)
        return found;
    while (const dirent* entry = ::readdir(list)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(list))
            continue;
        char target[PATH_MAX];
        const QByteArray link = QByteArrayLiteral("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length > 0 && QByteArray::fromRawData(target, length).startsWith(prefix))
            found.insert(int(fd));
    }
    ::closedir(list);
    return found;
}

// A packing that fails leaves the library's files open: the output and its
// scratch files, each holding its disk space until the process ends. Their
// streams are out of reach, and the C library still flushes them at exit, so
// each descriptor is pointed at /dev/null rather than closed: the space is
// given back and the number never comes to name another file.
void releaseLeftOpen(const QString& folder, const std::set<int>& before)
{
    int null = -1;
    for (const int fd : descriptorsInto(folder)) {
        if (before.count(fd))
            continue;
        if (null < 0)
            null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0 || ::dup3(null, fd, O_CLOEXEC) < 0)
            ::close(fd);
    }
    if (null >= 0)
        ::close(null);
}

// The scratch file that holds the rows until packing; the library closes it
// only when packing reaches the sheet.
void closeScratch(lxw_worksheet* sheet)
{
    if (sheet && sheet->optimize_tmpfile) {
        std::fclose(sheet->optimize_tmpfile);
        sheet->optimize_tmpfile = nullptr;
        sheet->file = nullptr;
    }
}

bool isFull(const QString& folder)
{
    struct statvfs space
    {
    };
    return ::statvfs(QFile::encodeName(folder).constData(), &space) == 0 &&
           (space.f_bavail == 0 || space.f_favail == 0);
}

// Why the scratch file could not be made in the folder.
QString scratchReason(int error, const QString& folder)
{
    if (error != 0)
        return FileError::reason(error);
    return isFull(folder) ? FileError::reason(ENOSPC) : QStringLiteral("无法建立临时文件");
}

// Why packing failed: the error number it left, else a full disk, else the library's own account.
QString packingReason(const Packed& packed, const QString& folder)
{
    if (packed.error != 0)
        return FileError::reason(packed.error);
    if (isFull(folder))
        return FileError::reason(ENOSPC);
    switch (packed.result) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return FileError::reason(ENOMEM);
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("无法建立文件");
    case LXW_ERROR_CREATING_TMPFILE:
        return QStringLiteral("无法建立临时文件");
    default:
        return QStringLiteral("写入表格文件出错：%1").arg(QString::fromUtf8(lxw_strerror(packed.result)));
    }
}

} // namespace

const QStringList& columns()
{
    static const QStringList names{QStringLiteral("日期"), QStringLiteral("方向"), QStringLiteral("项目"),
                                   QStringLiteral("金额"), QStringLiteral("成员"), QStringLiteral("备注")};
    return names;
}

bool write(const Dataset& data, const QString& path, const Progress& progress, QString* failure)
{
    if (failure)
        failure->clear();
    const auto fail = [&](const QString& why) {
        if (failure)
            *failure = QStringLiteral("无法写入文件“%1”（%2）").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    const int total = data.recordCount();
    // A sheet holds 1 048 576 rows, the header included.
    if (total >= LXW_ROW_MAX) {
        if (failure)
            *failure = QStringLiteral("要导出的 %1 条记录超过了一张工作表最多能容纳的 %2 条")
                           .arg(total)
                           .arg(LXW_ROW_MAX - 1);
        return false;
    }
    const QString partPath = path + QStringLiteral(".part");
    const QByteArray partName = QFile::encodeName(partPath);
    // The library's own scratch files (unlinked at once) stay in the same private folder.
    const QString folder = QFileInfo(path).absolutePath();
    QByteArray scratch = QFile::encodeName(folder);
    // Making the part at once tells a folder that cannot take the file, and why.
    const int part = ::open(partName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (part < 0)
        return fail(FileError::reason(errno));
    ::close(part);
    const std::set<int> openBefore = descriptorsInto(folder);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    options.tmpdir = scratch.data();

    lxw_workbook* book = workbook_new_opt(partName.constData(), &options);
    if (!book) {
        QFile::remove(partPath);
        return fail(FileError::reason(ENOMEM));
    }
    // The sheet makes its scratch file at once.
    errno = 0;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    const int sheetError = errno;
    const auto discard = [&] {
        closeScratch(sheet);
        lxw_workbook_free(book);
        QFile::remove(partPath);
    };
    // The library makes the scratch file elsewhere (/tmp) when the folder
    // cannot take it: the rows stay in the private folder or are not written.
    if (!sheet || !sheet->optimize_tmpfile ||
        !descriptorsInto(folder).count(::fileno(sheet->optimize_tmpfile))) {
        discard();
        return fail(scratchReason(sheet ? 0 : sheetError, folder));
    }
    Filled filled;
    try {
        filled = fill(book, sheet, data, progress);
        if (filled.done && progress && !progress(total, total)) {
            filled.done = false;
            filled.cancelled = true;
        }
    } catch (...) {
        discard();
        throw;
    }
    if (!filled.done) {
        discard();
        if (filled.cancelled)
            return false;
        return fail(filled.error != 0 ? FileError::reason(filled.error) : QStringLiteral("写入表格出错"));
    }
    // Packing writes the file and frees the workbook, whatever it returns.
    const Packed packed = pack(book, total, progress);
    if (packed.result != LXW_NO_ERROR) {
        releaseLeftOpen(folder, openBefore);
        QFile::remove(partPath);
        return packed.cancelled ? false : fail(packingReason(packed, folder));
    }
    if (packed.cancelled) {
        QFile::remove(partPath);
        return false;
    }
    if (std::rename(partName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        QFile::remove(partPath);
        return fail(FileError::reason(error));
    }
    return true;
}

} // namespace SheetWriter
