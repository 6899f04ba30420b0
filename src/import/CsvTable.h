#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// A CSV file decoded and split into records, each with the line it starts on.
struct CsvTable
{
    enum class Encoding { Utf8, Utf8Bom, Gb18030 };

    QString path;
    Encoding encoding = Encoding::Utf8;
    // Fields as libcsv splits them: blanks and tabs at the ends of an unquoted
    // field, and around a quoted one, dropped; the rest as in the file.
    QVector<QStringList> records;
    QVector<int> lines; // 1-based line where each record starts (LF, CR LF or CR ends a line)

    // Reads the whole file: UTF-8 (with or without a byte-order mark) when the
    // bytes are valid UTF-8, else GB18030 when they are valid GB18030. Fields are
    // split by libcsv (RFC 4180: quoted fields may hold commas, quotes and line
    // breaks). Throws ImportError naming the file by its name: unreadable, empty
    // (no record at all), an encoding that is neither (a UTF-16 file among them),
    // or quoting that never closes (with the line of its record).
    static CsvTable readFile(const QString& path);
    // The same for bytes already in memory; path only names them in messages.
    static CsvTable fromBytes(const QByteArray& bytes, const QString& path);
};
