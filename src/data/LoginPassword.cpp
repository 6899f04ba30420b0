/*
 * Reads the first stored password, checks typed text against it and writes new passwords in hash
 * form. Login and change both start from a fresh read through the caller's dataset, and a
 * successful login also turns a plain stored value into a hash. Comparing and hashing are left to
 * PasswordForm.
 */
#include "LoginPassword.h"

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
    // The row count is tested first, so row 0 is touched only when it exists.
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
    const QString stored = PasswordForm::hash(password);
    query.runCommand(QStringLiteral("UPDATE userpwd SET pwd=:p"), {{QStringLiteral("p"), stored}});
    // Once the table has a row, NOT EXISTS is false, so this adds one only to an empty table.
    query.runCommand(QStringLiteral("INSERT INTO userpwd (pwd) SELECT :p WHERE NOT EXISTS "
                                    "(SELECT 1 FROM userpwd)"),
                     {{QStringLiteral("p"), stored}});
}

bool change(Dataset& query, const QString& current, const QString& newPassword, const QString& again)
{
    // Reading first means an unreadable table throws even when the two new entries differ.
    const std::optional<QString> stored = readStored(query);
    if (newPassword != again)
        return false;
    if (!matches(stored, current))
        return false;
    set(query, TextRules::trimmed(newPassword));
    return true;
}

} // namespace LoginPassword
