/*
 * Hands Qt's own texts to the application through one translator, owned by the application.
 */
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace QtTranslation {

bool install(QCoreApplication& application)
{
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Being parented, a rejected translator would otherwise live until the application ends.
        delete translator;
        return false;
    }
    return true;
}

} // namespace QtTranslation
