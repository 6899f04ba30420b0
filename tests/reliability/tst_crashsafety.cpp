// A child process writes through the program's own paths (entries added,
// changed and deleted through the journal dataset, pick lists saved, the opening
// balance saved, the balance line computed) and is killed with SIGKILL at random
// moments, over and over. After each kill a fresh connection must open the
// ledger, find it intact, find every write the child had seen return, find the
// write under way either whole or not at all, and find each list file holding
// its old or its new text.

#include "BalanceSummary.h"
#include "ExactSum.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"
#include "TextRules.h"
#include "Workload.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using Workload::Rows;
using Workload::rowsDifference;
using Workload::sameSum;
using Workload::StoredOpening;
using Workload::sumOf;

namespace {

// What the ledger and the list files must hold.
struct Expected
{
    Rows rows;
    StoredOpening opening;
    QStringList lists;
    qint64 lastKey = 0; // keys are never handed out twice
};

// What a fresh connection finds.
struct Found
{
    Rows rows;
    QList<StoredOpening> openings;
    QStringList lists;
    QString fault;
};

int setting(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

StoredOpening openingOf(const Workload::Op& op)
{
    return {TextRules::dateText(op.openingDate),
            TextRules::parseDecimal(TextRules::trimmed(op.openingAmount)).value_or(-1),
            TextRules::trimmed(op.openingRemark)};
}

// Applies a write the child saw return; empty, or what makes it impossible.
QString apply(Expected& expected, const Workload::Op& op)
{
    switch (op.kind.toLatin1()) {
    case 'A':
        if (op.key <= expected.lastKey)
            return QStringLiteral("add returned 编号 %1, not above %2").arg(op.key).arg(expected.lastKey);
        expected.rows[op.key] = Workload::stored(op.entry);
        expected.lastKey = op.key;
        break;
    case 'M':
    case 'X':
        if (!expected.rows.count(op.key))
            return QStringLiteral("the child changed 编号 %1, which the ledger must not hold").arg(op.key);
        if (op.kind == QLatin1Char('M'))
            expected.rows[op.key] = Workload::stored(op.entry);
        else
            expected.rows.erase(op.key);
        break;
    case 'L':
        expected.lists[op.file] = Workload::listText(op.generation);
        break;
    case 'O':
        expected.opening = openingOf(op);
        break;
    default:
        break;
    }
    return {};
}

class CrashRun
{
public:
    CrashRun()
    {
        m_folder.setOpening(QStringLiteral("2013-01-10"), 100.0, QStringLiteral("期初"));
        m_folder.closeLedger();
        m_expected.opening = {QStringLiteral("2013-01-10"), 100.0, QStringLiteral("期初")};
        for (const QString& file : Workload::listFiles())
            m_expected.lists << ListFiles::readNormalized(ListFiles::listPath(m_folder.path(), file));
    }

    // One life of the child: started, killed, its files copied as the kill left
    // them. The copy from the life before is checked while this child starts
    // (and recovers the ledger itself on its open). Empty, or the fault.
    QString life(int number, quint32 seed, QRandomGenerator& random, int maxDelayMs)
    {
        // One kill in ten comes at any moment from the start, the open and its
        // recovery included; the rest while the writes run.
        const bool early = random.bounded(10) == 0;
        QString fault = early ? checkCopy() : QString();
        if (!fault.isEmpty())
            return fault;
        const QString log =
            QDir(m_folder.path()).filePath(QStringLiteral("crash-child-%1.log").arg(number % 2));
        QFile::remove(log);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer phase;
        phase.start();
        child.start(QStringLiteral(ZB_CRASH_CHILD),
                    {m_folder.path(), log, QString::number(number), QString::number(seed)});
        if (!child.waitForStarted(30000))
            return QStringLiteral("child did not start: ") + child.errorString();
        if (early) {
            ++m_earlyKills;
            QThread::msleep(random.bounded(120u));
        } else {
            fault = checkCopy();
            if (!fault.isEmpty()) {
                child.kill();
                child.waitForFinished(30000);
                return fault;
            }
            QByteArray out;
            while (!out.contains("ready\n") && child.waitForReadyRead(60000))
                out += child.readAllStandardOutput();
            if (!out.contains("ready\n"))
                return QStringLiteral("child ended before it was ready: ") + logFailure(log);
            m_readyMs += phase.elapsed();
            ++m_readyCount;
            QThread::msleep(random.bounded(quint32(maxDelayMs) + 1));
        }
        child.kill();
        if (!child.waitForFinished(30000))
            return QStringLiteral("killed child did not end");
        if (child.exitStatus() != QProcess::CrashExit)
            return QStringLiteral("child ended by itself (code %1): %2")
                .arg(child.exitCode())
                .arg(logFailure(log));
        ++m_kills;
        return copyForCheck(log);
    }

    // Checks the files the last kill left; nothing to do before the first.
    QString checkCopy()
    {
        if (m_copiedLog.isEmpty())
            return {};
        QElapsedTimer took;
        took.start();
        const QString fault = check(m_copiedLog);
        m_copiedLog.clear();
        m_checkMs += took.elapsed();
        ++m_checks;
        return fault.isEmpty() ? fault : QStringLiteral("after kill %1: %2").arg(m_checks).arg(fault);
    }

    QString finalCheck()
    {
        // The program's own start on the final file: its journal and balance line.
        TDataModule2 data(m_folder.ledgerPath(), m_folder.key());
        if (data.ADOQuery1().recordCount() != int(m_expected.rows.size()))
            return QStringLiteral("journal shows %1 rows, %2 expected")
                .arg(data.ADOQuery1().recordCount())
                .arg(m_expected.rows.size());
        const QDate from = TextRules::parseDate(m_expected.opening.date);
        const BalanceLine line = BalanceSummary::compute(data, from);
        const auto expense = sumOf(m_expected.rows, QStringLiteral("支"), m_expected.opening.date);
        const auto income = sumOf(m_expected.rows, QStringLiteral("收"), m_expected.opening.date);
        if (expense.second > 0 && income.second > 0 &&
            (line.expense != TextRules::formatNumber(expense.first.toDouble()) ||
             line.income != TextRules::formatNumber(income.first.toDouble())))
            return QStringLiteral("balance line %1 / %2, expected %3 / %4")
                .arg(line.expense.value_or(QString()), line.income.value_or(QString()),
                     TextRules::formatNumber(expense.first.toDouble()),
                     TextRules::formatNumber(income.first.toDouble()));
        return {};
    }

    void report(qint64 elapsedMs) const
    {
        const auto average = [](qint64 total, int count) { return count ? double(total) / count : 0.0; };
        qInfo().noquote() << QStringLiteral("kills %1 (%2 at any moment from the start), %3 ms in all; "
                                            "on average %4 ms from start to ready, %5 ms to check a kill, "
                                            "%6 ms of it to open the ledger")
                                 .arg(m_kills)
                                 .arg(m_earlyKills)
                                 .arg(elapsedMs)
                                 .arg(average(m_readyMs, m_readyCount), 0, 'f', 1)
                                 .arg(average(m_checkMs, m_checks), 0, 'f', 1)
                                 .arg(average(m_openMs, m_checks), 0, 'f', 1);
        QStringList done;
        for (const auto& [kind, count] : m_done)
            done << QStringLiteral("%1 %2").arg(kind).arg(count);
        qInfo().noquote() << QStringLiteral("returned writes: ") + done.join(QStringLiteral(", "));
        QStringList pending;
        for (const auto& [kind, counts] : m_pending)
            pending << QStringLiteral("%1 %2 stored / %3 not").arg(kind).arg(counts.first).arg(counts.second);
        qInfo().noquote() << QStringLiteral("write under way at the kill: ") +
                                 pending.join(QStringLiteral(", "));
        qInfo().noquote() << QStringLiteral("hot journals rolled back %1; kept totals current %2, stale %3; "
                                            "final rows %4; leftover temporary list files %5")
                                 .arg(m_hotJournals)
                                 .arg(m_totalsCurrent)
                                 .arg(m_totalsStale)
                                 .arg(m_expected.rows.size())
                                 .arg(leftoverFiles());
    }

private:
    static QString logFailure(const QString& path)
    {
        QFile log(path);
        if (!log.open(QIODevice::ReadOnly))
            return QStringLiteral("(no log)");
        return Workload::parseLog(log.readAll()).failure;
    }

    // Files in opt/ besides the three lists: what a killed list save left behind.
    int leftoverFiles() const
    {
        const QDir opt(ListFiles::listPath(m_folder.path(), QStringLiteral("opt")));
        return int(opt.entryList(QDir::Files).size()) - int(Workload::listFiles().size());
    }

    // The ledger with its rollback journal and the list files, byte for byte as
    // the kill left them, for a check while the next child runs on the originals.
    QString copyForCheck(const QString& log)
    {
        const QDir from(m_folder.path());
        const QDir to(m_copy.path());
        QStringList files{QStringLiteral("kvt.dll"), QStringLiteral("kvt.dll-journal")};
        for (const QString& list : Workload::listFiles())
            files << list;
        to.mkpath(QStringLiteral("opt"));
        for (const QString& file : files) {
            QFile::remove(to.filePath(file));
            if (QFile::exists(from.filePath(file)) && !QFile::copy(from.filePath(file), to.filePath(file)))
                return QStringLiteral("cannot copy %1").arg(file);
        }
        m_copiedLog = log;
        return {};
    }

    QString check(const QString& logPath)
    {
        QFile log(logPath);
        const Workload::Life life =
            log.open(QIODevice::ReadOnly) ? Workload::parseLog(log.readAll()) : Workload::Life();
        if (!life.fault.isEmpty())
            return life.fault;
        if (!life.failure.isEmpty())
            return QStringLiteral("child failed: ") + life.failure;
        for (const Workload::Op& op : life.done) {
            ++m_done[op.kind];
            const QString fault = apply(m_expected, op);
            if (!fault.isEmpty())
                return fault;
        }

        const QString ledgerPath = QDir(m_copy.path()).filePath(QStringLiteral("kvt.dll"));
        if (QFileInfo(ledgerPath + QStringLiteral("-journal")).size() > 0)
            ++m_hotJournals;
        Found found;
        QElapsedTimer openTime;
        openTime.start();
        try {
            std::unique_ptr<Ledger> ledger = Ledger::open(ledgerPath, m_folder.key());
            m_openMs += openTime.elapsed();
            found = read(*ledger);
        } catch (const LedgerError& e) {
            return QStringLiteral("ledger does not open: ") + e.text();
        }
        if (!found.fault.isEmpty())
            return found.fault;
        return resolve(found, life.pending);
    }

    Found read(Ledger& ledger)
    {
        Found found;
        {
            Statement integrity(ledger, QStringLiteral("PRAGMA integrity_check"));
            QStringList lines;
            while (integrity.step())
                lines << integrity.columnText(0);
            if (lines != QStringList{QStringLiteral("ok")}) {
                found.fault = QStringLiteral("integrity_check: ") + lines.join(QStringLiteral("; "));
                return found;
            }
        }
        // A half entry shows as a null or a value of the wrong kind in any column.
        Statement rows(ledger,
                       QStringLiteral("SELECT 编号, 日期, 方向, 项目, 金额, 成员, 是否必须, 备注, "
                                      "typeof(日期) || typeof(方向) || typeof(项目) || typeof(金额) || "
                                      "typeof(成员) || typeof(是否必须) || typeof(备注) FROM shouzhi"));
        while (rows.step()) {
            if (rows.columnText(8) != QStringLiteral("texttexttextrealtexttexttext")) {
                found.fault = QStringLiteral("编号 %1 is a half entry (%2)")
                                  .arg(rows.columnInt(0))
                                  .arg(rows.columnText(8));
                return found;
            }
            found.rows[rows.columnInt(0)] = {rows.columnText(1),   rows.columnText(2), rows.columnText(3),
                                             rows.columnDouble(4), rows.columnText(5), rows.columnText(6),
                                             rows.columnText(7)};
        }
        Statement opening(ledger, QStringLiteral("SELECT 日期, 初始金额, 备注信息 FROM chushijine"));
        while (opening.step())
            found.openings << StoredOpening{opening.columnText(0), opening.columnDouble(1),
                                            opening.columnText(2)};
        Statement password(ledger, QStringLiteral("SELECT count(*) FROM userpwd WHERE pwd IS NOT NULL"));
        if (!password.step() || password.columnInt(0) != 1) {
            found.fault = QStringLiteral("userpwd no longer holds its one password");
            return found;
        }
        found.fault = checkTotals(ledger, found.rows);
        for (const QString& file : Workload::listFiles()) {
            try {
                found.lists << ListFiles::readNormalized(ListFiles::listPath(m_copy.path(), file));
            } catch (const LedgerError& e) {
                found.fault = e.text();
            }
        }
        return found;
    }

    // Kept totals marked current must equal the sums of the rows found.
    QString checkTotals(Ledger& ledger, const Rows& rows)
    {
        // A child killed before its first open is through leaves a ledger without them.
        Statement table(ledger, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'yue'"));
        if (!table.step() || table.columnInt(0) == 0)
            return {};
        Statement yue(ledger, QStringLiteral("SELECT 方向, 起始日期, 笔数, 合计, 有效 FROM yue"));
        bool stale = false;
        QStringList faults;
        while (yue.step()) {
            if (yue.columnInt(4) == 0) {
                stale = true;
                continue;
            }
            const auto [sum, count] = sumOf(rows, yue.columnText(0), yue.columnText(1));
            ExactSum stored;
            if (!stored.addDecimal(yue.columnText(3)) || !sameSum(stored, sum) || yue.columnInt(2) != count)
                faults << QStringLiteral("kept %1 since %2: %3 in %4, the rows give %5 in %6")
                              .arg(yue.columnText(0), yue.columnText(1), yue.columnText(3))
                              .arg(yue.columnInt(2))
                              .arg(sum.exactText())
                              .arg(count);
        }
        ++(stale ? m_totalsStale : m_totalsCurrent);
        return stale ? QString() : faults.join(QStringLiteral("; "));
    }

    // The found state must be the expected one, or the expected one with the
    // write under way applied whole; the expected state then follows the file.
    QString resolve(const Found& found, const std::optional<Workload::Op>& pending)
    {
        Expected after = m_expected;
        if (pending) {
            if (pending->kind == QLatin1Char('A')) {
                // The new row, if stored, has a key never handed out before and the values given.
                Rows extra;
                for (const auto& [key, entry] : found.rows)
                    if (!m_expected.rows.count(key))
                        extra[key] = entry;
                if (extra.size() == 1 && extra.begin()->first > m_expected.lastKey &&
                    extra.begin()->second == Workload::stored(pending->entry)) {
                    after.rows.insert(*extra.begin());
                    after.lastKey = extra.begin()->first;
                }
            } else {
                Workload::Op op = *pending;
                const QString fault = apply(after, op);
                if (!fault.isEmpty())
                    return fault;
            }
        }

        const auto matches = [&found](const Expected& state) {
            QString fault = rowsDifference(found.rows, state.rows);
            if (fault.isEmpty() && (found.openings.size() != 1 || !(found.openings.first() == state.opening)))
                fault = QStringLiteral("chushijine holds %1 rows, the first %2, expected %3")
                            .arg(found.openings.size())
                            .arg(found.openings.isEmpty() ? QString() : found.openings.first().text(),
                                 state.opening.text());
            for (int i = 0; fault.isEmpty() && i < state.lists.size(); ++i)
                if (found.lists.value(i) != state.lists.at(i))
                    fault = QStringLiteral("%1 holds %2 characters, neither its old nor its new text")
                                .arg(Workload::listFiles().at(i))
                                .arg(found.lists.value(i).size());
            return fault;
        };
        const QString before = matches(m_expected);
        const QString whole = pending ? matches(after) : before;
        if (!before.isEmpty() && !whole.isEmpty())
            return QStringLiteral("%1 (with the write under way applied: %2)").arg(before, whole);
        if (pending) {
            // Found as before the write, or as after it (a balance line read changes neither).
            const bool stored = !before.isEmpty();
            auto& counts = m_pending[pending->kind];
            ++(stored ? counts.first : counts.second);
            if (stored)
                m_expected = after;
        }
        return {};
    }

    // The children read the key from the settings file, as an older folder keeps it.
    TempProgramFolder m_folder{QStringLiteral("abc123"), TempProgramFolder::Layout::KeyInSettings};
    QTemporaryDir m_copy;
    QString m_copiedLog; // the log of the life whose files are copied, not yet checked
    Expected m_expected;
    int m_kills = 0;
    int m_earlyKills = 0;
    int m_hotJournals = 0;
    int m_totalsCurrent = 0;
    int m_totalsStale = 0;
    qint64 m_openMs = 0;
    qint64 m_readyMs = 0;
    int m_readyCount = 0;
    qint64 m_checkMs = 0;
    int m_checks = 0;
    std::map<QChar, int> m_done;
    std::map<QChar, std::pair<int, int>> m_pending;
};

} // namespace

class CrashSafetyTest : public QObject
{
    Q_OBJECT
private slots:
    void killedWritesLeaveAWholeLedger();
};

void CrashSafetyTest::killedWritesLeaveAWholeLedger()
{
    const int kills = setting("ZB_CRASH_KILLS", ZB_CRASH_DEFAULT_KILLS);
    const int maxDelayMs = setting("ZB_CRASH_MAX_DELAY_MS", 100);
    const quint32 seed =
        quint32(setting("ZB_CRASH_SEED", int(QRandomGenerator::global()->bounded(1u << 30))));
    qInfo("seed %u (ZB_CRASH_SEED repeats a run), %d kills, 0-%d ms after the open", seed, kills, maxDelayMs);
    QRandomGenerator random(seed);
    CrashRun run;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int life = 1; life <= kills; ++life) {
        const QString fault = run.life(life, seed, random, maxDelayMs);
        if (!fault.isEmpty()) {
            run.report(elapsed.elapsed());
            QFAIL(qPrintable(QStringLiteral("life %1: %2").arg(life).arg(fault)));
        }
    }
    QString fault = run.checkCopy();
    if (fault.isEmpty())
        fault = run.finalCheck();
    run.report(elapsed.elapsed());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_GUILESS_MAIN(CrashSafetyTest)
#include "tst_crashsafety.moc"
