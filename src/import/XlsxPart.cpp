/*
 * Inflates one part of the ZIP in chunks and turns it into XML tokens, reading on when the parser
 * runs out of input. next() asks the parser for a token and, if input is lacking, has feed()
 * inflate another chunk, which is held against the limits before the parser gets it. At the end of
 * the document drain() reads what is left, so EndDocument is returned after the checksum check.
 * Bad data leaves as ImportError, while a stop asked for by progress passes through feed() as
 * CsvTable::Stopped.
 */
#include "XlsxPart.h"

namespace {

constexpr qint64 kChunk = 64 * 1024;
// Sheets nest a few levels; a deeper part only fills the reader's stack.
constexpr int kMaxDepth = 256;
constexpr qint64 kMb = 1024 * 1024;

} // namespace

XlsxPart::XlsxPart(XlsxPackage& package, zip_int64_t index, const QString& name, qint64 limit)
    : m_package(package), m_name(name), m_limit(limit), m_declared(package.declaredSize(index))
{
    // An undeclared size is -1 and passes here; feed() still holds the part to the limit as it
    // inflates.
    if (m_declared > m_limit)
        throw ImportError(QStringLiteral("文件“%1”中的“%2”解压后超过 %3 MB，无法导入")
                              .arg(m_package.name(), m_name, QString::number(m_limit / kMb)));
    m_file = zip_fopen_index(m_package.zip(), zip_uint64_t(index), 0);
    if (!m_file)
        throw ImportError(QStringLiteral("文件“%1”中的“%2”已损坏，无法读取").arg(m_package.name(), m_name));
    m_buffer.resize(kChunk);
}

XlsxPart::~XlsxPart()
{
    if (m_file)
        zip_fclose(m_file);
}

QXmlStreamReader::TokenType XlsxPart::next()
{
    for (;;) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::Invalid) {
            // QXmlStreamReader can recover from this error: after addData() it goes on where it
            // stopped. Once the part has ended, the same error means the XML is cut short.
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_atEnd) {
                feed();
                continue;
            }
            fail(m_xml.errorString());
        }
        m_sinceToken = 0;
        if (token == QXmlStreamReader::StartElement && ++m_depth > kMaxDepth)
            fail(QStringLiteral("元素嵌套超过 %1 层").arg(kMaxDepth));
        // Lowered before the token is returned, so an end element has its parent's depth: the root
        // starts at 1 and ends at 0.
        if (token == QXmlStreamReader::EndElement)
            --m_depth;
        if (token == QXmlStreamReader::EndDocument)
            drain();
        return token;
    }
}

void XlsxPart::drain()
{
    // libzip checks the checksum when the data ends; the XML can end before that is read.
    while (!m_atEnd)
        feed(false);
}

void XlsxPart::feed(bool parse)
{
    const zip_int64_t n = zip_fread(m_file, m_buffer.data(), zip_uint64_t(m_buffer.size()));
    const auto damaged = [this] {
        return ImportError(QStringLiteral("文件“%1”中的“%2”已损坏，无法读取").arg(m_package.name(), m_name));
    };
    if (n < 0)
        throw damaged();
    if (n == 0) {
        m_atEnd = true;
        return;
    }
    m_read += n;
    // Counted as inflated, whatever the header says: past the limit it is a bomb, past the declared size
    // damage.
    if (m_read > m_limit)
        throw ImportError(QStringLiteral("文件“%1”中的“%2”解压后超过 %3 MB，无法导入")
                              .arg(m_package.name(), m_name, QString::number(m_limit / kMb)));
    if (m_declared >= 0 && m_read > m_declared)
        throw damaged();
    if (parse) {
        // Grows until next() gets a token and resets it. With full chunks, 512 pass and the 513th
        // throws.
        m_sinceToken += n;
        if (m_sinceToken > kTokenLimit)
            throw tooLong();
        // The bytes are copied, as the next read overwrites the buffer.
        m_xml.addData(QByteArray(m_buffer.constData(), qsizetype(n)));
    }
    m_package.inflated(n);
}

void XlsxPart::fail(const QString& why) const
{
    if (m_row > 0)
        throw ImportError(QStringLiteral("文件“%1”第 %2 行：工作表已损坏，无法读取（%3）")
                              .arg(m_package.name(), QString::number(m_row), why));
    throw ImportError(
        QStringLiteral("文件“%1”中的“%2”已损坏，无法读取（%3）").arg(m_package.name(), m_name, why));
}

ImportError XlsxPart::tooLong() const
{
    return ImportError(QStringLiteral("文件“%1”中的“%2”有一段内容超过 %3 MB，无法导入")
                           .arg(m_package.name(), m_name, QString::number(kTokenLimit / kMb)));
}
