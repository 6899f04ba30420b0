#pragma once

#include <QDateTime>
#include <QString>

class Ledger;
class TDataModule2;

// Dated copies of the ledger file, kept beside it before the journal is emptied.
namespace LedgerBackup {

// "kvt-YYYYMMDD-HHMMSS.bak" for that moment.
QString fileName(const QDateTime& at);

// Copies the open ledger page by page into a new file of that name in the
// ledger's folder, keyed with the same key, and returns its path. Throws
// LedgerError (leaving no file behind) when the file exists already or the copy
// cannot be written.
QString create(Ledger& ledger, const QString& ledgerPath, const QByteArray& key,
               const QDateTime& at = QDateTime::currentDateTime());

// Makes the backup, then deletes every journal entry through ADOQuery1 and
// forgets the imported bill rows, in one transaction. When the backup fails
// nothing is deleted. Throws LedgerError; returns the backup's path.
QString emptyJournal(TDataModule2& data, const QDateTime& at = QDateTime::currentDateTime());

} // namespace LedgerBackup
