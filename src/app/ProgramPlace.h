#pragma once

#include <QString>

// Where this start keeps the ledger and the settings. A program folder (the
// program beside its ledger and settings, as the ledger tool makes one) runs
// portable: the ledger in the working folder, the settings beside the program.
// A program installed from the package (its shared files in ../share/zhangbu,
// nothing of a ledger beside it) uses, in this order, a ledger in the working
// folder, the folder remembered by the first start, or the data folder.
struct ProgramPlace
{
    QString programDir; // zhangbu.ini, opt/ and the help page
    QString ledgerPath; // kvt.dll
    bool installed = false;
    QString sharedDir; // the installed shared files; empty for a program folder
    // A remembered folder that no longer holds a ledger (say, on a drive not plugged in).
    QString missingRemembered;

    // binDir: the program's own folder; workingDir: the folder it was started in.
    static ProgramPlace choose(const QString& binDir, const QString& workingDir);
    // An installed program's place for a program folder of its own.
    static ProgramPlace installedIn(const QString& folder, const QString& sharedDir);

    // The installed program's own folder: $XDG_DATA_HOME/zhangbu (~/.local/share/zhangbu).
    static QString dataFolder();
    // Where the first start remembers a folder picked: $XDG_CONFIG_HOME/zhangbu/zhangbu.conf.
    static QString configFile();
    // The folder remembered there; empty when none.
    static QString rememberedFolder();
    // Remembers folder for later starts. Throws LedgerError when it cannot be written.
    static void remember(const QString& folder);

    // The installed program with no ledger in its folder yet: the first start makes one.
    bool needsLedger() const;
    // The folder the single-instance lock is taken for: the ledger's.
    QString lockedFolder() const;
};
