/*
 * Times the real import window on a large invented bill and on a generic CSV, and checks that the
 * window really did the work. The constructor saves import rules into the program folder; each
 * measurement then writes its own input there, opens a fresh window on it and drives the widgets
 * by object name. A watch on the event loop runs beside the clock. The row counts and states are
 * checked after the clock is read, so those checks cost no measured time. Imported rows leave the
 * ledger once the window is gone.
 */
#include "BillPreviewTimer.h"

#include "AlipayBill.h"
#include "BenchCheck.h"
#include "FormImport.h"
#include "ImportPreviewModel.h"
#include "ImportRules.h"
#include "ImportTimer.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "ProcessMemory.h"
#include "TDataModule2.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QWindow>

using BenchCheck::child;
using BenchCheck::expect;

namespace {

// The longest gap between two turns of the event loop while it runs, seen by
// a timer that asks to be woken every millisecond.
class StallWatch final
{
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        // A timeout is delivered only when the event loop turns, so the time between two of them
        // shows how long the loop was held up. With timeouts at 1, 2 and 40 ms and stop() at 45 ms
        // the gaps are 1, 1, 38 and 5, and the result is 38 ms.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestNs = qMax(m_longestNs, m_clock.nsecsElapsed());
            m_clock.restart();
        });
    }
    void start()
    {
        m_longestNs = 0;
        m_clock.start();
        m_timer.start(1);
    }
    double stop()
    {
        // The gap still open counts too: if the loop never turned since start(), no timeout ran
        // and this is the whole stretch.
        m_longestNs = qMax(m_longestNs, m_clock.nsecsElapsed());
        m_timer.stop();
        return double(m_longestNs) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longestNs = 0;
};

double mb(qint64 kb)
{
    return double(kb) / 1024.0;
}

// An invented CSV of no bill's layout, UTF-8, about a hundred bytes a row.
void writeCsv(const QString& path, int rows, const QDate& from, const QDate& to)
{
    // Both ends count, so 1 to 31 January is 31 days; a reversed range still gives 1.
    const int days = qMax(1, int(from.daysTo(to)) + 1);
    QByteArray bytes = "记账时间,收支,金额,摘要,说明\r\n";
    bytes.reserve(qsizetype(rows) * 100);
    for (int n = 0; n < rows; ++n) {
        // Rows run from the newest day back to the oldest: with 1000 rows over 31 days, row 999
        // lies 999 * 31 / 1000 = 30 days before the end. The product is taken in 64 bits so that
        // it does not overflow.
        const QDate date = to.addDays(-qint64(n) * days / rows);
        const bool income = n % 10 == 9;
        const int cents = income ? 10000 + (n * 7919) % 500000 : 300 + (n * 104729) % 49700;
        bytes += QStringLiteral("%1 %2:%3:00,%4,%5.%6,%7,第 %8 笔 虚构的流水，只用于性能测试\r\n")
                     .arg(date.toString(Qt::ISODate))
                     .arg(8 + n % 14, 2, 10, QLatin1Char('0'))
                     .arg(n % 60, 2, 10, QLatin1Char('0'))
                     .arg(income ? QStringLiteral("收入") : QStringLiteral("支出"))
                     .arg(cents / 100)
                     .arg(cents % 100, 2, 10, QLatin1Char('0'))
                     .arg(income ? QStringLiteral("其他收入") : QStringLiteral("餐饮--午餐"))
                     .arg(n)
                     .toUtf8();
    }
    // A short write counts as a failure, since a cut file would only show up later as a wrong row
    // count.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw LedgerError(QStringLiteral("cannot write the CSV %1").arg(path));
}

// Chooses an entry as a user would. Setting the index from code does not emit activated(), so the
// signal is sent by hand for slots that listen to it.
void pick(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    expect(index >= 0, "the CSV's column is offered");
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Returns once the window is exposed, or throws after about five seconds. The last processEvents()
// runs what showing it left in the queue, so that work does not fall into the caller's timing.
void waitShown(QWidget& window)
{
    window.show();
    QElapsedTimer shown;
    shown.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && shown.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    expect(window.windowHandle() && window.windowHandle()->isExposed(), "the import window is shown");
    QCoreApplication::processEvents();
}

} // namespace

// The rules go to a file because the window is given only the folder. That file is deleted again
// by the destructor, so programDir must not hold rules anyone wants to keep.
BillPreviewTimer::BillPreviewTimer(TDataModule2& data, const QString& programDir, int rows, const QDate& from,
                                   const QDate& to)
    : m_data(data), m_programDir(programDir),
      m_billPath(QDir(programDir).filePath(QStringLiteral("bench-large-alipay.csv"))),
      m_csvPath(QDir(programDir).filePath(QStringLiteral("bench-large.csv"))), m_rows(rows), m_from(from),
      m_to(to)
{
    // As a user who set a few rules and a default item for each direction: every row takes an item.
    ImportRules rules;
    rules.setRules(QStringLiteral("支"), {{QStringLiteral("超市"), QStringLiteral("日用品")},
                                          {QStringLiteral("地铁"), QStringLiteral("交通--地铁")},
                                          {QStringLiteral("面馆"), QStringLiteral("餐饮--午餐")}});
    rules.setDefaultItem(QStringLiteral("支"), QStringLiteral("其他支出"));
    rules.setDefaultItem(QStringLiteral("收"), QStringLiteral("其他收入"));
    rules.save(ListFiles::listPath(programDir, ImportRules::kFile));
}

// Also covers a run that threw before removing its own files; removing a file that is already gone
// does nothing.
BillPreviewTimer::~BillPreviewTimer()
{
    QFile::remove(m_billPath);
    QFile::remove(m_csvPath);
    QFile::remove(ListFiles::listPath(m_programDir, ImportRules::kFile));
}

BillPreviewTimer::Result BillPreviewTimer::run(int batch, int importRows)
{
    AlipayBill::write(m_billPath, m_rows, batch, m_from, m_to);
    Result result;
    result.billMb = double(QFileInfo(m_billPath).size()) / (1024.0 * 1024.0);
    StallWatch stalls;
    {
        // The inner scope closes the window before removeImported() deletes the rows it has
        // written.
        FormImport window(m_data, m_programDir);
        waitShown(window);
        auto* grid = child<QTableView>(window, "gridPreview");

        // Taken with the window already shown, so both memory figures are growth caused by the
        // bill and not by the window itself.
        const qint64 before = ProcessMemory::currentKb();
        ProcessMemory::resetPeak();
        stalls.start();
        const Stopwatch clock;
        window.openFile(m_billPath);
        QCoreApplication::processEvents(); // the grid paints its first rows
        result.preview = clock.elapsed();
        result.previewStallMs = stalls.stop();
        result.peakMb = mb(ProcessMemory::peakKb() - before);
        result.heldMb = mb(ProcessMemory::currentKb() - before);
        QAbstractItemModel* rows = grid->model();
        // Nothing waits any further here, so openFile() and the one event pass above must have
        // completed the preview.
        expect(rows->rowCount() == m_rows, "the preview shows every row of the bill");
        expect(child<QLabel>(window, "labelSummary")->text() ==
                   QStringLiteral("支付宝账单，共 %1 行").arg(m_rows),
               "every row of the bill is read");

        // Some rows checked by hand, then "导入".
        child<QPushButton>(window, "buttonUncheckAll")->click();
        // Everything was unchecked first, so exactly rows 0 to importRows - 1 are imported.
        for (int row = 0; row < importRows; ++row)
            rows->setData(rows->index(row, ImportPreviewModel::Import), Qt::Checked, Qt::CheckStateRole);
        const Stopwatch importClock;
        child<QPushButton>(window, "buttonImport")->click();
        QCoreApplication::processEvents();
        result.import = importClock.elapsed();
        expect(window.importedCount() == importRows, "the checked rows are written");
        // Looks at both sides of the boundary: with importRows 3, row 0 must be marked and row 3
        // must not. importRows has to be at least 1, or row 0 fails the check.
        expect(rows->index(0, ImportPreviewModel::State).data().toString() == QStringLiteral("已导入") &&
                   rows->index(importRows, ImportPreviewModel::State).data().toString() !=
                       QStringLiteral("已导入"),
               "the preview shows the rows written as imported and no others");
    }
    removeImported();
    return result;
}

// Only the last of three column picks is timed. Nothing is imported, so the ledger needs no
// cleaning afterwards.
BillPreviewTimer::Pick BillPreviewTimer::pickColumn()
{
    writeCsv(m_csvPath, m_rows, m_from, m_to);
    Pick result;
    result.csvMb = double(QFileInfo(m_csvPath).size()) / (1024.0 * 1024.0);
    FormImport window(m_data, m_programDir);
    waitShown(window);
    window.openFile(m_csvPath);
    pick(child<QComboBox>(window, "comboMapDate"), QStringLiteral("记账时间"));
    pick(child<QComboBox>(window, "comboMapDirection"), QStringLiteral("收支"));
    QAbstractItemModel* rows = child<QTableView>(window, "gridPreview")->model();
    // Proves that the date and direction picks alone yield no rows, so the timed pick below does
    // the whole reading.
    expect(rows->rowCount() == 0, "no rows before the mapping is complete");

    StallWatch stalls;
    stalls.start();
    const Stopwatch clock;
    pick(child<QComboBox>(window, "comboMapAmount"), QStringLiteral("金额"));
    QCoreApplication::processEvents();
    result.pick = clock.elapsed();
    result.stallMs = stalls.stop();
    expect(rows->rowCount() == m_rows, "the preview shows every row of the CSV");
    QFile::remove(m_csvPath);
    return result;
}

// Clears every imported entry in the ledger, not just this batch, through the helper shared with
// ImportTimer.
void BillPreviewTimer::removeImported()
{
    ImportTimer::removeImportedRows(m_data);
    QFile::remove(m_billPath);
}
