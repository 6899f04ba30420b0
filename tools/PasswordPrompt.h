#pragma once

#include <QString>

// Reads a password or a recovery code without it ever appearing anywhere: on a
// terminal it is asked with echo off; otherwise one line of standard input is
// taken (its line end removed, nothing else), so several questions read several
// lines in turn. Throws LedgerError when nothing usable can be read.
namespace PasswordPrompt {

// A new login password: asked twice on a terminal. Throws when the two entries
// differ, the password is empty or no line can be read.
QString readNewPassword();

// One secret the ledger already has (the current password, a recovery code):
// asked once after prompt. Throws LedgerError(missing) when it is empty or no
// line can be read.
QString readSecret(const QString& prompt, const QString& missing);

} // namespace PasswordPrompt
