#include "ListFiles.h"

#include "LedgerError.h"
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
    if (d == QStringLiteral("收"))
        return kIncomeItems;
    if (d == QStringLiteral("支"))
        return kExpenseItems;
    return {};
}

QString readNormalized(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LedgerError(
            QStringLiteral("无法读取文件“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw LedgerError(
            QStringLiteral("无法读取文件“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    QStringDecoder gbk("GBK");
    return crlf(gbk.decode(bytes));
}

QStringList entries(const QString& normalizedText)
{
    QStringList lines = normalizedText.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList readEntries(const QString& path)
{
    return entries(readNormalized(path));
}

void save(const QString& path, const QString& text)
{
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
        throw LedgerError(QStringLiteral("文件“%1”是只读的").arg(QDir::toNativeSeparators(path)));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw LedgerError(
            QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace ListFiles
