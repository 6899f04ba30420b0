#pragma once

#include <QString>

// The stored form of the login password: a libsodium Argon2id string
// ("$argon2id$…"); any other stored value is a plain password of an older ledger.
namespace PasswordForm {

enum class Strength { Interactive, Minimum };

// Interactive by default; tests switch to Minimum so hashing stays fast.
void setStrength(Strength strength);
Strength strength();

QString hash(const QString& password);
bool isHashForm(const QString& stored);
// A hash-form value is verified against the typed text; a plain one is compared
// exactly (letter case counts).
bool matches(const QString& stored, const QString& typed);

} // namespace PasswordForm
