#include "ListFiles.h"

#include "LedgerError.h"
#include "LedgerNames.h"
#include "TextRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace ListFiles {
namespace {

QString crlf(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            out += QLatin1String("\r\n");
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

// A character cut short at the end of the bytes waits in the decoder for the
// rest: a line end fed after it gives it out as U+FFFD instead of losing it.
QString decodeGbk(const QByteArray& bytes)
{
    QStringDecoder gbk("GBK");
    QString text = gbk.decode(bytes);
    const QString rest = gbk.decode(QByteArrayView("\n"));
    if (rest.size() > 1)
        text += rest.chopped(1);
    return text;
}

QString readError(const QString& path, const QString& reason)
{
    return QStringLiteral("无法读取文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

QString listPath(const QString& programDir, const QString& relativeName)
{
    QString dir = QDir::fromNativeSeparators(programDir);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QDir::fromNativeSeparators(relativeName);
}

QString itemFileFor(const QString& direction)
{
    const QString d = TextRules::trimmed(direction);
    if (d == LedgerNames::kIncome)
        return kIncomeItems;
    if (d == LedgerNames::kExpense)
        return kExpenseItems;
    return {};
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Opening a folder fails without a reason of its own.
        if (QFileInfo(path).isDir())
            throw LedgerError(readError(path, QStringLiteral("这是一个文件夹，不是文件")),
                              LedgerError::Kind::File);
        throw LedgerError(readError(path, file.errorString()), LedgerError::Kind::File);
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw LedgerError(readError(path, file.errorString()), LedgerError::Kind::File);
    return bytes;
}

QString readNormalized(const QString& path)
{
    return crlf(decodeGbk(readBytes(path)));
}

QStringList entries(const QString& normalizedText)
{
    QStringList lines = normalizedText.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList entriesOf(const QByteArray& gbkBytes)
{
    const QString text = decodeGbk(gbkBytes);
    const QChar* chars = text.constData();
    const qsizetype size = text.size();
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(QString(chars + start, i - start));
        if (c == u'\r' && i + 1 < size && chars[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // What follows the last line end is a further entry unless it is empty.
    if (start < size)
        lines.append(QString(chars + start, size - start));
    return lines;
}

QStringList readEntries(const QString& path)
{
    return entriesOf(readBytes(path));
}

void save(const QString& path, const QString& text)
{
    if (text.contains(QChar(u'\0')))
        throw LedgerError(QStringLiteral("文本中有无法保存的空字符（NUL）"));
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(crlf(text));
    // The encoder passes a lone surrogate on as a substitute without an error.
    if (gbk.hasError() || !text.isValidUtf16())
        throw LedgerError(QStringLiteral("文本中有 GBK 编码无法保存的字符"));
    const QFileInfo info(path);
    // QSaveFile renames over the old file: a read-only file must fail instead. A
    // file nobody may write counts as read-only also for root, whom access() lets write.
    const QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (info.exists() && (!info.isWritable() || !(info.permissions() & anyWrite)))
        throw LedgerError(QStringLiteral("文件“%1”是只读的").arg(QDir::toNativeSeparators(path)),
                          LedgerError::Kind::File);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw LedgerError(
            QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString()),
            LedgerError::Kind::File);
}

} // namespace ListFiles
