#include "TDataModule2.h"

#include "LedgerNames.h"
#include "LedgerOpening.h"
#include "Schema.h"

#include <algorithm>

// The tie-break is stated: a full read and the in-place placing of the program's
// own writes agree whether or not the engine walks the (日期) index.
namespace {
const QString& kJournalTable = LedgerNames::kJournal;
}

const QString TDataModule2::kJournalSql =
    QStringLiteral("select * from shouzhi order by 日期 desc, 编号 desc");

// Any failure while the ledger is opened and made ready is told as the user can act on it.
TDataModule2::TDataModule2(const QString& ledgerPath, const QByteArray& key, QObject* parent)
try : QObject(parent), m_ledgerPath(ledgerPath), m_key(key), m_ledger(Ledger::open(ledgerPath, key)) {
    setObjectName(QStringLiteral("DataModule2"));
    Schema::migrate(*m_ledger);
    m_totals = std::make_unique<BalanceTotals>(*m_ledger);
    m_sums = std::make_unique<MonthlySums>(*m_ledger);
    m_days = std::make_unique<DailySums>(*m_ledger);
    m_writer = std::make_unique<JournalWriter>(*m_ledger, m_totals.get(), m_sums.get(), m_days.get());
    m_journal = new Dataset(*m_ledger, this);
    m_journal->setObjectName(QStringLiteral("ADOQuery1"));
    m_journal->setBaseTable(kJournalTable, QStringLiteral("编号"));
    m_journal->setKeptOrder(kJournalSql, QStringLiteral("日期"));
    m_admin = new Dataset(*m_ledger, this);
    m_admin->setObjectName(QStringLiteral("ADOQuery_admin"));
    m_opening = new Dataset(*m_ledger, this);
    m_opening->setObjectName(QStringLiteral("ADOQuery_chushijine"));
    m_stats = new Dataset(*m_ledger, this);
    m_stats->setObjectName(QStringLiteral("ADOQuery_tongji"));
    m_journalView = std::make_unique<Journal>(*m_ledger, *m_journal, *m_writer);

    // The journal opens straight in its display order: the first showing's reload
    // then finds it current instead of reading a million entries twice.
    journalReloadFull();
    m_admin->runQuery(QStringLiteral("SELECT * from userpwd"));
    m_opening->runQuery(QStringLiteral("select * from chushijine"));
} catch (const LedgerError& error) {
    throw LedgerOpening::explained(ledgerPath, error);
}

void TDataModule2::adoptKeyFile(std::unique_ptr<KeyFile> keyFile)
{
    m_keyFile = std::move(keyFile);
}

TDataModule2::~TDataModule2()
{
    // The datasets hold a reference to the ledger: they go first.
    delete m_journal;
    delete m_admin;
    delete m_opening;
    delete m_stats;
}
