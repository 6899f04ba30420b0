#pragma once

#include <QMap>
#include <QString>
#include <QVector>

// The first worksheet of an .xlsx as the spreadsheet reads it back: each
// written cell with its type, value and number format, and the column widths.
class SheetFile final
{
public:
    struct Cell
    {
        QString type;         // "s", "inlineStr", "n" (a number), "str", "b", …
        QString value;        // the text, or the number as written
        int style = -1;       // the cell's style index; -1 when it has none
        QString numberFormat; // the style's format code; empty for General
        bool formula = false;
        bool isText() const
        {
            return (type == QLatin1String("s") || type == QLatin1String("inlineStr")) && !formula;
        }
        bool isNumber() const { return type == QLatin1String("n") && !formula; }
    };
    struct Columns
    {
        int min = 0;
        int max = 0;
        double width = 0;
        bool custom = false;
    };

    // Unzips the parts with the given unzip command; ok() tells whether they were read.
    explicit SheetFile(const QString& path, const QString& unzip = QStringLiteral("unzip"));

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    // How a spreadsheet reads a cell's text: "_xHHHH_" stands for the UTF-16 unit HHHH.
    static QString asRead(const QString& written);

    // "A1" → cell; a cell that was not written is absent.
    const QMap<QString, Cell>& cells() const { return m_cells; }
    bool hasRow(int row) const;
    const QVector<Columns>& columns() const { return m_columns; }

private:
    QByteArray part(const QString& name, bool required);
    void readStyles(const QByteArray& xml);
    void readSharedStrings(const QByteArray& xml);
    void readSheet(const QByteArray& xml);

    QString m_path;
    QString m_unzip;
    bool m_ok = false;
    QString m_error;
    QMap<QString, Cell> m_cells;
    QVector<Columns> m_columns;
    QStringList m_sharedStrings;
    QVector<QString> m_xfFormats; // format code per cell style index
};
