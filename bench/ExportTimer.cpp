/*
 * Clicks the real export button and catches the finished file. The caller fills the journal with
 * prepare, then exportShown redirects PATH and TMPDIR, clicks, and reads the address that openUrl
 * received. This relies on the click returning only after the file has been handed over. The
 * handler is registered for the whole process and lasts as long as the object.
 */
#include "ExportTimer.h"

#include "BenchCheck.h"
#include "TDataModule2.h"
#include "TForm1.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>

using BenchCheck::child;
using BenchCheck::expect;

ExportTimer::ExportTimer(TForm1& window, TDataModule2& data, const QString& besideFolder)
    : m_window(window), m_data(data), m_scratch(QDir(besideFolder).filePath(QStringLiteral("export-XXXXXX")))
{
    expect(m_scratch.isValid() && QDir(m_scratch.path()).mkdir(QStringLiteral("bin")),
           "a scratch folder for the exports");
    // Qt calls the slot by this name, so renaming openUrl means changing the string too.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
}

ExportTimer::~ExportTimer()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void ExportTimer::openUrl(const QUrl& url)
{
    m_opened = url;
}

void ExportTimer::prepare(int rows, int entries)
{
    child<QAction>(m_window, "N5")->trigger();
    Dataset& journal = m_data.ADOQuery1();
    // For 5000 of 20000 entries the query gets " limit 5000".
    if (rows >= entries)
        m_data.journalReloadFull();
    else
        journal.runQuery(TDataModule2::kJournalSql + QStringLiteral(" limit %1").arg(rows));
    expect(journal.recordCount() == qMin(rows, entries), "the journal holds the rows to export");
}

Stopwatch::Timing ExportTimer::exportShown()
{
    auto* button = child<QPushButton>(m_window, "RzButton7");
    const QByteArray path = qgetenv("PATH");
    const QByteArray tmpdir = qgetenv("TMPDIR");
    // Restores both variables on every way out, including a throw. A null value means TMPDIR was
    // not set, which differs from set but empty.
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", path);
        if (tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpdir);
    });
    qputenv("PATH", QFile::encodeName(QDir(m_scratch.path()).filePath(QStringLiteral("bin"))));
    qputenv("TMPDIR", QFile::encodeName(m_scratch.path()));
    // Otherwise the address of an earlier export could pass for this one.
    m_opened.clear();

    const Stopwatch clock;
    button->click();
    const Stopwatch::Timing timing = clock.elapsed();

    const QString file = m_opened.toLocalFile();
    expect(!file.isEmpty() && file.startsWith(m_scratch.path()), "the export hands over its workbook");
    QFile workbook(file);
    // A workbook of this kind is a zip archive, which begins with "PK".
    expect(workbook.open(QIODevice::ReadOnly) && workbook.read(2) == "PK" && workbook.size() > 1000,
           "the workbook is a finished file");
    workbook.close();
    expect(QFileInfo(file).dir().removeRecursively(), "the export folder is removed");
    return timing;
}
