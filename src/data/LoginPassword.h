#pragma once

#include <functional>
#include <optional>
#include <QString>

class Dataset;

// The login password in table userpwd, read and written through a dataset (the
// login window's own or the data module's ADOQuery_admin). The login, the password
// page and the ledger tool all go through here, so they check and store it alike.
namespace LoginPassword {

// "SELECT * from userpwd"
extern const QString kReadSql;

// Reads userpwd afresh (closed, statement replaced, opened) and returns the first
// row's pwd; nothing when the table has no row or that pwd is null.
std::optional<QString> readStored(Dataset& query);

// The typed text, exactly as typed, against a stored value in the stored password
// form (Argon2id hash, or the plain text of an older ledger). Nothing stored never matches.
bool matches(const std::optional<QString>& stored, const QString& typed);

// The login check: reads afresh and compares; a plain stored value that matches is
// replaced at once by the hash form of the typed text. Throws LedgerError.
bool checkLogin(Dataset& query, const QString& typed);

// Stores the password in hash form in every row of userpwd; a table with no row
// gets one. Throws LedgerError.
void set(Dataset& query, const QString& password);
// The same with a stored form made elsewhere: the verifier form of a key-slot
// file's password slot (KeySlots). Throws LedgerError.
void setStored(Dataset& query, const QString& stored);

// The login check of a ledger whose key the typed password has just unsealed
// from its key-slot file; verifier is that slot's userpwd form, and ownsVerifier
// tells a verifier form of that slot from one of an earlier seal. Reads afresh;
// nothing stored never matches. A verifier form matches when it is this one,
// or one of an earlier seal (a password change cut short between the two
// files), which is replaced by this one. The hash and plain forms of an older
// ledger are checked as checkLogin checks them, and replaced by the verifier
// when they match, so later logins cost no second Argon2id run. Throws LedgerError.
bool checkUnsealed(Dataset& query, const QString& typed, const QString& verifier,
                   const std::function<bool(const QString& stored)>& ownsVerifier);

// The password change, in this order: read afresh; the two new entries must be
// equal as typed; the current one must pass the login's check; then the new one,
// trimmed, is stored. False when a check fails (nothing stored); throws LedgerError
// when the table cannot be read or written.
bool change(Dataset& query, const QString& current, const QString& newPassword, const QString& again);

} // namespace LoginPassword
