#pragma once

#include "KeySlots.h"
#include "SecretBytes.h"

#include <memory>
#include <optional>
#include <QByteArray>
#include <QString>

class Dataset;
class Ledger;

// The login window's own connection to the ledger: opened by the first attempt
// that may open it, kept for the later ones, closed with the window.
class LoginCheck final
{
public:
    // An older folder: the key from its settings file.
    LoginCheck(const QString& ledgerPath, const QByteArray& key);
    // A folder whose key lies sealed in its key-slot file: each attempt first
    // unseals the key with the typed password (one Argon2id run); a password
    // that does not unseal it is wrong, as one userpwd refuses.
    LoginCheck(const QString& ledgerPath, KeySlots sealed);
    ~LoginCheck();

    // Compares the typed text, exactly as typed, with the first row of userpwd,
    // read afresh (LoginPassword::checkLogin, or checkUnsealed for a sealed key).
    // Throws LedgerError when the ledger cannot be opened or read.
    bool check(const QString& typed);

    // After a check that passed: the password typed, for sealing an older
    // folder's key under it; it is wiped when taken or when the window goes.
    SecretBytes takePassword();
    // After a check that passed in a folder of sealed key: the slots and the
    // key they gave.
    std::optional<KeySlots> takeSlots();
    SecretBytes takeKey();

private:
    void open(const QByteArray& key);

    QString m_path;
    QByteArray m_legacyKey;
    std::optional<KeySlots> m_slots;
    SecretBytes m_key;
    SecretBytes m_password;
    std::unique_ptr<Ledger> m_ledger;
    // The window's own password dataset on that connection.
    std::unique_ptr<Dataset> m_query;
};
