/*
 * Records a folder tree as a map from relative path to mode and bytes, and compares two such
 * records. Only these count as a change: a new timestamp or owner alone does not show.
 */
#include "FolderState.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <sys/stat.h>

FolderState folderState(const QString& folder, const QStringList& skip)
{
    FolderState state;
    const QDir root(folder);
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString relative = root.relativeFilePath(path);
        // The whole relative path must match, so naming a folder does not leave out the entries
        // below it.
        if (skip.contains(relative))
            continue;
        struct stat info
        {
        };
        // lstat describes a symbolic link itself and not its target. An entry that cannot be
        // examined is left out.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        // The octal mode includes the file type, so replacing a file by a folder shows as changed.
        QByteArray record = "mode " + QByteArray::number(uint(info.st_mode), 8);
        if (S_ISREG(info.st_mode)) {
            QFile file(path);
            // A file the test made unreadable stays unread: its mode tells enough.
            if (file.open(QIODevice::ReadOnly))
                record += '\n' + file.readAll();
        }
        state[relative] = record;
    }
    return state;
}

QString folderChanges(const FolderState& before, const FolderState& after)
{
    QStringList changes;
    for (const auto& [name, record] : before) {
        const auto now = after.find(name);
        if (now == after.end())
            changes << QStringLiteral("removed %1").arg(name);
        else if (now->second != record)
            changes << QStringLiteral("changed %1").arg(name);
    }
    // The first pass cannot see names that exist only in after.
    for (const auto& [name, record] : after) {
        if (!before.count(name))
            changes << QStringLiteral("added %1").arg(name);
    }
    return changes.join(QLatin1Char('\n'));
}
