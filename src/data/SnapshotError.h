#pragma once

#include <QString>
#include <stdexcept>

// A write that IS stored, but whose dataset could not be brought up to date,
// not even by reading its statement again. Deliberately not a LedgerError: a
// handler that reports a failed write on LedgerError must not report this one
// (a retry would write the entry twice). It reaches the generic error box.
class SnapshotError final : public std::runtime_error
{
public:
    explicit SnapshotError(const QString& reason)
        : std::runtime_error(
              QStringLiteral("记录已写入账簿，但列表未能重新读取：%1").arg(reason).toStdString())
    {
    }
    QString text() const { return QString::fromUtf8(what()); }
};
