#pragma once

#include <QString>

class QTextStream;

// One ledger size measured in a process of its own, so its peak memory is its
// own: the program through the real main window first, then the engine alone
// on the same file. Prints one result line per action (medians); progress goes
// to standard error. Throws LedgerError when an action goes wrong.
class SizeRun final
{
public:
    SizeRun(int entries, int repetitions, const QString& cacheFolder);

    void run(QTextStream& out);

private:
    int m_entries;
    int m_repetitions;
    QString m_cacheFolder;
};
