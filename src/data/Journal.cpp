#include "Journal.h"

#include "Dataset.h"
#include "Ledger.h"
#include "LedgerNames.h"
#include "TDataModule2.h"

#include <algorithm>

Journal::Journal(Ledger& ledger, Dataset& dataset, JournalWriter& writer)
    : m_ledger(ledger), m_dataset(dataset), m_writer(writer), m_undo(ledger, writer)
{
}

void Journal::reload()
{
    const qint64 ownChanges = std::max(m_changes, m_dataset.changesAfterOwnWrite());
    if (m_dataset.isOpen() && m_dataset.keepsOrder() && m_dataset.state() == Dataset::State::Browse &&
        m_ledger.rowChanges(LedgerNames::kJournal) == ownChanges && m_ledger.dataVersion() == m_version) {
        m_dataset.setCurrentRow(0);
        return;
    }
    reloadFull();
}

void Journal::reloadFull()
{
    // The file's version is taken before the read: another program's commit
    // landing between the two then shows as a change at the next reload instead
    // of passing for read. (A reader's lock ends with the read, and a writer
    // waiting for it commits right then.)
    const qint64 version = m_ledger.dataVersion();
    m_dataset.runQuery(TDataModule2::kJournalSql);
    m_version = version;
    m_changes = m_ledger.rowChanges(LedgerNames::kJournal);
}
