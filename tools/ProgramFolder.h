#pragma once

#include "KeySlots.h"
#include "LedgerFolder.h"
#include "LedgerGenerator.h"
#include "SecretBytes.h"

#include <optional>
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

// The work of the ledger tool, callable in-process. Failures throw LedgerError
// with a one-line text meant for the user.
namespace ProgramFolder {

using LedgerFolder::kIconFile;
using LedgerFolder::kLedgerFile;
using LedgerFolder::kProgramFile;
using KeyLayout = LedgerFolder::KeyLayout;

// The lists, help page and icon are looked for in distDir: dist/ beside the
// tool in the build, the installed shared files beside an installed tool.
QStringList distFiles();
// Where the tool at toolDir finds them: toolDir/dist when it is there, else
// the installed shared files (LedgerFolder::installedSharedDir).
QString distDirFor(const QString& toolDir);
// The sample bills a demo folder gets, to try the import on.
QStringList demoFiles();

struct CreateReport
{
    int demoEntries = 0;
    QStringList keptLists; // list files that were there already and were left alone
    QString recoveryCode;  // grouped, for showing once; empty in the older layout
};

// Makes dir a program folder: a copy of programBinary, a new ledger kvt.dll with
// the login password, zhangbu.ini (help page address), the pick lists in opt/ and
// the import rules (existing ones are kept), help.html and the icon; with demo, an
// opening balance on 1 January of last year, about two years of entries and the
// sample bills. Sealed: the ledger has a new raw key, sealed in kvt.key under the
// password and a new recovery code, userpwd holds the password slot's verifier
// and zhangbu.ini no key. InSettings: an 8-character key in zhangbu.ini and the
// password's hash in userpwd. dir is made when missing and must hold neither
// kvt.dll nor kvt.key. On failure everything this call made is removed again.
CreateReport create(const QString& dir, const QString& password, bool demo, const QString& programBinary,
                    const QString& distDir, const QDate& today = QDate::currentDate(),
                    KeyLayout layout = KeyLayout::Sealed);

// The demo's entries, drawn from the folder's own lists so the pickers offer them.
GeneratorOptions demoOptions(const QString& dir, const QDate& today);

// kvt.key beside the folder's ledger.
QString keySlotPath(const QString& dir);

// The key-slot file of a folder whose key is sealed, read and checked
// (KeySlots::read, whose message names the file); nothing for an older folder,
// whose zhangbu.ini holds the key. A folder counts as sealed when anything lies
// at kvt.key's path, or when its settings file holds no key (then the missing
// file is told). Throws LedgerError; writes nothing.
std::optional<KeySlots> readKeySlots(const QString& dir);

// The database key unsealed by what was typed: tried as the login password, then
// as the recovery code. Throws LedgerError when it is neither.
SecretBytes unseal(const KeySlots& keySlots, const QString& passwordOrCode);

// The folder's database key: unsealed by passwordOrCode when it is sealed, else
// the key of zhangbu.ini (passwordOrCode unused). Throws LedgerError.
SecretBytes databaseKey(const QString& dir, const QString& passwordOrCode);

// An older folder: stores a new login password in hash form (inserting the row
// when userpwd has none).
void resetPassword(const QString& dir, const QString& password);
// A sealed folder, with the key the recovery code or the current password
// unsealed from keySlots: the ledger must open with it; then the password slot is
// sealed anew under password and kvt.key replaced, and only then userpwd takes
// the new slot's verifier (the login mends a verifier of an earlier seal, so a
// stop in between leaves a folder that opens with the new password).
void resetPassword(const QString& dir, const KeySlots& keySlots, const SecretBytes& key,
                   const QString& password);

// A sealed folder: the recovery slot sealed anew under a new code, after the
// login password has unsealed the key and the ledger opened with it; kvt.key is
// replaced. Returns the code, grouped. Throws LedgerError (nothing written) for a
// wrong password.
QString newRecoveryCode(const QString& dir, const KeySlots& keySlots, const QString& password);

// What a SQLCipher shell needs to open a ledger with this key, one statement a
// line: the key (raw x'…' form in double quotes, a text key in single quotes)
// and the page layout the program gives every connection.
SecretBytes shellKeyLines(const SecretBytes& key);

struct CheckResult
{
    bool ok = false;
    qint64 entries = 0;
    qint64 binned = 0; // entries in the recycle bin
    QString problem;
};

// Opens the ledger with the folder's key (databaseKey) and runs the engine's
// integrity check.
CheckResult checkLedger(const QString& dir, const QString& passwordOrCode = QString());

// An encrypted copy of the folder's ledger in DIR/backup (LedgerBackups::write),
// keyed with the folder's key, the older copies thinned out as zhangbu.ini's
// backup counts say. Returns the copy's path. Throws LedgerError.
QString backup(const QString& dir, const SecretBytes& key);

// Puts a copy in place of the folder's ledger (LedgerBackups::restore): file is
// taken as given, or as a name in DIR/backup when no such file is there. Returns
// the path of the copy the current ledger was saved as first. Throws LedgerError.
QString restore(const QString& dir, const SecretBytes& key, const QString& file);

} // namespace ProgramFolder
