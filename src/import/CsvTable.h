#pragma once

#include <exception>
#include <functional>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVector>

// A CSV file decoded and split into records, each with the line it starts on.
// The fields are kept as UTF-8 one after another in a single block, so the
// table costs about the size of the file and not a string per field.
class CsvTable final
{
public:
    enum class Encoding { Utf8, Utf8Bom, Gb18030 };

    // Larger files are refused before they are read, as are files of more records.
    static constexpr qint64 kMaxBytes = qint64(256) * 1024 * 1024;
    static constexpr int kMaxRecords = 2000000;

    // Told how far a read has come, in thousandths; returning false stops it
    // and the read throws Stopped.
    using Progress = std::function<bool(int permille)>;
    struct Stopped final : std::exception
    {
        const char* what() const noexcept override { return "stopped"; }
    };

    using FieldViews = QVarLengthArray<QByteArrayView, 32>;

    // Reads the whole file, which must be a regular file of at most kMaxBytes
    // (a pipe, a device or a folder is refused before anything is read): UTF-8
    // (with or without a byte-order mark) when the bytes are valid UTF-8, else
    // GB18030 when they are valid GB18030. Fields are split by libcsv (RFC 4180:
    // quoted fields may hold commas, quotes and line breaks). Throws ImportError
    // naming the file by its name: unreadable, not a regular file, too large, empty
    // (no record at all), more than kMaxRecords records, an encoding that is
    // neither (a UTF-16 file among them), or quoting that never closes (with the
    // line of its record).
    static CsvTable readFile(const QString& path, const Progress& progress = {});
    // The file's bytes alone, refused as readFile refuses them: not a regular
    // file, unreadable, or larger than kMaxBytes. Throws ImportError or Stopped.
    static QByteArray readBytes(const QString& path, const Progress& progress = {});
    // The same for bytes already in memory; path only names them in messages.
    static CsvTable fromBytes(QByteArray bytes, const QString& path, const Progress& progress = {});

    // Makes a table of records read from something other than CSV text (a
    // workbook's sheet), packed as readFile packs them and under the same limits.
    class Builder;

    const QString& path() const { return m_path; }
    Encoding encoding() const { return m_encoding; }

    int size() const { return int(m_lines.size()); }
    // 1-based line where each record starts (LF, CR LF or CR ends a line).
    const QVector<int>& lines() const { return m_lines; }
    int line(int record) const { return m_lines.at(record); }

    // Fields as libcsv splits them: blanks and tabs at the ends of an unquoted
    // field, and around a quoted one, dropped; the rest as in the file.
    int fieldCount(int record) const;
    // Empty past the last field.
    QString field(int record, int column) const;
    QStringList record(int record) const;
    // The record's fields as UTF-8, valid while the table lives.
    FieldViews fieldViews(int record) const;

private:
    friend class CsvSplitter;

    QByteArrayView recordBytes(int record) const;

    QString m_path;
    Encoding m_encoding = Encoding::Utf8;
    // Every record's fields, each but the last of a record followed by 0xFF, a
    // byte valid UTF-8 never holds; m_ends[i] is where record i ends.
    QByteArray m_text;
    QVector<quint32> m_ends;
    QVector<int> m_lines;
};

class CsvTable::Builder final
{
public:
    // path becomes the table's path; its file name names it in messages.
    explicit Builder(const QString& path);

    // Adds a record starting on line, of these UTF-8 fields (no field at all
    // is one empty field, as an empty line is). Throws ImportError naming the
    // file when the table's text would pass kMaxBytes or its records
    // kMaxRecords; std::invalid_argument for a byte 0xFF, which UTF-8 never holds.
    void addRecord(int line, const FieldViews& utf8Fields);
    int size() const { return int(m_table.m_lines.size()); }
    // The table, its records in the order added. Throws ImportError when there is none.
    CsvTable finish();

private:
    CsvTable m_table;
    QString m_name;
};
