/*
 * Decides which folder this start works in from what lies beside the program, in the working
 * folder and in a small settings file that remembers one folder. choose() tries these in a fixed
 * order and builds an installed program's result through installedIn(). What remember() writes is
 * what a later choose() reads through rememberedFolder(). Apart from remember(), which may make a
 * folder and writes the file, the code only looks at the disk.
 */
#include "ProgramPlace.h"

#include "LedgerError.h"
#include "LedgerFolder.h"
#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kFolderKey = QStringLiteral("ledger/folder");

// A regular file or a link to one counts; a folder of that name or a link to nothing does not.
bool holdsLedger(const QString& folder)
{
    return QFileInfo(QDir(folder).filePath(LedgerFolder::kLedgerFile)).isFile();
}

// Works on the text of the path and resolves no links: "/home/a/../b/" becomes "/home/b". A
// relative path is taken from the current folder.
QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

ProgramPlace ProgramPlace::choose(const QString& binDir, const QString& workingDir)
{
    const QString sharedDir = LedgerFolder::installedSharedDir(binDir);
    const QDir bin(binDir);
    // Anything of a ledger beside the program makes its folder a program folder.
    const bool programFolder = QFileInfo::exists(bin.filePath(LedgerFolder::kLedgerFile)) ||
                               QFileInfo::exists(bin.filePath(Settings::fileName()));
    if (sharedDir.isEmpty() || programFolder) {
        // installed stays false and sharedDir empty, so needsLedger() is false for a program
        // folder even when its ledger file is absent.
        ProgramPlace place;
        place.programDir = binDir;
        place.ledgerPath = QDir(workingDir).filePath(LedgerFolder::kLedgerFile);
        return place;
    }
    if (holdsLedger(workingDir))
        return installedIn(workingDir, sharedDir);
    const QString remembered = rememberedFolder();
    if (!remembered.isEmpty() && holdsLedger(remembered))
        return installedIn(remembered, sharedDir);
    // The data folder is the last choice whether or not it holds a ledger; needsLedger() tells the
    // two cases apart later.
    ProgramPlace place = installedIn(dataFolder(), sharedDir);
    // A remembered folder gets this far only when it holds no ledger. Both paths are cleaned
    // before they are compared, so the data folder spelled another way is not reported as a
    // missing one.
    if (!remembered.isEmpty() && absoluteClean(remembered) != absoluteClean(place.programDir))
        place.missingRemembered = remembered;
    return place;
}

ProgramPlace ProgramPlace::installedIn(const QString& folder, const QString& sharedDir)
{
    ProgramPlace place;
    place.programDir = absoluteClean(folder);
    place.ledgerPath = QDir(place.programDir).filePath(LedgerFolder::kLedgerFile);
    place.installed = true;
    place.sharedDir = sharedDir;
    return place;
}

QString ProgramPlace::dataFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : data)
        .filePath(QStringLiteral("zhangbu"));
}

QString ProgramPlace::configFile()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : config)
        .filePath(QStringLiteral("zhangbu/zhangbu.conf"));
}

QString ProgramPlace::rememberedFolder()
{
    if (!QFileInfo(configFile()).isFile())
        return {};
    const QSettings config(configFile(), QSettings::IniFormat);
    return config.value(kFolderKey).toString();
}

void ProgramPlace::remember(const QString& folder)
{
    const QString path = configFile();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw LedgerError(QStringLiteral("无法新建文件夹“%1”").arg(QFileInfo(path).absolutePath()));
    QSettings config(path, QSettings::IniFormat);
    config.setValue(kFolderKey, absoluteClean(folder));
    // Writes now rather than when config is destroyed, so that status() can report a failed write.
    config.sync();
    if (config.status() != QSettings::NoError)
        throw LedgerError(QStringLiteral("无法写入“%1”").arg(path));
}

bool ProgramPlace::needsLedger() const
{
    // exists() follows links, so a link whose target is gone looks like no file. The link test
    // keeps that case from being taken for a first start.
    return installed && !QFileInfo::exists(ledgerPath) && !QFileInfo(ledgerPath).isSymLink();
}

QString ProgramPlace::lockedFolder() const
{
    // The nearest folder that exists is resolved, so a data folder not made yet
    // is named as it will be once made, whatever links lead to it.
    QString rest;
    // Climbs until a folder exists and collects the names passed in rest. For
    // /home/u/share/zhangbu/kvt.dll with no zhangbu folder yet and share a link to /data, the
    // first pass puts "/zhangbu" in rest and the second returns "/data/zhangbu".
    for (QString folder = QFileInfo(ledgerPath).absolutePath();; folder = QFileInfo(folder).absolutePath()) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(canonical + rest);
        // The root is its own parent, so the loop would not end without this test.
        if (QFileInfo(folder).isRoot())
            return QDir::cleanPath(folder + rest);
        rest.prepend(QLatin1Char('/') + QFileInfo(folder).fileName());
    }
}
