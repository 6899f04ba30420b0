/*
 * Builds two backup copies and a live ledger with different numbers of entries, then repeatedly
 * kills a child program that restores from those copies. After a kill, the child's log says which
 * restore was last begun and whether it finished, and the entry count shows which state the ledger
 * is in. The copies hold 2 and 5 entries and the ledger starts with 6, so the count alone tells
 * the three apart; changing the setup means changing these numbers too. The count found after one
 * kill is the starting point for judging the next.
 */
#include "Ledger.h"
#include "LedgerBackups.h"
#include "PasswordForm.h"
#include "TempProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <signal.h>

namespace {

qint64 entryCount(Ledger& ledger)
{
    // count(*) yields a row even for an empty table, so the result of step is not looked at.
    Statement count(ledger, QStringLiteral("SELECT count(*) FROM shouzhi"));
    count.step();
    return count.columnInt(0);
}

} // namespace

// A restore from a backup while the process is killed at random moments: every
// kill leaves a kvt.dll that opens with the key and passes the integrity check,
// holding the ledger from before the restore or the restored copy, never neither.
class TestRestoreCrash : public QObject
{
    Q_OBJECT

private slots:
    void everyKillLeavesALedgerThatOpens()
    {
        PasswordForm::setStrength(PasswordForm::Strength::Minimum);
        TempProgramFolder folder;
        const QString copiesDir = QDir(folder.path()).filePath(QStringLiteral("copies"));
        const QDateTime at(QDate(2026, 4, 1), QTime(9, 0));
        QMap<QByteArray, qint64> counts;
        for (int i = 0; i < 2; ++i)
            folder.addEntry(QStringLiteral("2026-03-0%1").arg(i + 1), QStringLiteral("支出"),
                            QStringLiteral("餐饮"), 10 + i, QStringLiteral("爸爸"));
        folder.closeLedger();
        const QString copyA = LedgerBackups::write(folder.ledgerPath(), folder.key(), copiesDir, {}, at);
        // The child gets the path of this copy, and the test looks up its size by the letter that
        // ends a log line.
        counts["A"] = 2;
        for (int i = 0; i < 3; ++i)
            folder.addEntry(QStringLiteral("2026-03-1%1").arg(i), QStringLiteral("收入"),
                            QStringLiteral("工资"), 3000 + i, QStringLiteral("妈妈"));
        folder.closeLedger();
        const QString copyB =
            LedgerBackups::write(folder.ledgerPath(), folder.key(), copiesDir, {}, at.addDays(1));
        // The two entries in copy A plus the three just added.
        counts["B"] = 5;
        // This sixth entry is in neither copy, so a ledger that was never restored can be
        // recognised by its count.
        folder.addEntry(QStringLiteral("2026-03-20"), QStringLiteral("支出"), QStringLiteral("交通"), 4,
                        QStringLiteral("爸爸"));
        folder.closeLedger();

        const QString log = QDir(folder.path()).filePath(QStringLiteral("restores.log"));
        const int kills = qEnvironmentVariableIsSet("ZB_RESTORE_KILLS")
                              ? qEnvironmentVariableIntValue("ZB_RESTORE_KILLS")
                              : ZB_RESTORE_DEFAULT_KILLS;
        const quint32 seed = qEnvironmentVariableIsSet("ZB_CRASH_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("ZB_CRASH_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("seed %u (ZB_CRASH_SEED repeats a run), %d kills", seed, kills);
        QRandomGenerator random(seed);
        // Has to match the entries added above: 2 + 3 + 1.
        qint64 current = 6; // entries in the ledger now
        int cutMidway = 0;
        for (int kill = 0; kill < kills; ++kill) {
            QFile::remove(log);
            QProcess child;
            child.start(QStringLiteral(ZB_RESTORE_CHILD),
                        {folder.ledgerPath(), QString::fromLatin1(folder.key()), copyA, copyB, log});
            QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
            // Between 10 and 159 ms, so a kill can come before the first restore is logged as well
            // as during or after one.
            QThread::msleep(10 + random.bounded(150));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished());
            QVERIFY2(child.exitStatus() == QProcess::CrashExit,
                     qPrintable(QStringLiteral("child ended by itself: %1").arg(child.exitCode())));

            QFile written(log);
            const QList<QByteArray> lines =
                written.open(QIODevice::ReadOnly) ? written.readAll().split('\n') : QList<QByteArray>();
            // Starts from the count seen after the previous kill, because this child's log says
            // nothing about earlier children.
            qint64 before = current; // the ledger before the last restore begun
            QByteArray begun;
            // True at first, so that a missing or empty log means an unchanged ledger, which must
            // still hold current entries.
            bool done = true;
            for (const QByteArray& line : lines) {
                const QList<QByteArray> words = line.split(' ');
                // Splitting at newlines leaves an empty piece after the last one; that piece, like
                // a line cut off before its third word, is passed over.
                if (words.size() != 3)
                    continue;
                if (words[0] == "begin") {
                    begun = words[2];
                    done = false;
                } else {
                    // A finished restore becomes the state before the next one. From 6 entries,
                    // "begin" with A, its closing line and "begin" with B give before = 2, begun =
                    // "B" and done = false, so 2 or 5 entries pass.
                    before = counts.value(begun);
                    done = true;
                }
            }
            qint64 entries = -1;
            // The ledger and its statement live only inside this block, so the file is closed
            // again before the next child starts.
            try {
                auto ledger = Ledger::open(folder.ledgerPath(), folder.key());
                Statement check(*ledger, QStringLiteral("PRAGMA integrity_check"));
                QVERIFY(check.step());
                // SQLite answers with the single row "ok" when it finds no damage, and otherwise
                // with descriptions of the problems.
                QCOMPARE(check.columnText(0), QStringLiteral("ok"));
                entries = entryCount(*ledger);
            } catch (const LedgerError& error) {
                QFAIL(qPrintable(
                    QStringLiteral("kill %1: the ledger does not open: %2").arg(kill).arg(error.text())));
            }
            if (done) {
                QVERIFY2(entries == before, qPrintable(QStringLiteral("kill %1: %2 entries, expected %3")
                                                           .arg(kill)
                                                           .arg(entries)
                                                           .arg(before)));
            } else {
                ++cutMidway;
                // The kill may have come before or after the copy took effect, so both counts are
                // right; any other number means a mixed or lost ledger.
                QVERIFY2(entries == before || entries == counts.value(begun),
                         qPrintable(QStringLiteral("kill %1: %2 entries, neither %3 nor %4")
                                        .arg(kill)
                                        .arg(entries)
                                        .arg(before)
                                        .arg(counts.value(begun))));
            }
            // Takes the count found rather than the one expected, since an unfinished restore may
            // have ended either way.
            current = entries;
        }
        // The copies restored from are only ever read.
        QCOMPARE(LedgerBackups::check(copyA, folder.key()), LedgerBackups::State::Intact);
        QCOMPARE(LedgerBackups::check(copyB, folder.key()), LedgerBackups::State::Intact);
        qInfo("%d of %d kills fell inside a restore", cutMidway, kills);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestRestoreCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restorecrash.moc"
