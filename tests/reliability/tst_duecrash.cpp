/*
 * Stores four recurring rules in a temporary ledger, then in a loop starts a child program on that
 * ledger, kills it with SIGKILL after a random delay and queries what it left behind. The same
 * file serves the whole run, so entries and records carry over from one child to the next. This
 * process has the ledger open only while no child runs: it is closed before the loop, and the one
 * opened after a kill is dropped at the end of that pass. The queries count broken pairs, so the
 * expected answer is 0.
 */
#include "Ledger.h"
#include "PasswordForm.h"
#include "RecurringRules.h"
#include "TempProgramFolder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <signal.h>

// Due recurring entries written (and their writes undone and redone) while the
// process is killed at random moments: after every kill each "记账" record has
// its entry, each entry a rule wrote has its one record, and no occurrence is
// there twice.
class TestDueCrash : public QObject
{
    Q_OBJECT

    static qint64 countOf(Ledger& ledger, const QString& sql)
    {
        // A count(*) query yields one row even on an empty table. The -1 for no row can't be
        // mistaken for a count, so a comparison with 0 fails.
        Statement query(ledger, sql);
        return query.step() ? query.columnInt(0) : -1;
    }

private slots:
    void everyKillLeavesEntriesAndRecordsTogether()
    {
        PasswordForm::setStrength(PasswordForm::Strength::Minimum);
        TempProgramFolder folder;
        // Days that some months or years lack: 31, and 29 with the month set to 2 below. The two
        // weekly rules share an item, so the item alone can't tell their entries apart.
        const struct
        {
            Schedule::Period period;
            int day;
            const char* item;
        } rules[] = {{Schedule::Period::Month, 31, "房贷"},
                     {Schedule::Period::Week, 3, "餐饮"},
                     {Schedule::Period::Week, 6, "餐饮"},
                     {Schedule::Period::Year, 29, "工资"}};
        for (const auto& made : rules) {
            RecurringRule rule;
            rule.direction =
                made.period == Schedule::Period::Year ? QStringLiteral("收") : QStringLiteral("支");
            rule.item = QString::fromUtf8(made.item);
            rule.amount = QStringLiteral("88.8");
            rule.member = QStringLiteral("爸爸");
            rule.schedule.period = made.period;
            rule.schedule.day = made.day;
            rule.schedule.month = 2;
            rule.schedule.start = QDate(2020, 1, 1);
            // The rule is stored twice because its remark needs the id that add returns. Rule 3
            // gets the remark "规则 3", the same text the queries below build with '规则 ' || r.规则.
            const qint64 id = RecurringRules::add(folder.ledger(), rule);
            // The remark names the rule, so the check can tell whose entry it is.
            rule.id = id;
            rule.remark = QStringLiteral("规则 %1").arg(id);
            RecurringRules::update(folder.ledger(), rule);
        }
        folder.closeLedger();

        // A fifth of the variable's value, but at least one kill: 100 gives 20, while 3 divides to
        // 0 and is raised to 1.
        const int kills = qEnvironmentVariableIsSet("ZB_CRASH_KILLS")
                              ? std::max(1, qEnvironmentVariableIntValue("ZB_CRASH_KILLS") / 5)
                              : ZB_DUE_DEFAULT_KILLS;
        const quint32 seed = qEnvironmentVariableIsSet("ZB_CRASH_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("ZB_CRASH_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("seed %u (ZB_CRASH_SEED repeats a run), %d kills", seed, kills);
        QRandomGenerator random(seed);
        for (int kill = 0; kill < kills; ++kill) {
            QProcess child;
            child.start(QStringLiteral(ZB_DUE_CHILD),
                        {folder.ledgerPath(), QString::fromLatin1(folder.key())});
            QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
            // Between 20 and 219 ms. The seed repeats these delays, not the exact instruction at
            // which the child dies.
            QThread::msleep(20 + random.bounded(200));
            ::kill(pid_t(child.processId()), SIGKILL);
            // The child has to be gone before the ledger is opened, or the queries could see a
            // file that is still being written.
            QVERIFY(child.waitForFinished());
            // A child that exits before the signal reports NormalExit, and then the pass would
            // have tested no kill.
            QVERIFY2(child.exitStatus() == QProcess::CrashExit,
                     qPrintable(QStringLiteral("child ended by itself: %1 %2")
                                    .arg(child.exitCode())
                                    .arg(QString::fromLocal8Bit(child.readAllStandardError()))));

            auto ledger = Ledger::open(folder.ledgerPath(), folder.key());
            const QString at = QStringLiteral("kill %1: ").arg(kill);
            // A "记账" record whose entry is missing, or dated or named otherwise.
            QCOMPARE(countOf(*ledger,
                             QStringLiteral("SELECT count(*) FROM dingqijilu r WHERE 结果 = '记账' AND NOT "
                                            "EXISTS (SELECT 1 FROM shouzhi s WHERE s.编号 = r.编号 AND "
                                            "s.日期 = r.日期 AND s.备注 = '规则 ' || r.规则)")),
                     0);
            // An entry of a rule without exactly one record.
            QCOMPARE(countOf(*ledger,
                             QStringLiteral("SELECT count(*) FROM shouzhi s WHERE 备注 LIKE '规则 %' AND "
                                            "(SELECT count(*) FROM dingqijilu r WHERE r.编号 = s.编号 AND "
                                            "r.结果 = '记账') <> 1")),
                     0);
            // An occurrence there twice.
            QCOMPARE(
                countOf(*ledger, QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM shouzhi GROUP BY 日期, "
                                                "备注 HAVING count(*) > 1)")),
                0);
            // A skipped occurrence has a record but no entry, so its 编号 has to stay NULL.
            QCOMPARE(countOf(*ledger,
                             QStringLiteral("SELECT count(*) FROM dingqijilu WHERE 结果 = '跳过' AND 编号 IS "
                                            "NOT NULL")),
                     0);
            // The checks above also hold for empty tables. Requiring a record after the last kill
            // shows that the children did write something.
            if (kill == kills - 1) {
                qInfo("%s%lld entries, %lld records", qPrintable(at),
                      countOf(*ledger, QStringLiteral("SELECT count(*) FROM shouzhi")),
                      countOf(*ledger, QStringLiteral("SELECT count(*) FROM dingqijilu")));
                QVERIFY(countOf(*ledger, QStringLiteral("SELECT count(*) FROM dingqijilu")) > 0);
            }
        }
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestDueCrash test;
    // qExec returns the number of failed test functions, so a failure makes the exit status
    // nonzero.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_duecrash.moc"
