#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// The entries of the pick-list files as last read, by path, so that a picker
// taking the focus again costs no read of an unchanged file. A file is read
// again only when its size or modification time changed since; its entries are
// made anew only when its bytes changed. GUI thread only.
class ListCache final
{
public:
    struct Lines
    {
        QStringList entries;
        // Names these entries: two readings of one cache with different entries
        // never share a version, whatever their paths; 0 is no list at all.
        quint64 version = 0;
    };

    // The one cache of the program.
    static ListCache& shared();

    // The file's entries (ListFiles::entriesOf). Throws LedgerError naming the
    // file when it cannot be read, and forgets what it kept of it.
    Lines read(const QString& path);

private:
    struct Kept
    {
        qint64 size = -1;
        QDateTime modified;
        // False while the file was written too shortly before it was read: a
        // second write within the clock's grain would leave size and time alike.
        bool stampTrusted = false;
        QByteArray bytes;
        Lines lines;
    };

    QHash<QString, Kept> m_files;
    quint64 m_lastVersion = 0;
};
