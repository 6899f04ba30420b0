#pragma once

#include <QString>

// The single-instance lock of one ledger folder: an exclusive flock on the file
// "OneInstance-" and a hash of the folder's path in the user's runtime folder, so
// copies on other folders (another user's, a program folder beside the installed
// program's data folder) run side by side. The kernel frees it however the
// process ends.
class OneInstance final
{
public:
    OneInstance() = default;
    ~OneInstance();
    OneInstance(const OneInstance&) = delete;
    OneInstance& operator=(const OneInstance&) = delete;
    OneInstance(OneInstance&& other) noexcept;
    OneInstance& operator=(OneInstance&& other) noexcept;

    // False only when another copy holds the lock; any other failure counts as
    // a first copy, so a broken runtime folder never keeps the program from starting.
    bool acquire(const QString& folder);
    static QString lockPath(const QString& folder);

private:
    int m_fd = -1;
};
