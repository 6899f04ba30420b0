/*
 * Starts a child program that changes the login password of a temporary folder, kills it after a
 * random delay and works out from the child's log which passwords may open the folder now. The
 * folder is kept from one kill to the next while the log is deleted before each child starts, so
 * the log tells only of that child's changes. The last "begin" line gives the password being set,
 * and a later "done" line makes that password mandatory. Without "done", either of the two
 * passwords is accepted.
 */
#include "KeySlots.h"
#include "LoginCheck.h"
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

// The login password changed while the process is killed at random moments: every
// kill leaves a folder that opens with the old password or the new one, through
// the login's own check, and with the new one once its change was done.
class TestPasswordCrash : public QObject
{
    Q_OBJECT

private slots:
    void everyKillLeavesAPasswordThatOpens()
    {
        PasswordForm::setStrength(PasswordForm::Strength::Minimum);
        TempProgramFolder folder(QStringLiteral("old-pass"));
        const QString log = QDir(folder.path()).filePath(QStringLiteral("changes.log"));
        const int kills = qEnvironmentVariableIsSet("ZB_PASSWORD_KILLS")
                              ? qEnvironmentVariableIntValue("ZB_PASSWORD_KILLS")
                              : ZB_PASSWORD_DEFAULT_KILLS;
        const quint32 seed = qEnvironmentVariableIsSet("ZB_CRASH_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("ZB_CRASH_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("seed %u (ZB_CRASH_SEED repeats a run), %d kills", seed, kills);
        QRandomGenerator random(seed);
        int cutMidway = 0;
        for (int kill = 0; kill < kills; ++kill) {
            // A "done" line left by an earlier child would otherwise be taken for a change made by
            // this one.
            QFile::remove(log);
            QProcess child;
            child.start(QStringLiteral(ZB_PASSWORD_CHILD), {folder.path(), log});
            QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
            QThread::msleep(20 + random.bounded(250));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished());
            QVERIFY2(child.exitStatus() == QProcess::CrashExit,
                     qPrintable(QStringLiteral("child ended by itself: %1").arg(child.exitCode())));

            QFile written(log);
            const QList<QByteArray> lines =
                written.open(QIODevice::ReadOnly) ? written.readAll().split('\n') : QList<QByteArray>();
            // Only the last change matters. After "begin 4 old-pass", "done 4" and "begin 5
            // new-pass", begun is "new-pass" and done is false, so both passwords are acceptable.
            QByteArray begun;  // the password of the last change begun
            bool done = false; // and whether it was done
            for (const QByteArray& line : lines) {
                if (line.startsWith("begin ")) {
                    begun = line.split(' ').value(2);
                    done = false;
                } else if (line.startsWith("done ")) {
                    done = true;
                }
            }
            // The child is expected to switch between two passwords, so the one before a change is
            // simply the other one. With no "begin" line, now is empty and the loop below skips
            // it.
            const QString now = QString::fromLatin1(begun);
            const QString before =
                now == QLatin1String("new-pass") ? QStringLiteral("old-pass") : QStringLiteral("new-pass");
            // Never a damaged file; at least one of the two opens, through the login's whole check.
            const KeySlots sealed = KeySlots::read(folder.keySlotPath());
            QStringList opening;
            // Each password gets its own LoginCheck and newly read slots, so the first check
            // leaves nothing in memory for the second.
            for (const QString& password : {before, now}) {
                if (password.isEmpty())
                    continue;
                LoginCheck login(folder.ledgerPath(), KeySlots::read(folder.keySlotPath()));
                if (login.check(password))
                    opening << password;
            }
            // The child died before logging a change. An earlier kill may have left either
            // password in force, and this log can't tell which, so both are tried.
            if (begun.isEmpty()) {
                QVERIFY(sealed.openWithPassword(QStringLiteral("old-pass")) ||
                        sealed.openWithPassword(QStringLiteral("new-pass")));
                continue;
            }
            QVERIFY2(!opening.isEmpty(),
                     qPrintable(QStringLiteral("kill %1: neither password opens").arg(kill)));
            // Once "done" is logged, opening with the earlier password is no longer enough.
            if (done)
                QVERIFY2(opening.contains(now),
                         qPrintable(QStringLiteral("kill %1: a done change is lost").arg(kill)));
            // Passes without a "begin" line have already left through continue, so this counts
            // only changes that were begun and not logged as done.
            if (!done)
                ++cutMidway;
            // The recovery code opens throughout.
            QVERIFY(sealed.openWithRecoveryCode(folder.recoveryCode()));
        }
        qInfo("%d of %d kills fell inside a change", cutMidway, kills);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestPasswordCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_passwordcrash.moc"
