#pragma once

#include "KeyFile.h"

#include <functional>
#include <memory>
#include <QByteArray>
#include <QString>

class LoginCheck;

// What a login that passed leaves to do for the ledger's key.
namespace KeyMigration {

// Shows a new recovery code; true when the user confirmed writing it down.
using ShowCode = std::function<bool(const QString& groupedCode)>;

// A folder whose key lies sealed: its key file, with the key the login unsealed.
// If its settings file still holds that key (a first login's move cut short),
// a new recovery code is sealed and shown, and once confirmed the key leaves
// the settings file.
// An older folder (the key in its settings file): the key is sealed under the
// password just typed and a new recovery code into the key-slot file, the code
// is shown, and once confirmed the key leaves the settings file. If anything
// fails on the way the folder stays as it was (a key-slot file written is taken
// away again) and opens as before: null then, and the failure is logged.
// Throws nothing but what the connection of a sealed-key folder throws.
std::unique_ptr<KeyFile> afterLogin(const QString& programDir, const QString& ledgerPath,
                                    const QByteArray& settingsKey, LoginCheck& login, const ShowCode& show);

} // namespace KeyMigration
