#include "CsvTable.h"

#include "ImportError.h"
#include "RegularFile.h"

#include <algorithm>
#include <cstring>
#include <csv.h>
#include <QFileInfo>
#include <QStringDecoder>
#include <stdexcept>

namespace {

constexpr char kFieldEnd = '\xFF';
// Progress is told about once per this many bytes split.
constexpr qsizetype kProgressBytes = 1024 * 1024;
// GB18030 is turned into UTF-8 a piece at a time, never the whole file at once.
constexpr qsizetype kDecodeChunk = 4 * 1024 * 1024;
// Of a file's progress, reading it takes the first part, splitting the rest.
constexpr int kReadShare = 200;
// A line goes to libcsv in slices of at most this much, its field buffer growing by at least this.
constexpr qsizetype kSlice = 1024 * 1024;
constexpr size_t kMinBlock = 4096;

QString displayName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

ImportError neitherEncoding(const QString& name)
{
    return ImportError(QStringLiteral("文件“%1”的编码既不是 UTF-8 也不是 GB18030，无法读取").arg(name));
}

ImportError tooLarge(const QString& name)
{
    return ImportError(QStringLiteral("文件“%1”超过 256 MB，无法导入").arg(name));
}

// The bytes of a last character cut off by the end of the file. A decoder keeps
// them waiting for the rest instead of calling them an error, so a file cut in
// the middle of a character still reads up to the cut; 0 when the last is whole.
qsizetype cutOffCharacter(QByteArrayView bytes)
{
    qsizetype lead = bytes.size();
    while (lead > 0 && bytes.size() - lead < 3 && (uchar(bytes[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0 || uchar(bytes[lead - 1]) < 0xC0)
        return 0;
    const QByteArrayView tail = bytes.sliced(lead - 1);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(tail);
    return !utf8.hasError() && decoded.isEmpty() ? tail.size() : 0;
}

} // namespace

// Feeds libcsv one line at a time (a line ends at LF, CR LF or a lone CR) and
// packs its fields into the table. A record can only end at the end of such a
// line, so a record that is not open when a line begins starts on that line.
// Text may come in pieces; a line cut by the end of a piece waits for the next.
class CsvSplitter final
{
public:
    CsvSplitter(CsvTable& table, const QString& name, qsizetype expectedBytes) : m_table(table), m_name(name)
    {
        if (csv_init(&m_parser, 0) != 0)
            throw ImportError(QStringLiteral("无法准备 CSV 读取"));
        // Fields take no more room than the text they come from.
        m_table.m_text.reserve(expectedBytes);
    }
    ~CsvSplitter() { csv_free(&m_parser); }
    CsvSplitter(const CsvSplitter&) = delete;
    CsvSplitter& operator=(const CsvSplitter&) = delete;

    // Progress of a whole text given in one piece.
    void reportTo(const CsvTable::Progress* progress, int from, int to)
    {
        m_progress = progress;
        m_from = from;
        m_to = to;
    }

    void feed(QByteArrayView data, bool last)
    {
        if (m_progress)
            m_total = data.size();
        while (!m_carry.isEmpty() && (!data.isEmpty() || last)) {
            // The carried line ends within the first line end of this piece (one byte
            // more after a CR tells a CR LF).
            const auto brk =
                std::find_if(data.begin(), data.end(), [](char c) { return c == '\n' || c == '\r'; });
            const qsizetype at = brk - data.begin();
            const qsizetype take =
                brk == data.end() ? data.size() : qMin(data.size(), at + (*brk == '\r' ? 2 : 1));
            m_carry.append(data.first(take));
            data = data.sliced(take);
            const qsizetype used = parseLines(m_carry, last && data.isEmpty());
            m_carry.remove(0, used);
            if (last && data.isEmpty())
                break;
        }
        const qsizetype used = parseLines(data, last);
        if (used < data.size())
            m_carry = data.sliced(used).toByteArray();
    }

    void finish()
    {
        if (m_open) {
            // A line end closes the last record unless it falls inside quotes that never close.
            m_rowEnded = false;
            csv_parse(&m_parser, "\n", 1, onField, onRecord, this);
            if (!m_rowEnded)
                throw ImportError(
                    QStringLiteral("文件“%1”第 %2 行：引号没有闭合，无法读取").arg(m_name).arg(m_startLine));
        }
        csv_fini(&m_parser, onField, onRecord, this);
        checkRecords();
        m_table.m_text.squeeze();
    }

private:
    static void onField(void* data, size_t size, void* self)
    {
        auto* s = static_cast<CsvSplitter*>(self);
        if (s->m_fieldsInRecord++ > 0)
            s->m_table.m_text.append(kFieldEnd);
        s->m_table.m_text.append(static_cast<const char*>(data), qsizetype(size));
    }
    static void onRecord(int, void* self)
    {
        auto* s = static_cast<CsvSplitter*>(self);
        s->m_table.m_ends.append(quint32(s->m_table.m_text.size()));
        s->m_table.m_lines.append(s->m_startLine);
        s->m_fieldsInRecord = 0;
        s->m_rowEnded = true;
    }

    static bool hasContent(QByteArrayView piece)
    {
        return std::any_of(piece.begin(), piece.end(),
                           [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; });
    }

    // Where the line starting at pos ends, past its line end; -1 when the text
    // stops before it is known to end.
    static qsizetype lineEnd(QByteArrayView text, qsizetype pos, bool last)
    {
        const auto brk =
            std::find_if(text.begin() + pos, text.end(), [](char c) { return c == '\n' || c == '\r'; });
        const qsizetype end = brk - text.begin();
        if (brk == text.end())
            return last ? end : -1;
        if (*brk == '\n')
            return end + 1;
        if (end + 1 < text.size())
            return end + (text[end + 1] == '\n' ? 2 : 1);
        return last ? end + 1 : -1;
    }

    // Parses the whole lines of the text; returns the bytes used.
    qsizetype parseLines(QByteArrayView text, bool last)
    {
        qsizetype pos = 0;
        while (pos < text.size()) {
            const qsizetype end = lineEnd(text, pos, last);
            if (end < 0)
                break;
            parseLine(text.sliced(pos, end - pos));
            pos = end;
        }
        return pos;
    }

    void parseLine(QByteArrayView piece)
    {
        if (!m_open)
            m_startLine = m_line;
        m_rowEnded = false;
        // libcsv grows a field's buffer by a fixed block; a line of megabytes goes in
        // slices with the block as large as the buffer, so a long field is copied a
        // few times as it grows, not once per block.
        for (qsizetype at = 0; at < piece.size(); at += kSlice) {
            csv_set_blk_size(&m_parser, std::max(kMinBlock, csv_get_buffer_size(&m_parser)));
            const QByteArrayView slice = piece.sliced(at, qMin(kSlice, piece.size() - at));
            const size_t length = size_t(slice.size());
            if (csv_parse(&m_parser, slice.data(), length, onField, onRecord, this) != length)
                throw ImportError(QStringLiteral("文件“%1”第 %2 行无法读取：%3")
                                      .arg(m_name)
                                      .arg(m_line)
                                      .arg(QString::fromUtf8(csv_strerror(csv_error(&m_parser)))));
        }
        if (m_rowEnded)
            m_open = false;
        else if (!m_open && hasContent(piece))
            m_open = true;
        ++m_line;
        m_split += piece.size();
        if (m_split >= m_nextReport) {
            m_nextReport = m_split + kProgressBytes;
            checkRecords();
            if (m_progress && *m_progress && m_total > 0 &&
                !(*m_progress)(m_from + int((m_to - m_from) * double(m_split) / double(m_total))))
                throw CsvTable::Stopped();
        }
    }

    void checkRecords() const
    {
        if (m_table.m_lines.size() > CsvTable::kMaxRecords)
            throw ImportError(
                QStringLiteral("文件“%1”超过 %2 行，无法导入").arg(m_name).arg(CsvTable::kMaxRecords));
    }

    CsvTable& m_table;
    const QString& m_name;
    csv_parser m_parser;
    QByteArray m_carry;
    bool m_open = false;
    bool m_rowEnded = false;
    int m_line = 1;
    int m_startLine = 1;
    int m_fieldsInRecord = 0;
    qsizetype m_split = 0;
    qsizetype m_nextReport = kProgressBytes;
    qsizetype m_total = 0;
    const CsvTable::Progress* m_progress = nullptr;
    int m_from = 0;
    int m_to = 0;
};

QByteArray CsvTable::readBytes(const QString& path, const Progress& progress)
{
    using Outcome = RegularFile::Content::Outcome;
    const QString name = displayName(path);
    RegularFile::Content content = RegularFile::read(path, kMaxBytes, [&progress](qint64 done, qint64 size) {
        return !progress || size <= 0 || progress(int(1000.0 * double(done) / double(size)));
    });
    switch (content.outcome) {
    case Outcome::Read:
        break;
    case Outcome::Folder:
        throw ImportError(QStringLiteral("无法读取文件“%1”：这是一个文件夹").arg(name));
    case Outcome::NotRegular:
        throw ImportError(QStringLiteral("无法读取文件“%1”：不是普通文件").arg(name));
    case Outcome::TooLarge:
        throw tooLarge(name);
    case Outcome::Failed:
        throw ImportError(QStringLiteral("无法读取文件“%1”：%2").arg(name, content.error));
    case Outcome::Stopped:
        throw Stopped();
    }
    return std::move(content.bytes);
}

CsvTable CsvTable::readFile(const QString& path, const Progress& progress)
{
    const Progress bytes = [&progress](int permille) {
        return !progress || progress(kReadShare * permille / 1000);
    };
    const Progress rest = [&progress](int permille) {
        return !progress || progress(kReadShare + permille * (1000 - kReadShare) / 1000);
    };
    return fromBytes(readBytes(path, bytes), path, rest);
}

CsvTable CsvTable::fromBytes(QByteArray bytes, const QString& path, const Progress& progress)
{
    const QString name = displayName(path);
    const auto empty = [&name] { return ImportError(QStringLiteral("文件“%1”是空的").arg(name)); };
    if (bytes.isEmpty())
        throw empty();
    if (bytes.size() > kMaxBytes)
        throw tooLarge(name);
    CsvTable table;
    table.m_path = path;
    QByteArrayView text(bytes);
    bool utf8 = false;
    if (text.startsWith("\xEF\xBB\xBF")) {
        text = text.sliced(3);
        text.chop(cutOffCharacter(text));
        if (!text.isValidUtf8())
            throw neitherEncoding(name);
        table.m_encoding = Encoding::Utf8Bom;
        utf8 = true;
    } else {
        // A UTF-16 byte-order mark, or NUL bytes (UTF-16 without one), is no text we read.
        if (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF") || text.contains('\0'))
            throw neitherEncoding(name);
        const QByteArrayView whole = text.chopped(cutOffCharacter(text));
        if (whole.isValidUtf8()) {
            text = whole;
            table.m_encoding = Encoding::Utf8;
            utf8 = true;
        } else {
            table.m_encoding = Encoding::Gb18030;
        }
    }

    if (utf8) {
        CsvSplitter splitter(table, name, text.size());
        splitter.reportTo(&progress, 0, 1000);
        splitter.feed(text, true);
        splitter.finish();
    } else {
        QStringDecoder gb18030("GB18030");
        if (!gb18030.isValid())
            throw neitherEncoding(name);
        // UTF-8 takes at most half as much room again as GB18030.
        CsvSplitter splitter(table, name, text.size() + text.size() / 2);
        for (qsizetype pos = 0; pos < text.size(); pos += kDecodeChunk) {
            const QByteArrayView chunk = text.sliced(pos, qMin(kDecodeChunk, text.size() - pos));
            // A character cut by the chunk's end waits in the decoder for the next one.
            const QByteArray utf8Chunk = QString(gb18030.decode(chunk)).toUtf8();
            if (gb18030.hasError())
                throw neitherEncoding(name);
            splitter.feed(utf8Chunk, pos + chunk.size() >= text.size());
            if (progress && !progress(int(1000 * double(pos + chunk.size()) / double(text.size()))))
                throw Stopped();
        }
        splitter.finish();
    }
    if (table.m_lines.isEmpty())
        throw empty();
    return table;
}

QByteArrayView CsvTable::recordBytes(int record) const
{
    const quint32 begin = record == 0 ? 0 : m_ends.at(record - 1);
    return QByteArrayView(m_text).sliced(begin, m_ends.at(record) - begin);
}

int CsvTable::fieldCount(int record) const
{
    const QByteArrayView bytes = recordBytes(record);
    return 1 + int(std::count(bytes.begin(), bytes.end(), kFieldEnd));
}

CsvTable::FieldViews CsvTable::fieldViews(int record) const
{
    FieldViews fields;
    QByteArrayView rest = recordBytes(record);
    for (;;) {
        const auto end = std::find(rest.begin(), rest.end(), kFieldEnd);
        fields.append(rest.first(end - rest.begin()));
        if (end == rest.end())
            return fields;
        rest = rest.sliced(end - rest.begin() + 1);
    }
}

QString CsvTable::field(int record, int column) const
{
    const FieldViews fields = fieldViews(record);
    return column >= 0 && column < fields.size() ? QString::fromUtf8(fields[column]) : QString();
}

QStringList CsvTable::record(int record) const
{
    const FieldViews fields = fieldViews(record);
    QStringList result;
    result.reserve(fields.size());
    for (const QByteArrayView f : fields)
        result.append(QString::fromUtf8(f));
    return result;
}

CsvTable::Builder::Builder(const QString& path) : m_name(displayName(path))
{
    m_table.m_path = path;
}

void CsvTable::Builder::addRecord(int line, const FieldViews& utf8Fields)
{
    if (m_table.m_lines.size() >= kMaxRecords)
        throw ImportError(QStringLiteral("文件“%1”超过 %2 行，无法导入").arg(m_name).arg(kMaxRecords));
    qsizetype bytes = utf8Fields.isEmpty() ? 0 : utf8Fields.size() - 1;
    for (const QByteArrayView field : utf8Fields) {
        if (!field.isEmpty() && std::memchr(field.data(), uchar(kFieldEnd), size_t(field.size())))
            throw std::invalid_argument("CsvTable::Builder: a field is not UTF-8");
        bytes += field.size();
    }
    // Checked before anything is added, so a record of any size cannot pass the limit.
    if (bytes > kMaxBytes - m_table.m_text.size())
        throw ImportError(QStringLiteral("文件“%1”的内容超过 256 MB，无法导入").arg(m_name));
    for (qsizetype i = 0; i < utf8Fields.size(); ++i) {
        if (i > 0)
            m_table.m_text.append(kFieldEnd);
        m_table.m_text.append(utf8Fields[i]);
    }
    m_table.m_ends.append(quint32(m_table.m_text.size()));
    m_table.m_lines.append(line);
}

CsvTable CsvTable::Builder::finish()
{
    if (m_table.m_lines.isEmpty())
        throw ImportError(QStringLiteral("文件“%1”是空的").arg(m_name));
    m_table.m_text.squeeze();
    m_table.m_ends.squeeze();
    m_table.m_lines.squeeze();
    CsvTable table = std::move(m_table);
    m_table = CsvTable();
    m_table.m_path = table.m_path;
    return table;
}
