/*
 * Checks and replaces the login password kept in userpwd. Each check starts with readStored, so it
 * judges what the table holds now, not what the dataset had loaded earlier. A successful login may
 * also write: an old form is replaced by a hash, or by the key slot's verifier when the ledger's
 * key was sealed. Refusals return false, while database failures leave as exceptions.
 */
#include "LoginPassword.h"

#include "KeySlots.h"

#include "Dataset.h"
#include "PasswordForm.h"
#include "TextRules.h"

namespace LoginPassword {

const QString kReadSql = QStringLiteral("SELECT * from userpwd");

std::optional<QString> readStored(Dataset& query)
{
    query.close();
    query.setSql(kReadSql);
    query.open();
    const int column = query.fieldIndex(QStringLiteral("pwd"));
    // No row, no pwd column and a null pwd all count as nothing stored, which no typed text can
    // match, not even an empty one.
    if (query.recordCount() == 0 || column < 0 || query.isNull(0, column))
        return std::nullopt;
    return query.value(0, column).toString();
}

bool matches(const std::optional<QString>& stored, const QString& typed)
{
    return stored && PasswordForm::matches(*stored, typed);
}

bool checkLogin(Dataset& query, const QString& typed)
{
    const std::optional<QString> stored = readStored(query);
    if (!matches(stored, typed))
        return false;
    // This runs only after a match, so the typed text is known to be the password and can be
    // hashed in place of the plain value.
    if (!PasswordForm::isHashForm(*stored)) {
        // Only the row that was read: the first one of a plain scan, still holding that value.
        query.runCommand(
            QStringLiteral("UPDATE userpwd SET pwd=:p WHERE pwd=:old AND "
                           "rowid=(SELECT rowid FROM userpwd LIMIT 1)"),
            {{QStringLiteral("p"), PasswordForm::hash(typed)}, {QStringLiteral("old"), *stored}});
    }
    return true;
}

void set(Dataset& query, const QString& password)
{
    setStored(query, PasswordForm::hash(password));
}

void setStored(Dataset& query, const QString& stored)
{
    // With two rows the update changes both and the insert adds none; with no row the update
    // changes nothing and the insert adds one.
    query.runCommand(QStringLiteral("UPDATE userpwd SET pwd=:p"), {{QStringLiteral("p"), stored}});
    query.runCommand(QStringLiteral("INSERT INTO userpwd (pwd) SELECT :p WHERE NOT EXISTS "
                                    "(SELECT 1 FROM userpwd)"),
                     {{QStringLiteral("p"), stored}});
}

bool checkUnsealed(Dataset& query, const QString& typed, const QString& verifier,
                   const std::function<bool(const QString& stored)>& ownsVerifier)
{
    const std::optional<QString> stored = readStored(query);
    if (!stored)
        return false;
    // Equality is enough here because the typed password has already unsealed the key this
    // verifier belongs to.
    if (*stored == verifier)
        return true;
    // A verifier from an earlier seal is accepted without comparing the typed text, since
    // unsealing has proved the password. One that ownsVerifier claims for the current slot, yet
    // differs from verifier, gets no such pass.
    const bool earlierSeal = KeySlots::isVerifierForm(*stored) && !ownsVerifier(*stored);
    if (!earlierSeal && !PasswordForm::matches(*stored, typed))
        return false;
    // Only the row that was read: the first one of a plain scan, still holding that value.
    query.runCommand(QStringLiteral("UPDATE userpwd SET pwd=:p WHERE pwd=:old AND "
                                    "rowid=(SELECT rowid FROM userpwd LIMIT 1)"),
                     {{QStringLiteral("p"), verifier}, {QStringLiteral("old"), *stored}});
    return true;
}

bool change(Dataset& query, const QString& current, const QString& newPassword, const QString& again)
{
    // Reading comes first, so an unreadable table throws even when the two new entries differ.
    const std::optional<QString> stored = readStored(query);
    if (newPassword != again)
        return false;
    if (!matches(stored, current))
        return false;
    set(query, TextRules::trimmed(newPassword));
    return true;
}

} // namespace LoginPassword
