// The Debian package as a user meets it: unpacked into a temporary root, its
// program started from there with a home folder of its own, on the offscreen
// platform, answered by the driver loaded into it (ProgramDriver.cpp).
// scripts/check-package.sh runs it on the package named in ZB_PACKAGE_DEB; in
// the suite, without it, the root is laid out as the package lays it out, from
// the built program and the shared files.

#include "KeySlots.h"
#include "LedgerFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kPassword = QStringLiteral("Feld-4-Lerche");
const QString kMainTitle = QStringLiteral("main 栎川账簿 V6.0");
const QString kNoEntriesYet =
    QStringLiteral("box 注意：在初始金额日期后录入了1条收记录和1条支记录才能准确的进行统计！");

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestInstalledPackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_root;

    QString root(const QString& relative) const { return QDir(m_root).filePath(relative); }

    // A home folder with nothing of the program in it yet.
    QString newHome(const QString& name) const
    {
        const QString home = QDir(m_work.path()).filePath(name);
        QDir().mkpath(home);
        return home;
    }

    QProcessEnvironment environment(const QString& home) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program finds its folders under HOME as on a user's machine.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), home);
        const QString runtime = QDir(home).filePath(QStringLiteral(".runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), m_work.path());
        return env;
    }

    // Starts the unpacked program in home, driven; the lines the driver wrote.
    QStringList runProgram(const QString& home, const QString& folderToPick = QString())
    {
        const QString logPath = QDir(home).filePath(QStringLiteral("drive.log"));
        QFile::remove(logPath);
        QProcessEnvironment env = environment(home);
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZB_PROGRAM_DRIVER));
        // A sanitizer build's driver comes before the sanitizer's runtime in the list of libraries.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        env.insert(QStringLiteral("ZB_DRIVE_LOG"), logPath);
        env.insert(QStringLiteral("ZB_DRIVE_PASSWORD"), kPassword);
        if (!folderToPick.isEmpty())
            env.insert(QStringLiteral("ZB_DRIVE_FOLDER"), folderToPick);
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home);
        program.setStandardInputFile(QProcess::nullDevice());
        program.start(root(QStringLiteral("usr/bin/zhangbu")), {});
        if (!program.waitForStarted(10000) || !program.waitForFinished(90000)) {
            program.kill();
            program.waitForFinished();
            qWarning().noquote() << program.readAllStandardError();
            QTest::qFail("the installed program did not end", __FILE__, __LINE__);
            return {};
        }
        const QByteArray errors = program.readAllStandardError();
        if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
            qWarning().noquote() << errors;
            QTest::qFail("the installed program failed", __FILE__, __LINE__);
        }
        return QString::fromUtf8(readAll(logPath)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The windows in the order they came; the note the main window shows on a ledger
    // without entries may come before or after it, and is the only box.
    static QStringList windows(const QStringList& lines)
    {
        QStringList shown;
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("box ")) && line != kNoEntriesYet)
                QTest::qFail(qPrintable(line), __FILE__, __LINE__);
            else if (!line.startsWith(QLatin1String("box ")))
                shown << line;
        }
        return shown;
    }

    // usr/bin with the built programs, usr/share/zhangbu with the shared files.
    void layOutRoot()
    {
        QVERIFY(QDir().mkpath(root(QStringLiteral("usr/bin"))));
        QVERIFY(QFile::copy(QStringLiteral(ZB_PROGRAM_PATH), root(QStringLiteral("usr/bin/zhangbu"))));
        QVERIFY(QFile::copy(QStringLiteral(ZB_TOOL_PATH), root(QStringLiteral("usr/bin/zhangbu-ledger"))));
        const QDir dist(QStringLiteral(ZB_DIST_DIR));
        for (const QString& name : LedgerFolder::sharedFiles()) {
            const QString target = root(QStringLiteral("usr/share/zhangbu/") + name);
            QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
            QVERIFY2(QFile::copy(dist.filePath(name), target), qPrintable(name));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        m_root = QDir(m_work.path()).filePath(QStringLiteral("root"));
        const QString deb = qEnvironmentVariable("ZB_PACKAGE_DEB");
        if (deb.isEmpty()) {
            layOutRoot();
            return;
        }
        QVERIFY2(QFileInfo(deb).isFile(), qPrintable(deb));
        QProcess unpack;
        unpack.start(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, m_root});
        QVERIFY(unpack.waitForFinished(60000));
        QCOMPARE(unpack.exitCode(), 0);
        QVERIFY(QFileInfo(root(QStringLiteral("usr/bin/zhangbu"))).isExecutable());
    }

    // The first start makes the ledger in the data folder; the second goes straight to the login.
    void firstStartThenLogin()
    {
        const QString home = newHome(QStringLiteral("first"));
        const QStringList first = windows(runProgram(home));
        QCOMPARE(first.value(0), QStringLiteral("window FormNewLedger"));
        QCOMPARE(first.value(1), QStringLiteral("window FormRecoveryCode"));
        QVERIFY2(first.value(2).startsWith(QLatin1String("recovery-code ")), qPrintable(first.join('\n')));
        QCOMPARE(first.mid(3), (QStringList{QStringLiteral("window Form3"), kMainTitle}));

        const QDir data(QDir(home).filePath(QStringLiteral(".local/share/zhangbu")));
        for (const char* name : {"kvt.dll", "kvt.key", "zhangbu.ini", "opt/xmz.dll", "opt/xms.dll",
                                 "opt/cy.dll", "opt/import-rules.ini", "help.html"})
            QVERIFY2(QFileInfo::exists(data.filePath(QLatin1String(name))), name);
        QCOMPARE(readAll(data.filePath(QStringLiteral("opt/xmz.dll"))),
                 readAll(root(QStringLiteral("usr/share/zhangbu/opt/xmz.dll"))));
        const QString code = first.value(2).mid(QStringLiteral("recovery-code ").size());
        QVERIFY(KeySlots::read(data.filePath(QStringLiteral("kvt.key"))).openWithRecoveryCode(code));

        const QStringList second = windows(runProgram(home));
        QCOMPARE(second, (QStringList{QStringLiteral("window Form3"), kMainTitle}));
    }

    // "使用已有的账簿文件夹..." opens a folder the installed tool made, and later starts open it again.
    void existingFolderIsOpened()
    {
        const QString home = newHome(QStringLiteral("existing"));
        const QString folder = QDir(m_work.path()).filePath(QStringLiteral("家里的账簿"));
        QProcess tool;
        tool.setProcessEnvironment(environment(home));
        tool.start(root(QStringLiteral("usr/bin/zhangbu-ledger")), {QStringLiteral("create"), folder});
        QVERIFY(tool.waitForStarted());
        tool.write((kPassword + QLatin1Char('\n') + kPassword + QLatin1Char('\n')).toUtf8());
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(60000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

        const QStringList first = windows(runProgram(home, folder));
        QCOMPARE(first,
                 (QStringList{QStringLiteral("window FormNewLedger"), QStringLiteral("window QFileDialog"),
                              QStringLiteral("window Form3"), kMainTitle}));
        QVERIFY(!QFileInfo::exists(QDir(home).filePath(QStringLiteral(".local/share/zhangbu/kvt.dll"))));
        const QSettings config(QDir(home).filePath(QStringLiteral(".config/zhangbu/zhangbu.conf")),
                               QSettings::IniFormat);
        QCOMPARE(config.value(QStringLiteral("ledger/folder")).toString(), folder);

        const QStringList again = windows(runProgram(home));
        QCOMPARE(again, (QStringList{QStringLiteral("window Form3"), kMainTitle}));
    }
};

QTEST_GUILESS_MAIN(TestInstalledPackage)
#include "tst_installedpackage.moc"
