#pragma once

#include <QString>

// The single-instance lock: an exclusive flock on the file "OneInstance" in the
// user's runtime folder. The kernel frees it however the process ends.
class OneInstance final
{
public:
    OneInstance() = default;
    ~OneInstance();
    OneInstance(const OneInstance&) = delete;
    OneInstance& operator=(const OneInstance&) = delete;

    // False only when another copy holds the lock; any other failure counts as
    // a first copy, so a broken runtime folder never keeps the program from starting.
    bool acquire();
    static QString lockPath();

private:
    int m_fd = -1;
};
