#include "JournalExport.h"

#include "Dataset.h"
#include "ExportFolder.h"
#include "Logging.h"
#include "SheetWriter.h"
#include "SpreadsheetOpener.h"

#include <exception>
#include <new>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProgressDialog>

namespace JournalExport {
namespace {

constexpr int kShowAfterMs = 1000;

// The dialog shows itself once the rows look like taking longer than a second,
// or when packing the file does; events are processed only while it is up, so
// nothing else can change the journal during the export.
bool writeWithProgress(const Dataset& journal, const QString& file, QWidget* parent, QString* failure)
{
    QProgressDialog dialog(QStringLiteral("正在导出…"), QStringLiteral("取消"), 0, journal.recordCount(),
                           parent);
    dialog.setWindowTitle(QGuiApplication::applicationDisplayName());
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(kShowAfterMs);
    QElapsedTimer clock;
    clock.start();
    const auto progress = [&](int done, int total) {
        if (done < total) {
            dialog.setValue(done);
        } else {
            // Packing: no steps to count, a busy bar instead.
            if (dialog.maximum() != 0)
                dialog.setRange(0, 0);
            if (!dialog.isVisible() && clock.elapsed() >= kShowAfterMs)
                dialog.show();
        }
        if (dialog.isVisible())
            QCoreApplication::processEvents();
        return !dialog.wasCanceled();
    };
    return SheetWriter::write(journal, file, progress, failure);
}

} // namespace

bool run(Dataset& journal, QWidget* parent, QString* failure)
{
    QString why;
    const auto result = [&](bool done) {
        if (failure)
            *failure = why;
        return done;
    };
    const QString folder = ExportFolder::create(&why);
    if (folder.isEmpty())
        return result(false);
    bool done = false;
    try {
        const QString file = QDir(folder).filePath(ExportFolder::fileName());
        done = writeWithProgress(journal, file, parent, &why);
        if (done && !SpreadsheetOpener::open(file)) {
            // The spreadsheet's own failure to start stays silent: why stays empty.
            qCWarning(zbExport).noquote() << "no spreadsheet program started for" << file;
            done = false;
        }
    } catch (const std::bad_alloc&) {
        why = QStringLiteral("内存不足");
    } catch (const std::exception& e) {
        // A reading of the journal that failed: the ledger's own text.
        why = QString::fromUtf8(e.what());
    } catch (...) {
        why = QStringLiteral("未知错误");
    }
    if (!done) {
        ExportFolder::remove(folder);
        return result(false);
    }
    // As after walking every row.
    if (journal.recordCount() > 0)
        journal.setCurrentRow(journal.recordCount() - 1);
    return result(true);
}

void removeEarlierFiles()
{
    ExportFolder::removeEarlier();
}

} // namespace JournalExport
