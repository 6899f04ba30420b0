/*
 * Starts soffice detached when it is found on the PATH, otherwise hands the desktop a local file
 * URL; the result reports only the start, not whether the document loaded.
 */
#include "SpreadsheetOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace SpreadsheetOpener {

bool open(const QString& file)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!soffice.isEmpty()) {
        const QStringList arguments{QStringLiteral("--norestore"), QStringLiteral("--calc"),
                                    QStringLiteral("-n"), file};
        return QProcess::startDetached(soffice, arguments);
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

} // namespace SpreadsheetOpener
