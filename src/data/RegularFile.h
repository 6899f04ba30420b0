#pragma once

#include <functional>
#include <QByteArray>
#include <QString>

// Reads a whole file that must be a regular one. The file is opened without
// waiting (a FIFO would otherwise hold open() until a writer comes) and judged
// by the open descriptor, so a pipe, a device, a socket or a folder, also
// behind a link, is refused before a byte is read, and no swap between a check
// and the open can slip one in.
namespace RegularFile {

struct Content
{
    enum class Outcome { Read, Folder, NotRegular, TooLarge, Failed, Stopped };

    Outcome outcome = Outcome::Read;
    QString error;     // the system's text when Failed
    int errorCode = 0; // its errno, e.g. ENOENT for a file that is not there
    // The permission bits of the file opened (st_mode & 07777); 0 when it could not be opened.
    unsigned mode = 0;
    QByteArray bytes;
};

// Told the bytes read so far and the size the file had when opened; returning
// false stops the read (Stopped).
using Progress = std::function<bool(qint64 done, qint64 size)>;

// A file larger than limit bytes is TooLarge, whether it was so when opened or
// grew while being read; its bytes are not read then.
Content read(const QString& path, qint64 limit, const Progress& progress = {});

} // namespace RegularFile
