#pragma once

#include "LedgerGenerator.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

// The work of the ledger tool, callable in-process. Failures throw LedgerError
// with a one-line text meant for the user.
namespace ProgramFolder {

inline const QString kLedgerFile = QStringLiteral("kvt.dll");
inline const QString kProgramFile = QStringLiteral("zhangbu");
inline const QString kIconFile = QStringLiteral("zhangbu.png");

// A fresh database key: 8 letters and digits from libsodium's generator.
QByteArray newDatabaseKey();

// The lists, help page and icon are looked for in distDir (the build puts them in
// dist/ beside the tool).
QStringList distFiles();
// The sample bills a demo folder gets, to try the import on.
QStringList demoFiles();

struct CreateReport
{
    int demoEntries = 0;
    QStringList keptLists; // list files that were there already and were left alone
};

// Makes dir a program folder: a copy of programBinary, a new ledger kvt.dll with
// the login password, zhangbu.ini (fresh key, help page address), the pick lists
// in opt/ and the import rules (existing ones are kept), help.html and the icon;
// with demo, an opening balance on 1 January of last year, about two years of
// entries and the sample bills. dir is made
// when missing and must not hold kvt.dll. On failure everything this call made is
// removed again.
CreateReport create(const QString& dir, const QString& password, bool demo, const QString& programBinary,
                    const QString& distDir, const QDate& today = QDate::currentDate());

// The demo's entries, drawn from the folder's own lists so the pickers offer them.
GeneratorOptions demoOptions(const QString& dir, const QDate& today);

// Stores a new login password in hash form (inserting the row when userpwd has none).
void resetPassword(const QString& dir, const QString& password);

struct CheckResult
{
    bool ok = false;
    qint64 entries = 0;
    QString problem;
};

// Opens the ledger with the key of zhangbu.ini and runs the engine's integrity check.
CheckResult checkLedger(const QString& dir);

} // namespace ProgramFolder
