// Writes to a program folder's ledger and list files through the program's own
// paths, one call after another, until it is killed. Each call is logged before
// it starts and again once it has returned, so the test that kills it knows
// which writes must be stored and which one may be either way.
//
//   zb_crash_child PROGRAM_DIR LOG_FILE LIFE SEED
//
// Prints "ready" on standard output once the ledger is open. Any failure is
// logged as "E<tab>text" and ends the program with code 3.

#include "BalanceSummary.h"
#include "JournalEntry.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "OpeningBalance.h"
#include "Settings.h"
#include "TDataModule2.h"
#include "Workload.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <unistd.h>

namespace {

int logFile = -1;

// One write(2) per line: a kill lands before or after it, and what was written
// stays in the kernel's hands.
void logLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    if (::write(logFile, bytes.constData(), size_t(bytes.size())) != bytes.size())
        std::_Exit(4);
}

class Writer
{
public:
    Writer(const QString& programDir, qint64 life, quint32 seed)
        : m_dir(programDir), m_life(life), m_random(seed ^ quint32(life * 2654435761u)),
          m_data(QDir(programDir).filePath(QStringLiteral("kvt.dll")),
                 Settings::load(programDir).databaseKey())
    {
        const OpeningFields opening = BalanceSummary::readOpeningFields(m_data);
        m_openingDate = opening.date.value_or(QDate(2013, 1, 1));
    }

    void run()
    {
        for (;;)
            step();
    }

private:
    void step()
    {
        Dataset& journal = m_data.ADOQuery1();
        const int rows = journal.recordCount();
        const int deleteWeight = rows == 0 ? 0 : rows > 300 ? 40 : 12;
        const int modifyWeight = rows == 0 ? 0 : 15;
        int choice = int(m_random.bounded(quint32(35 + modifyWeight + deleteWeight + 15 + 5 + 10)));
        Workload::Op op;
        if ((choice -= 35) < 0) {
            op.kind = QLatin1Char('A');
            op.entry = Workload::randomEntry(m_random, remark());
            logLine(Workload::intentLine(op));
            const qint64 key = JournalEntry::add(m_data.journal(), op.entry);
            logLine(QStringLiteral("a\t%1").arg(key));
            // As the entry page: the journal reloaded, then the balance line.
            m_data.journalReload();
            if (m_random.bounded(2))
                BalanceSummary::compute(m_data, m_openingDate);
        } else if ((choice -= modifyWeight) < 0) {
            // As the entry page: the row is picked in the grid and loaded, then saved.
            journal.setCurrentRow(int(m_random.bounded(quint32(rows))));
            op.kind = QLatin1Char('M');
            op.key = journal.fieldKey();
            op.entry = Workload::randomEntry(m_random, remark());
            logLine(Workload::intentLine(op));
            JournalEntry::modify(m_data.journal(), op.key, op.entry);
            logLine(QStringLiteral("m"));
            m_data.journalReload();
        } else if ((choice -= deleteWeight) < 0) {
            journal.setCurrentRow(int(m_random.bounded(quint32(rows))));
            op.kind = QLatin1Char('X');
            op.key = journal.fieldKey();
            logLine(Workload::intentLine(op));
            JournalEntry::removeCurrent(m_data.journal());
            logLine(QStringLiteral("x"));
        } else if ((choice -= 15) < 0) {
            op.kind = QLatin1Char('L');
            op.file = int(m_random.bounded(quint32(Workload::listFiles().size())));
            op.generation = m_life * 100000 + ++m_sequence;
            logLine(Workload::intentLine(op));
            ListFiles::save(ListFiles::listPath(m_dir, Workload::listFiles().at(op.file)),
                            Workload::listText(op.generation));
            logLine(QStringLiteral("l"));
        } else if ((choice -= 5) < 0) {
            op.kind = QLatin1Char('O');
            op.openingDate = QDate(2013, 1, 1).addDays(m_random.bounded(90));
            op.openingAmount = Workload::randomAmount(m_random);
            op.openingRemark = QStringLiteral("期初 ") + remark();
            logLine(Workload::intentLine(op));
            OpeningBalance::save(m_data.ledger(), op.openingDate, op.openingAmount, op.openingRemark);
            logLine(QStringLiteral("o"));
            m_openingDate = op.openingDate;
        } else {
            // Stores the totals again after a new opening date; else reads them.
            op.kind = QLatin1Char('B');
            logLine(Workload::intentLine(op));
            BalanceSummary::compute(m_data, m_openingDate);
            logLine(QStringLiteral("b"));
        }
    }

    QString remark() { return QStringLiteral("甲%1-%2").arg(m_life).arg(++m_sequence); }

    QString m_dir;
    qint64 m_life;
    QRandomGenerator m_random;
    TDataModule2 m_data;
    QDate m_openingDate;
    qint64 m_sequence = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fputs("usage: zb_crash_child PROGRAM_DIR LOG_FILE LIFE SEED\n", stderr);
        return 2;
    }
    logFile = ::open(QFile::encodeName(args.at(2)).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (logFile < 0)
        return 2;
    try {
        Writer writer(args.at(1), args.at(3).toLongLong(), args.at(4).toUInt());
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        writer.run();
    } catch (const LedgerError& e) {
        logLine(QStringLiteral("E\t") + e.text());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("E\t") + QString::fromUtf8(e.what()));
    }
    return 3;
}
