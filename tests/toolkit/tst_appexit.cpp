#include "AppExit.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

// Without an observer, AppExit::quit() really ends the program: the loops that
// run when it is called, and the main loop when that starts only later.
class AppExitTest final : public QObject
{
    Q_OBJECT
private slots:
    void quitEndsRunningLoopAndLaterMainLoop();
};

void AppExitTest::quitEndsRunningLoopAndLaterMainLoop()
{
    QVERIFY(!AppExit::requested());

    // A handler in a nested loop (as the login window runs before the main loop) quits.
    QEventLoop nested;
    QTimer::singleShot(0, [] { AppExit::quit(); });
    QTimer::singleShot(5000, &nested, [&nested] { nested.exit(7); });
    QCOMPARE(nested.exec(), 0);
    QVERIFY(AppExit::requested());

    // The main loop, entered afterwards, ends at once all the same.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(9); });
    watchdog.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(watchdog.isActive());
}

int main(int argc, char** argv)
{
    prepareTestEnvironment();
    QApplication app(argc, argv);
    AppExitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appexit.moc"
