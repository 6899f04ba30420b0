#pragma once

#include "Schema.h"

#include <functional>
#include <QFileDevice>
#include <QString>
#include <QStringList>

class Ledger;

// Makes a new program folder: the ledger, its key, the settings file and the
// files a folder takes from the shared files. Used by the ledger tool and by
// the installed program's first start. Failures throw LedgerError with a
// one-line Chinese text naming the file.
namespace LedgerFolder {

inline const QString kLedgerFile = QStringLiteral("kvt.dll");
inline const QString kProgramFile = QStringLiteral("zhangbu");
inline const QString kIconFile = QStringLiteral("zhangbu.png");

// Where a new folder keeps its ledger's database key.
enum class KeyLayout {
    // Only sealed in kvt.key, under the login password and under a recovery code.
    Sealed,
    // In zhangbu.ini, no kvt.key, as folders were made before (for tests and for
    // reproducing older folders).
    InSettings,
};

// The pick lists, the import rules, the help page and the icon: what every new
// folder copies from the shared files (list files already there are kept).
QStringList sharedFiles();

struct Plan
{
    QString dir;            // made when missing; must hold neither kvt.dll nor kvt.key
    QString password;       // the login password; must not be empty
    QString sharedDir;      // where sharedFiles() and extraFiles are read
    QStringList extraFiles; // further names in sharedDir copied as they are
    // Copied into the folder as "zhangbu"; empty for an installed program,
    // which runs from where it was installed.
    QString programBinary;
    QDate openingDate = QDate::currentDate();
    double openingAmount = 0;
    QString openingRemark;
    KeyLayout layout = KeyLayout::Sealed;
    // Rights of a folder this call makes (the installed data folder is the user's alone).
    QFileDevice::Permissions newDirPermissions = {};
    // Runs last, on the new ledger, with the lists in place (the demo's entries).
    std::function<void(Ledger&)> fill;
};

struct Report
{
    QStringList keptLists; // list files that were there already and were left alone
    QString recoveryCode;  // grouped, for showing once; empty in the older layout
};

// Sealed: the ledger has a new raw key, sealed in kvt.key under the password and
// a new recovery code, userpwd holds the password slot's verifier and
// zhangbu.ini no key. InSettings: an 8-character key in zhangbu.ini and the
// password's hash in userpwd. zhangbu.ini points at the folder's help page. On
// failure everything this call made is removed again; nothing that was there
// before is ever replaced but the files of sharedFiles() outside opt/.
Report create(const Plan& plan);

// The installed shared files of a program installed in binDir: binDir/../share/zhangbu
// (as /usr/bin and /usr/share/zhangbu), cleaned; empty when that folder is not there.
QString installedSharedDir(const QString& binDir);

// A fresh database key of the older layout: 8 letters and digits from libsodium's generator.
QByteArray newSettingsKey();

} // namespace LedgerFolder
