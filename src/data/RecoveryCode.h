#pragma once

#include <QString>

// The recovery code: a second way to unseal the ledger's key, kept by the user on
// paper. 40 characters of Crockford's base32 alphabet (no I, L, O or U), 200 bits,
// shown as eight groups of five: "7K3QD-9XW2M-…".
namespace RecoveryCode {

inline constexpr int kGroups = 8;
inline constexpr int kGroupLength = 5;

// A new code from libsodium's random source, grouped for reading aloud.
QString generate();

// What the user typed, as the code it stands for: blanks and dashes dropped,
// letters upper-cased, O read as 0 and I or L as 1. Empty when it is not 40
// characters of the alphabet then.
QString normalized(const QString& typed);

// The normalized code in its eight groups joined by "-".
QString grouped(const QString& code);

} // namespace RecoveryCode
