#pragma once

#include "PasswordForm.h"
#include "SecretBytes.h"

#include <optional>
#include <QString>
#include <QtGlobal>

// The ledger's database key, kept only sealed, in the key-slot file kvt.key
// beside kvt.dll: once under a key derived from the login password, once under
// one derived from the recovery code (Argon2id, each with its own salt and
// parameters; XChaCha20-Poly1305 from libsodium). A copied folder opens with
// neither the password nor the code. The file is text, versioned, documented in
// docs/ARCHITECTURE.md; it is written whole or not at all, owner-only (0600).
class KeySlots final
{
public:
    // Argon2id's cost: 64 MiB and three passes.
    struct Cost
    {
        quint64 opsLimit = 3;
        quint64 memLimit = quint64(64) * 1024 * 1024;

        // The cost of new seals: the one above, or libsodium's least while the
        // login hash is made at its least too (PasswordForm::Strength::Minimum, as tests set it).
        static Cost standard()
        {
            if (PasswordForm::strength() == PasswordForm::Strength::Minimum)
                return Cost{1, quint64(8) * 1024 * 1024};
            return Cost{};
        }
    };

    // "kvt.key" beside the ledger: the ledger's file name with its suffix replaced.
    static QString pathFor(const QString& ledgerPath);

    // A new database key for a new ledger: 32 random bytes in SQLCipher's raw-key
    // form, the text x'<64 hex digits>', so its own key derivation is skipped.
    static SecretBytes newDatabaseKey();

    // Reads and checks the file: a regular file (not a folder, a pipe or a link
    // to one), mode 0600 (no access for group or others), of this version, every
    // line in its form and a checksum over the file that matches, so a changed
    // byte is told as damage and never as a wrong password. Throws LedgerError
    // with a Chinese message naming the file (its name without the folder):
    // missing, unreadable, not a regular file, readable by others, another
    // version, damaged (truncated, a changed byte, a bad field).
    static KeySlots read(const QString& path);

    // Slots for this key: sealed under the password and under the recovery code
    // (a normalized or typed code; RecoveryCode::normalized is applied). Two
    // Argon2id runs.
    static KeySlots seal(const SecretBytes& key, const QString& password, const QString& recoveryCode,
                         const Cost& cost = Cost::standard());

    // The key unsealed with the login password, exactly as typed (one Argon2id
    // run), with the userpwd form of this password slot (see verifier()); nothing
    // when the password is wrong.
    struct Opened
    {
        SecretBytes key;
        QString verifier;
    };
    std::optional<Opened> openWithPassword(const QString& password) const;
    // The key unsealed with the recovery code as typed (normalized first); nothing when it is wrong.
    std::optional<SecretBytes> openWithRecoveryCode(const QString& typed) const;

    // The same slots with the password slot sealed anew under another password
    // (a new salt); the key and the recovery slot stay. *verifier, when given,
    // gets the new slot's userpwd form. One Argon2id run.
    // The new slot keeps the cost of the one it replaces.
    KeySlots withPassword(const SecretBytes& key, const QString& password, QString* verifier = nullptr) const;
    // The same slots with the recovery slot sealed anew under another code.
    KeySlots withRecoveryCode(const SecretBytes& key, const QString& recoveryCode) const;

    // Writes the whole file or nothing (QSaveFile in the same folder, 0600 from the
    // start, flushed to disk, then renamed over the old one). Throws LedgerError.
    void write(const QString& path) const;

    // The password slot's userpwd form: "$zbslot1$" then the slot's salt and a
    // hash of a second key taken from the same Argon2id output, all base64. The
    // login stores it in userpwd instead of a hash of its own, so a login costs
    // one Argon2id run.
    static bool isVerifierForm(const QString& stored);
    // Whether a stored verifier form belongs to this file's password slot (its salt).
    bool ownsVerifier(const QString& stored) const;

    // The file's text as write() writes it.
    QByteArray text() const;

private:
    struct Slot
    {
        QByteArray salt;
        QByteArray nonce;
        QByteArray sealed;
        Cost cost;
    };
    Slot m_password;
    Slot m_recovery;
};
