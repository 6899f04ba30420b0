#pragma once

#include "Stopwatch.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariantMap>
#include <vector>

class EngineTimer;
class ProgramTimer;
class QTextStream;
struct GeneratorOptions;

// The actions of the pages beyond the journal for one ledger size: the query
// page, the statistics layouts and comparisons, the export, scrolling the
// journal grid, switching pages and the bill import, through the running
// program; then the engine's own time for the same statements, whose row
// counts and totals must agree with what the program showed. Prints one
// result line per action. Throws LedgerError when an action goes wrong.
class PageActionRun final
{
public:
    PageActionRun(int entries, int repetitions, const GeneratorOptions& options);

    // Ends with the journal page shown, every entry in the journal and the
    // ledger as it was.
    void measureProgram(ProgramTimer& program);
    void measureEngine(EngineTimer& engine);
    void print(QTextStream& out) const;

private:
    using Samples = std::vector<Stopwatch::Timing>;
    struct Range
    {
        const char* key;
        QDate start;
        QDate end;
    };

    void measureScrolling(ProgramTimer& program);
    void measureSwitching(ProgramTimer& program);
    void measureQueries(ProgramTimer& program);
    void measureStatistics(ProgramTimer& program);
    void measureExport(ProgramTimer& program);
    void measureImport(ProgramTimer& program);
    void progress(const QString& what) const;
    // The engine's row count must be the one the program showed.
    void expectRows(const QString& key, qint64 engineRows) const;

    int m_entries;
    int m_reps;
    QDate m_from;
    QDate m_to;
    QList<Range> m_ranges;
    QHash<QString, Samples> m_program;
    QHash<QString, Samples> m_engine;
    QHash<QString, int> m_rows;      // per result: the rows the program showed
    QHash<QString, double> m_totals; // per query: the total line's sum
    double m_peakQueryMb = -1;
    double m_peakStatsMb = -1;
    double m_peakExportMb = -1;
    // The statistics page's show handler: its statement and parameters.
    QString m_showSql;
    QVariantMap m_showParameters;
};
