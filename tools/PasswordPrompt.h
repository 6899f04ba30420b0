#pragma once

#include <QString>

// Reads a new login password without it ever appearing anywhere: on a terminal it
// is asked twice with echo off; otherwise one line of standard input is taken
// (its line end removed, nothing else). Throws LedgerError when the two entries
// differ, the password is empty or no line can be read.
namespace PasswordPrompt {

QString readNewPassword();

} // namespace PasswordPrompt
