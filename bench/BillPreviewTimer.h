#pragma once

#include "Stopwatch.h"

#include <QDate>
#include <QString>

class TDataModule2;

// A large invented Alipay bill opened in the real import window ("导入账单"), as
// "选择文件..." opens it: read on its thread, judged against the ledger in steps,
// while a timer of 1 ms notes the longest the window's event loop went without
// turning. Then some of its rows imported through "导入", and the preview
// brought up to date. Also a generic CSV of as many rows, whose last column
// pick reads its rows again. The ledger keeps its size: what the import wrote
// is taken out again. A wrong outcome throws LedgerError.
class BillPreviewTimer final
{
public:
    struct Result
    {
        Stopwatch::Timing preview; // from openFile() until the preview shows every row
        double previewStallMs = 0; // the longest the event loop waited meanwhile
        // How much the resident size grew for the preview, and the most it grew to
        // meanwhile; memory freed before is reused, so only a first run tells them.
        double heldMb = 0;
        double peakMb = 0;
        double billMb = 0;        // the file's size
        Stopwatch::Timing import; // "导入" of importRows rows, with the preview brought up to date
    };

    // A column picked for a generic CSV of as many rows: its rows read again under
    // the new mapping and judged, while the window's event loop is watched.
    struct Pick
    {
        Stopwatch::Timing pick; // from the pick until the preview shows every row
        double stallMs = 0;
        double csvMb = 0;
    };

    BillPreviewTimer(TDataModule2& data, const QString& programDir, int rows, const QDate& from,
                     const QDate& to);
    ~BillPreviewTimer();

    Result run(int batch, int importRows);
    Pick pickColumn();

private:
    void removeImported();

    TDataModule2& m_data;
    QString m_programDir;
    QString m_billPath;
    QString m_csvPath;
    int m_rows;
    QDate m_from;
    QDate m_to;
};
