#pragma once

#include "ImportError.h"
#include "XlsxPackage.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

// One XML part of a package, inflated a piece at a time as its reader needs
// more, so a part is never held whole. Throws ImportError naming the file: a
// part that declares or inflates to more than its limit (a ZIP bomb is refused,
// not expanded), more than it declares, damaged data, broken XML.
class XlsxPart final
{
public:
    // No tag or text of a part we read comes near this; more is a bomb of another shape.
    static constexpr qint64 kTokenLimit = qint64(32) * 1024 * 1024;

    // name names the part in messages.
    XlsxPart(XlsxPackage& package, zip_int64_t index, const QString& name, qint64 limit);
    ~XlsxPart();
    XlsxPart(const XlsxPart&) = delete;
    XlsxPart& operator=(const XlsxPart&) = delete;

    // The next token; EndDocument once the part is read whole, its checksum among it.
    QXmlStreamReader::TokenType next();
    // Inflates the rest of the part unread, so its checksum is checked.
    void drain();
    const QXmlStreamReader& xml() const { return m_xml; }
    // Elements open around the current token, counting a start element itself.
    int depth() const { return m_depth; }
    // What the package declares the part inflates to; -1 when it declares nothing.
    qint64 declaredSize() const { return m_declared; }

    // The sheet row being read, named in messages; 0 outside rows.
    void setRow(int row) { m_row = row; }
    // The part is broken: why, with the row where there is one.
    [[noreturn]] void fail(const QString& why) const;
    // A text of the part longer than kTokenLimit.
    ImportError tooLong() const;

private:
    // More of the part, to the XML reader when parse.
    void feed(bool parse = true);

    XlsxPackage& m_package;
    QString m_name;
    qint64 m_limit;
    qint64 m_declared;
    zip_file_t* m_file = nullptr;
    QXmlStreamReader m_xml;
    QByteArray m_buffer;
    qint64 m_read = 0;
    qint64 m_sinceToken = 0;
    bool m_atEnd = false;
    int m_depth = 0;
    int m_row = 0;
};
