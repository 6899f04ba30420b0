#pragma once

#include "ImportPlan.h"
#include "ImportRules.h"
#include "Stopwatch.h"

#include <QDate>
#include <QString>

class TDataModule2;

// The bill import as its window runs it, without the window: the bill read
// and the preview built against the ledger (BillReader::readFile,
// ImportPlan::build), then the checked rows written (ImportWriter::write).
// Each batch is a new invented Alipay bill whose rows the ledger has never
// seen; remove() takes the imported entries and their daoru records out again,
// so the ledger keeps its size. A wrong outcome throws LedgerError.
class ImportTimer final
{
public:
    ImportTimer(TDataModule2& data, const QString& programDir, int rows, const QDate& from, const QDate& to);

    // Writes the bill of this batch; not timed.
    void makeBill(int batch);
    Stopwatch::Timing readAndPreview();
    // The same for a WeChat Pay bill as it is mailed today, a workbook in an
    // AES-256 ZIP: the ZIP opened, the workbook decrypted and its sheet read in
    // memory (BillSource), then the preview as above.
    void makeWeChatZip(int batch);
    Stopwatch::Timing readAndPreviewWeChatZip();
    // Checks the rows the preview left unchecked as looking like existing
    // entries (not timed), then writes every row.
    Stopwatch::Timing write();
    // Undoes that import ("撤销导入"): its entries deleted into the recycle bin in one transaction.
    Stopwatch::Timing undo();
    // Deletes what the imports wrote and reloads the journal; not timed.
    void remove();
    // Takes every imported entry, its daoru record and the imports' batches out of the ledger, and reloads
    // the journal.
    static void removeImportedRows(TDataModule2& data);

private:
    TDataModule2& m_data;
    QString m_billPath;
    QString m_zipPath;
    int m_rows;
    QDate m_from;
    QDate m_to;
    ImportPlan::Lists m_lists;
    ImportRules m_rules;
    ImportPlan m_plan;
};
