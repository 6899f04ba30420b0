#pragma once

#include "KeySlots.h"
#include "SecretBytes.h"

#include <QString>

class Dataset;

// The key-slot file of the open ledger, with the database key its login unsealed.
// What changes the file while the program runs goes through here.
class KeyFile final
{
public:
    KeyFile(const QString& path, KeySlots sealed, SecretBytes key);

    const QString& path() const { return m_path; }
    const SecretBytes& key() const { return m_key; }
    const KeySlots& keySlots() const { return m_slots; }

    // The login password change in the steps of LoginPassword::change: read
    // afresh, the two new entries equal as typed, the current one passing the
    // login's check (it unseals the key); then the password slot is sealed anew
    // under the new one, trimmed, and the file replaced, and only then userpwd
    // takes the new slot's verifier. The key stays, so every backup still opens.
    // A stop between the two writes leaves a folder that opens with the new
    // password (the login then mends userpwd); a stop before the file is
    // replaced, one that opens with the old. False when a check fails (nothing
    // written); throws LedgerError when a file or the table cannot be written.
    bool changePassword(Dataset& query, const QString& current, const QString& newPassword,
                        const QString& again);

    // Seals a new recovery code in place of the old one and replaces the file;
    // returns the code, grouped. Throws LedgerError (the old file stays).
    QString newRecoveryCode();

private:
    QString m_path;
    KeySlots m_slots;
    SecretBytes m_key;
};
