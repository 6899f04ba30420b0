/*
 * Times the import pipeline step by step without a window: reading a bill into a plan, writing the
 * plan, undoing the import. The steps share m_plan and the ledger, so their order matters: make a
 * file, read it, write it, then undo if wanted, and finally remove. Each step takes its time first
 * and then checks the outcome against the number of rows in the bill.
 */
#include "ImportTimer.h"

#include "AlipayBill.h"
#include "BenchCheck.h"
#include "BillReader.h"
#include "BillSource.h"
#include "ImportHistory.h"
#include "ImportWriter.h"
#include "Ledger.h"
#include "TDataModule2.h"
#include "WeChatZipBill.h"

#include <QDir>
#include <QFile>

using BenchCheck::expect;

namespace {

// Shared by the writer of the ZIP and its reader below, which must agree.
const QString kZipPassword = QStringLiteral("204811");

} // namespace

// The lists are read once, so later changes in programDir go unnoticed. The rules stay in memory,
// as the plan builder takes them directly.
ImportTimer::ImportTimer(TDataModule2& data, const QString& programDir, int rows, const QDate& from,
                         const QDate& to)
    : m_data(data), m_billPath(QDir(programDir).filePath(QStringLiteral("bench-alipay.csv"))),
      m_zipPath(QDir(programDir).filePath(QStringLiteral("bench-wechat.zip"))), m_rows(rows), m_from(from),
      m_to(to), m_lists(ImportPlan::Lists::read(programDir))
{
    // As a user who set a few rules and a default item for each direction.
    m_rules.setRules(QStringLiteral("支"), {{QStringLiteral("超市"), QStringLiteral("日用品")},
                                            {QStringLiteral("地铁"), QStringLiteral("交通--地铁")},
                                            {QStringLiteral("面馆"), QStringLiteral("餐饮--午餐")}});
    m_rules.setDefaultItem(QStringLiteral("支"), QStringLiteral("其他支出"));
    m_rules.setDefaultItem(QStringLiteral("收"), QStringLiteral("其他收入"));
}

void ImportTimer::makeBill(int batch)
{
    AlipayBill::write(m_billPath, m_rows, batch, m_from, m_to);
}

// Replaces m_plan, which write() then uses; makeBill() must have run before.
Stopwatch::Timing ImportTimer::readAndPreview()
{
    const Stopwatch clock;
    const Bill bill = BillReader::readFile(m_billPath);
    m_plan = ImportPlan::build(bill, m_lists, m_lists.members.value(0), m_rules, m_data.ledger());
    const Stopwatch::Timing timing = clock.elapsed();
    expect(bill.source == Bill::Source::Alipay && m_plan.size() == m_rows, "the bill is read whole");
    // Invented rows may resemble existing entries by chance, so both states count. Of 1000 rows,
    // 990 new and 10 possible duplicates pass; a single row in another state makes the sum 999 and
    // fails.
    expect(m_plan.countOf(PreviewRow::State::New) + m_plan.countOf(PreviewRow::State::PossibleDuplicate) ==
               m_rows,
           "every row of the bill is new to the ledger");
    return timing;
}

void ImportTimer::makeWeChatZip(int batch)
{
    WeChatZipBill::write(m_zipPath, m_rows, batch, m_from, m_to, kZipPassword);
}

Stopwatch::Timing ImportTimer::readAndPreviewWeChatZip()
{
    const Stopwatch clock;
    BillSource source = BillSource::open(m_zipPath);
    const Bill bill = BillReader::recognise(source.table(0, kZipPassword));
    m_plan = ImportPlan::build(bill, m_lists, m_lists.members.value(0), m_rules, m_data.ledger());
    const Stopwatch::Timing timing = clock.elapsed();
    // Asking whether a password was needed makes sure that decryption was part of the measured
    // time.
    expect(source.needsPassword(0) && bill.source == Bill::Source::WeChat && m_plan.size() == m_rows,
           "the locked workbook is read whole");
    expect(m_plan.countOf(PreviewRow::State::New) + m_plan.countOf(PreviewRow::State::PossibleDuplicate) ==
               m_rows,
           "every row of the workbook is new to the ledger");
    return timing;
}

// Takes the first import listed as the one just written, so call it straight after write(). The
// listing itself is not timed.
Stopwatch::Timing ImportTimer::undo()
{
    const QVector<ImportHistory::Import> imports = ImportHistory::list(m_data.ledger());
    expect(!imports.isEmpty() && imports.first().entries == m_rows, "the import is listed");
    const Stopwatch clock;
    const ImportHistory::Undone undone = ImportHistory::undo(m_data.writer(), imports.first().id);
    const Stopwatch::Timing timing = clock.elapsed();
    expect(undone.deleted == m_rows && undone.kept.isEmpty(), "every entry of the import is undone");
    return timing;
}

Stopwatch::Timing ImportTimer::write()
{
    // Possible duplicates must be checked as well, or fewer than m_rows entries would be written.
    for (int i = 0; i < m_plan.size(); ++i)
        m_plan.setChecked(i, true);
    expect(m_plan.checkedCount() == m_rows, "every row is checked");
    const Stopwatch clock;
    const ImportWriter::Result result = ImportWriter::write(m_data.writer(), m_plan);
    const Stopwatch::Timing timing = clock.elapsed();
    expect(result.written == m_rows && result.skipped == 0 && !result.cancelled, "every row is written");
    return timing;
}

// No destructor does this, so the caller has to. Either file may be absent, as a batch can use
// just one of them.
void ImportTimer::remove()
{
    removeImportedRows(m_data);
    QFile::remove(m_billPath);
    QFile::remove(m_zipPath);
}

// Clears all imports and the whole recycle bin, whichever batch they came from, so it suits only a
// benchmark ledger.
void ImportTimer::removeImportedRows(TDataModule2& data)
{
    Ledger& ledger = data.ledger();
    ledger.exec(QStringLiteral("BEGIN"));
    // Must come before daoru is emptied: the subquery finds the imported entries through it, and
    // afterwards they would stay in the journal.
    ledger.exec(QStringLiteral("DELETE FROM shouzhi WHERE 编号 IN (SELECT 编号 FROM daoru)"));
    ledger.exec(QStringLiteral("DELETE FROM daoru"));
    ledger.exec(QStringLiteral("DELETE FROM daorupici"));
    ledger.exec(QStringLiteral("DELETE FROM huishouzhan"));
    ledger.exec(QStringLiteral("COMMIT"));
    // The deletes went straight to the ledger, so the journal is reloaded once they are committed.
    data.journalReload();
}
