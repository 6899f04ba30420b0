#pragma once

#include "CsvTable.h"
#include "SheetCells.h"
#include "XlsxPackage.h"

#include <functional>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVector>

class XlsxPart;

// A worksheet part's rows as the records of a CsvTable: each cell turned into
// text and put in its column, the rows in order of their numbers, a run of
// absent rows one empty record.
class SheetRows final
{
public:
    // The workbook's shared strings as UTF-8, one after another.
    struct Strings
    {
        QByteArray text;
        QVector<quint32> ends;

        int size() const { return int(ends.size()); }
        QByteArrayView at(int i) const
        {
            const quint32 begin = i == 0 ? 0 : ends[i - 1];
            return QByteArrayView(text).sliced(begin, ends[i] - begin);
        }
    };

    // path is the file's, kept in the table; the package names it in messages.
    SheetRows(XlsxPackage& package, const QString& path, const Strings& strings,
              const QVector<SheetCells::NumberFormat>& styles, bool date1904);

    // Reads the worksheet at index (name names it in messages), inflating at most limit bytes of it.
    CsvTable read(zip_int64_t index, const QString& name, qint64 limit);

private:
    enum class Kind { Number, Shared, Inline, Text, Boolean, IsoDate };
    struct Cell
    {
        int column;
        qsizetype begin;
        qsizetype size;
    };
    // A row came before one already read: the sheet is read again and its rows sorted.
    struct OutOfOrder
    {
    };
    using Sink = std::function<void(int row, const CsvTable::FieldViews& fields)>;

    void stream(zip_int64_t index, const QString& name, qint64 limit, const Sink& sink);
    void startRow(XlsxPart& part);
    void startCell(XlsxPart& part);
    void endCell(XlsxPart& part);
    void endRow(const Sink& sink);
    void appendText(QByteArrayView text);
    int currentRow() const;

    XlsxPackage& m_package;
    QString m_path;
    const Strings& m_strings;
    const QVector<SheetCells::NumberFormat>& m_styles;
    bool m_date1904;

    int m_lastRow = 0;
    // The row being read: its number when given, else that of its first cell reference.
    int m_rowGiven = 0;
    int m_rowOfCell = 0;
    int m_column = 0;
    bool m_cellsInOrder = true;
    QVector<Cell> m_cells;
    QByteArray m_rowText;
    CsvTable::FieldViews m_fields;
    // The cell being read.
    int m_cellColumn = 0;
    QString m_cellRef;
    Kind m_kind = Kind::Number;
    int m_style = 0;
    QString m_value;
    QString m_inline;
    bool m_hasInline = false;
    QString* m_capture = nullptr;
};
