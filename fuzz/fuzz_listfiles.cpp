// The pick-list files (ListFiles): the input is a whole file's bytes, written
// to a file of its own in /dev/shm (the temporary folder where there is none),
// read back as GBK with CR LF line ends, split into entries, and saved again.

#include "FuzzCheck.h"
#include "LedgerError.h"
#include "ListFiles.h"

#include <cstdint>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

QString scratchFolder()
{
    static const QString folder = [] {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    }();
    return folder;
}

// A new name for every input, so nothing kept about an earlier file can answer.
QString scratchPath()
{
    static quint64 count = 0;
    return QStringLiteral("%1/zb-fuzz-list-%2-%3.dll")
        .arg(scratchFolder())
        .arg(QCoreApplication::applicationPid())
        .arg(++count);
}

// The file's text with every line end (CR LF, LF, lone CR) written as CR LF.
// A character cut short at the end reads as U+FFFD: a line end after it, which
// no GBK character holds, makes the decoder give it out.
QString expectedText(const QByteArray& bytes)
{
    QStringDecoder gbk("GBK");
    QString text = gbk.decode(bytes + '\n');
    FUZZ_CHECK(text.endsWith(u'\n'));
    text.chop(1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

void checkLineEnds(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\r')
            FUZZ_CHECK(i + 1 < text.size() && text.at(i + 1) == u'\n');
        if (text.at(i) == u'\n')
            FUZZ_CHECK(i > 0 && text.at(i - 1) == u'\r');
    }
}

// The entries and the text say the same: joined by CR LF they give it back.
void checkEntries(const QString& text, const QStringList& entries)
{
    for (const QString& entry : entries)
        FUZZ_CHECK(!entry.contains(u'\r') && !entry.contains(u'\n'));
    QString joined = entries.join(QStringLiteral("\r\n"));
    if (text.endsWith(QStringLiteral("\r\n")))
        joined += QStringLiteral("\r\n");
    FUZZ_CHECK(joined == text);
    FUZZ_CHECK(text.isEmpty() == entries.isEmpty());
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = scratchPath();
    FUZZ_CHECK(writeFile(path, bytes));

    const QString text = ListFiles::readNormalized(path);
    FUZZ_CHECK(text == expectedText(bytes));
    checkLineEnds(text);
    const QStringList entries = ListFiles::entries(text);
    checkEntries(text, entries);
    FUZZ_CHECK(ListFiles::readEntries(path) == entries);
    FUZZ_CHECK(ListFiles::entriesOf(bytes) == entries);

    // Saved again, the file reads back as the same text, or the save refuses
    // (text GBK cannot hold, or a NUL) and leaves the file as it was.
    QStringEncoder gbk("GBK");
    const QByteArray encoded = gbk.encode(text);
    const bool encodable = !gbk.hasError() && text.isValidUtf16() && !text.contains(QChar(0));
    try {
        ListFiles::save(path, text);
        FUZZ_CHECK(encodable);
        QFile saved(path);
        FUZZ_CHECK(saved.open(QIODevice::ReadOnly) && saved.readAll() == encoded);
        FUZZ_CHECK(ListFiles::readNormalized(path) == text);
        FUZZ_CHECK(ListFiles::readEntries(path) == entries);
    } catch (const LedgerError&) {
        FUZZ_CHECK(!encodable);
        FUZZ_CHECK(ListFiles::readNormalized(path) == text);
    }
    QFile::remove(path);
    return 0;
}
