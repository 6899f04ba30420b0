/*
 * Small helpers that turn raw field bytes into trimmed text, tell blank fields and records, word
 * message prefixes and pace progress calls.
 */
#include "BillFields.h"

#include <algorithm>
#include <QFileInfo>

namespace BillFields {

QString displayName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

QString linePrefix(const QString& name, int line)
{
    return QStringLiteral("文件“%1”第 %2 行：").arg(name).arg(line);
}

QString trimmedText(QByteArrayView field)
{
    return QString::fromUtf8(field).trimmed();
}

bool isBlank(QByteArrayView field)
{
    // Told from the bytes where they are ASCII.
    for (const char c : field) {
        // One byte beyond ASCII sends the whole field to decoding, since white space such as
        // U+3000 takes several bytes.
        if (uchar(c) >= 0x80)
            return trimmedText(field).isEmpty();
        if (c != ' ' && (c < '\t' || c > '\r'))
            return false;
    }
    return true;
}

bool isBlankRecord(const CsvTable& table, int record)
{
    const CsvTable::FieldViews fields = table.fieldViews(record);
    return std::all_of(fields.begin(), fields.end(), isBlank);
}

int firstNonEmpty(const CsvTable& table)
{
    for (int i = 0; i < table.size(); ++i)
        if (!isBlankRecord(table, i))
            return i;
    return -1;
}

bool reportRecord(const CsvTable::Progress& progress, int record, int count)
{
    // Other records return true without a call; record 4096 of 8192 reports 500. The double keeps
    // 1000 * record from overflowing int.
    return !progress || record % kProgressRecords != 0 || progress(int(1000.0 * record / count));
}

} // namespace BillFields
