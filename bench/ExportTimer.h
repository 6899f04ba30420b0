#pragma once

#include "Stopwatch.h"

#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

class TDataModule2;
class TForm1;

// The query page's 导出结果 button, timed until the workbook is finished.
// Nothing is launched: during the export no soffice is on the PATH, so the
// export hands the file to the desktop's handler of file addresses, which is
// this object; the workbook is then checked and removed. Exports go to a
// private temporary folder beside the cached ledgers. A wrong outcome throws
// LedgerError.
class ExportTimer final : public QObject
{
    Q_OBJECT
public:
    ExportTimer(TForm1& window, TDataModule2& data, const QString& besideFolder);
    ~ExportTimer() override;

    // Fills the journal with its newest rows entries (every entry when there
    // are no more) and shows the query page; not timed.
    void prepare(int rows, int entries);
    Stopwatch::Timing exportShown();

public slots:
    void openUrl(const QUrl& url);

private:
    TForm1& m_window;
    TDataModule2& m_data;
    QTemporaryDir m_scratch;
    QUrl m_opened;
};
