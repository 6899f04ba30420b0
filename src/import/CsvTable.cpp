#include "CsvTable.h"

#include "ImportError.h"

#include <csv.h>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

QString displayName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// Decodes the whole file to text. A decoder keeps an incomplete last character
// pending instead of flagging it, so a file cut in the middle of a character
// still reads up to the cut.
QString decode(const QByteArray& bytes, const QString& name, CsvTable::Encoding* encoding)
{
    const auto neither = [&name] {
        return ImportError(QStringLiteral("文件“%1”的编码既不是 UTF-8 也不是 GB18030，无法读取").arg(name));
    };
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8.decode(QByteArrayView(bytes).sliced(3));
        if (utf8.hasError())
            throw neither();
        *encoding = CsvTable::Encoding::Utf8Bom;
        return text;
    }
    // A UTF-16 byte-order mark, or NUL bytes (UTF-16 without one), is no text we read.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.contains('\0'))
        throw neither();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        *encoding = CsvTable::Encoding::Utf8;
        return text;
    }
    QStringDecoder gb18030("GB18030");
    if (!gb18030.isValid())
        throw neither();
    text = gb18030.decode(bytes);
    if (gb18030.hasError())
        throw neither();
    *encoding = CsvTable::Encoding::Gb18030;
    return text;
}

// Collects libcsv's fields and records; the loop in split() tells it the line
// each record starts on.
struct Collector
{
    QVector<QStringList>* records = nullptr;
    QVector<int>* lines = nullptr;
    QStringList fields;
    int startLine = 1;
    bool rowEnded = false;

    static void onField(void* data, size_t size, void* self)
    {
        auto* c = static_cast<Collector*>(self);
        c->fields.append(QString::fromUtf8(static_cast<const char*>(data), qsizetype(size)));
    }
    static void onRecord(int, void* self)
    {
        auto* c = static_cast<Collector*>(self);
        c->records->append(c->fields);
        c->fields.clear();
        c->lines->append(c->startLine);
        c->rowEnded = true;
    }
};

// Owns a libcsv parser for the length of one split.
struct Parser
{
    csv_parser p;
    Parser()
    {
        if (csv_init(&p, 0) != 0)
            throw ImportError(QStringLiteral("无法准备 CSV 读取"));
    }
    ~Parser() { csv_free(&p); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
};

bool hasContent(const char* begin, const char* end)
{
    for (const char* c = begin; c != end; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n')
            return true;
    return false;
}

// Feeds libcsv one line at a time (a line ends at LF, CR LF or a lone CR). A
// record can only end at the end of such a piece, so a record that is not open
// when a piece begins starts on that piece's line.
void split(const QByteArray& utf8, const QString& name, CsvTable& table)
{
    Parser parser;
    Collector collector;
    collector.records = &table.records;
    collector.lines = &table.lines;

    const char* const data = utf8.constData();
    const qsizetype size = utf8.size();
    bool open = false;
    int line = 1;
    for (qsizetype pos = 0; pos < size; ++line) {
        qsizetype end = pos;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        if (end < size)
            end += (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') ? 2 : 1;
        if (!open)
            collector.startLine = line;
        collector.rowEnded = false;
        const size_t length = size_t(end - pos);
        if (csv_parse(&parser.p, data + pos, length, Collector::onField, Collector::onRecord, &collector) !=
            length)
            throw ImportError(QStringLiteral("文件“%1”第 %2 行无法读取：%3")
                                  .arg(name)
                                  .arg(line)
                                  .arg(QString::fromUtf8(csv_strerror(csv_error(&parser.p)))));
        if (collector.rowEnded)
            open = false;
        else if (!open && hasContent(data + pos, data + end))
            open = true;
        pos = end;
    }
    if (open) {
        // A line end closes the last record unless it falls inside quotes that never close.
        collector.rowEnded = false;
        csv_parse(&parser.p, "\n", 1, Collector::onField, Collector::onRecord, &collector);
        if (!collector.rowEnded)
            throw ImportError(QStringLiteral("文件“%1”第 %2 行：引号没有闭合，无法读取")
                                  .arg(name)
                                  .arg(collector.startLine));
    }
    csv_fini(&parser.p, Collector::onField, Collector::onRecord, &collector);
}

} // namespace

CsvTable CsvTable::readFile(const QString& path)
{
    QFile file(path);
    const QString name = displayName(path);
    if (QFileInfo(path).isDir())
        throw ImportError(QStringLiteral("无法读取文件“%1”：这是一个文件夹").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("无法读取文件“%1”：%2").arg(name, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ImportError(QStringLiteral("无法读取文件“%1”：%2").arg(name, file.errorString()));
    return fromBytes(bytes, path);
}

CsvTable CsvTable::fromBytes(const QByteArray& bytes, const QString& path)
{
    const QString name = displayName(path);
    const auto empty = [&name] { return ImportError(QStringLiteral("文件“%1”是空的").arg(name)); };
    if (bytes.isEmpty())
        throw empty();
    CsvTable table;
    table.path = path;
    split(decode(bytes, name, &table.encoding).toUtf8(), name, table);
    if (table.records.isEmpty())
        throw empty();
    return table;
}
