#pragma once

#include <functional>
#include <QUrl>

// Opens the configured web address in the user's browser, without a shell.
namespace WebAddress {

using Opener = std::function<bool(const QUrl&)>;
// Tests record the address instead of starting a browser.
void setOpener(Opener opener);
// Opens only an address the settings accept; returns whether it was opened.
bool open(const QUrl& url);

} // namespace WebAddress
