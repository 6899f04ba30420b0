#pragma once

#include <memory>
#include <QByteArray>
#include <QString>

class Dataset;
class Ledger;

// The login window's own connection to the ledger: opened by the first attempt,
// kept for the later ones, closed with the window.
class LoginCheck final
{
public:
    LoginCheck(const QString& ledgerPath, const QByteArray& key);
    ~LoginCheck();

    // Reads the first row of userpwd afresh and compares the typed text, exactly
    // as typed (LoginPassword::checkLogin). Throws LedgerError when the ledger
    // cannot be opened or read.
    bool check(const QString& typed);

private:
    QString m_path;
    QByteArray m_key;
    std::unique_ptr<Ledger> m_ledger;
    // The window's own password dataset on that connection.
    std::unique_ptr<Dataset> m_query;
};
