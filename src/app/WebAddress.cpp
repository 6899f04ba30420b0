/*
 * Passes a valid, non-empty address to the replacement opener if one is set, otherwise to the
 * desktop, and returns the outcome.
 */
#include "WebAddress.h"

#include <QDesktopServices>

namespace WebAddress {
namespace {
Opener& opener()
{
    static Opener current;
    return current;
}
} // namespace

void setOpener(Opener replacement)
{
    opener() = std::move(replacement);
}

bool open(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

} // namespace WebAddress
