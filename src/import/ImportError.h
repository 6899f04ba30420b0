#pragma once

#include <QString>
#include <stdexcept>

// A bill file that cannot be read as a whole. The message is Chinese, names the
// file and, where there is one, the line; it is shown as it stands.
class ImportError final : public std::runtime_error
{
public:
    explicit ImportError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};
