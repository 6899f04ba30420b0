#pragma once

#include "BalanceTotals.h"
#include "DailySums.h"
#include "Dataset.h"
#include "Journal.h"
#include "JournalWriter.h"
#include "KeyFile.h"
#include "Ledger.h"
#include "MonthlySums.h"

#include <memory>
#include <QObject>

// Owns the ledger connection and the four named datasets for the whole run
// after the login.
class TDataModule2 final : public QObject
{
    Q_OBJECT
public:
    static const QString kJournalSql; // "select * from shouzhi order by 日期 desc, 编号 desc"

    // Opens the connection and the three datasets open from creation. Throws
    // LedgerError with the engine's text.
    TDataModule2(const QString& ledgerPath, const QByteArray& key, QObject* parent = nullptr);
    ~TDataModule2() override;

    Ledger& ledger() { return *m_ledger; }
    // The ledger file and its key, for a copy keyed alike.
    const QString& ledgerPath() const { return m_ledgerPath; }
    const QByteArray& key() const { return m_key; }
    Dataset& ADOQuery1() { return *m_journal; }
    Dataset& ADOQuery_admin() { return *m_admin; }
    Dataset& ADOQuery_chushijine() { return *m_opening; }
    Dataset& ADOQuery_tongji() { return *m_stats; }
    // Income and expense since the opening date, kept up to date by the journal's writes.
    BalanceTotals& balanceTotals() { return *m_totals; }
    // The statistics' sums per month, moved by the journal's writes like the totals.
    MonthlySums& monthlySums() { return *m_sums; }
    // The statistics' sums and group counts per day, moved by the journal's writes alike.
    DailySums& dailySums() { return *m_days; }
    // Every write of an entry goes through it, with the kept totals in its transaction.
    JournalWriter& writer() { return *m_writer; }

    // The key-slot file of a ledger whose key lies sealed in it, with the key the
    // login unsealed (the key() above reads the same bytes, so it comes before
    // the connection is used and goes with the module); null for an older folder.
    void adoptKeyFile(std::unique_ptr<KeyFile> keyFile);
    KeyFile* keyFile() { return m_keyFile.get(); }

    // The journal dataset, the writer and the reload, as the pages use them.
    Journal& journal() { return *m_journalView; }
    // Journal::reload and reloadFull, for the data module's own users.
    void journalReload() { m_journalView->reload(); }
    void journalReloadFull() { m_journalView->reloadFull(); }

private:
    QString m_ledgerPath;
    QByteArray m_key;
    std::unique_ptr<Ledger> m_ledger;
    std::unique_ptr<BalanceTotals> m_totals;
    std::unique_ptr<MonthlySums> m_sums;
    std::unique_ptr<DailySums> m_days;
    std::unique_ptr<JournalWriter> m_writer;
    Dataset* m_journal = nullptr;
    Dataset* m_admin = nullptr;
    Dataset* m_opening = nullptr;
    Dataset* m_stats = nullptr;
    std::unique_ptr<Journal> m_journalView;
    std::unique_ptr<KeyFile> m_keyFile;
};
