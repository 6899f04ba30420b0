#pragma once

#include <QList>
#include <QString>

// The benchmark as a whole: makes (or finds in the cache) a ledger per size,
// measures each size in a child process of its own (this program again, with
// --size), and prints one table of all results.
class BenchDriver final
{
public:
    struct Options
    {
        QList<int> sizes;
        int repetitions = 0; // 0: as many as the size allows in reasonable time
        QString cacheFolder;
    };

    explicit BenchDriver(const Options& options);

    // Repetitions used for a size when none are given.
    static int defaultRepetitions(int entries);

    // 0 when every size was measured; times never make it fail.
    int run();

private:
    Options m_options;
};
