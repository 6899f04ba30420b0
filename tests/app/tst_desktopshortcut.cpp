/*
 * Checks the desktop entry that DesktopShortcut::write produces, using temporary folders for the
 * desktop and for the launcher links. One test reads the file's text directly, one has a Python
 * helper parse it and compares the program, folder and icon it reports, and one counts the links
 * made for program paths that hold "%". The program files the tests make are empty and never
 * started; what matters is their path and their executable bit.
 */
#include "DesktopShortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An empty program file the desktop may start: GIO refuses an entry whose program is not executable.
bool makeProgram(const QString& path)
{
    // Opening creates the file, so the permissions have something to apply to; if it can't be
    // opened they are not tried and the result is false.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

// The tests share no state: each makes its own temporary folders, so links left by one can't
// change the count in another.
class TestDesktopShortcut : public QObject
{
    Q_OBJECT

private slots:
    void shortcutIsWrittenAndReplaced()
    {
        QTemporaryDir desktop;
        QTemporaryDir launchers;
        // The test's own executable serves as a program that surely exists. Its path is compared
        // unescaped below, so this test needs a build folder without characters that the entry has
        // to escape, or "%".
        const QString program = QCoreApplication::applicationFilePath();
        QVERIFY(DesktopShortcut::write(program, desktop.path(), launchers.path()));
        QFile file(desktop.filePath(QStringLiteral("栎川账簿.desktop")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral("Exec=\"") + program + QStringLiteral("\"\n")));
        QVERIFY(
            text.contains(QStringLiteral("Path=") + QFileInfo(program).absolutePath() + QLatin1Char('\n')));
        QVERIFY(file.permissions() & QFileDevice::ExeOwner);
        // Closed before the second write, which has to succeed over an existing shortcut. The
        // third write names a desktop folder that does not exist and has to return false.
        file.close();
        QVERIFY(DesktopShortcut::write(program, desktop.path(), launchers.path()));
        QVERIFY(
            !DesktopShortcut::write(program, desktop.filePath(QStringLiteral("missing")), launchers.path()));
        // A path without "%" needs no link.
        QVERIFY(QDir(launchers.path()).isEmpty());
    }

    // The entry as a desktop reads it: GLib's key file parser and the Exec quoting
    // rules give the program and its folder exactly, and GIO loads the entry
    // (GLib 2.74 refuses one whose program path holds "%", even written "%%").
    void desktopEntryStartsTheExactProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("program");
        QTest::newRow("blank") << "my programs"
                               << "zhang bu";
        // In an Exec line "%u" is a field code and "%%" stands for one percent sign, so a name
        // holding both shows whether the path is taken literally.
        QTest::newRow("percent") << "a%1 b"
                                 << "zhangbu%u%%";
        // The rule looks at the whole path: a plain program name inside "100%" still needs a link.
        QTest::newRow("percent in the folder only") << "100%"
                                                    << "zhangbu";
        QTest::newRow("double quote") << "say \"hi\""
                                      << "zhangbu\"";
        QTest::newRow("dollar") << "$HOME"
                                << "${x}";
        QTest::newRow("backquote") << "`id`"
                                   << "zhangbu`";
        // The program name here is two characters, a backslash and an n, which a reader must not
        // turn into a line break; the next row has real control characters.
        QTest::newRow("backslash") << "back\\slash\\"
                                   << "\\n";
        QTest::newRow("line break") << "two\nlines"
                                    << "tab\tand\rreturn";
        // Joins a leading blank, a trailing line break, Chinese text and shell signs, so that
        // escapes which work singly are also tried together.
        QTest::newRow("all at once") << " 账簿 %\"$`\\\n"
                                     << "';&|<>*?#()~";
    }
    void desktopEntryStartsTheExactProgram()
    {
        QFETCH(QString, folder);
        QFETCH(QString, program);
        const QString python =
            QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
        QVERIFY2(!python.isEmpty(), "python3 with python3-gi is needed (scripts/install-deps.sh)");
        QTemporaryDir root;
        QTemporaryDir desktop;
        QTemporaryDir launchers;
        QVERIFY(QDir(root.path()).mkpath(folder));
        const QString dir = QDir(root.path()).filePath(folder);
        const QString programPath = QDir(dir).filePath(program);
        QVERIFY(makeProgram(programPath));
        // The entry's icon is expected to be the zhangbu.png beside the program; an empty file is
        // enough, since just its path is compared.
        QVERIFY(makeProgram(QDir(dir).filePath(QStringLiteral("zhangbu.png"))));
        QVERIFY(DesktopShortcut::write(programPath, desktop.path(), launchers.path()));

        QProcess reader;
        // The helper script's path comes from the build as ZB_DESKTOP_READER. It prints a JSON
        // object whose argv, path, icon and gio values are checked below.
        reader.start(python,
                     {QStringLiteral(ZB_DESKTOP_READER), desktop.filePath(DesktopShortcut::fileName())});
        QVERIFY(reader.waitForFinished(30000));
        // A crash or a non-zero exit fails here with the helper's own stderr as the message,
        // before its output is parsed.
        QVERIFY2(reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0,
                 reader.readAllStandardError().constData());
        const QJsonObject read = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
        const QJsonArray argv = read.value(QStringLiteral("argv")).toArray();
        // The path has to arrive as a single argument: without quotes, "my programs/zhang bu"
        // would break apart at its blanks.
        QCOMPARE(argv.size(), 1);
        const QString started = argv.first().toString();
        if (programPath.contains(QLatin1Char('%'))) {
            // Started through a link without "%" that leads to the program.
            QVERIFY2(!started.contains(QLatin1Char('%')), qPrintable(started));
            QVERIFY2(started.startsWith(launchers.path() + QLatin1Char('/')), qPrintable(started));
            // Both sides are resolved, so the link and any symbolic link in the temporary folder's
            // own path compare equal to the real file.
            QCOMPARE(QFileInfo(started).canonicalFilePath(), QFileInfo(programPath).canonicalFilePath());
        } else {
            QCOMPARE(started, programPath);
        }
        // Holds for linked programs too: the working folder is the one the program really lies in,
        // not the one that holds the link.
        QCOMPARE(read.value(QStringLiteral("path")).toString(), dir);
        QCOMPARE(read.value(QStringLiteral("icon")).toString(),
                 QDir(dir).filePath(QStringLiteral("zhangbu.png")));
        QVERIFY2(read.value(QStringLiteral("gio")).toBool(), "GIO refuses the entry");
    }

    // Writing the shortcut again keeps one link for the program; another program gets its own.
    void linksAreKeptOnePerProgram()
    {
        QTemporaryDir root;
        QTemporaryDir desktop;
        QTemporaryDir launchers;
        // Both paths hold "%", so both need a link, and both files are called "zhangbu", so a link
        // named after the file alone would make the second replace the first.
        const QString first = QDir(root.path()).filePath(QStringLiteral("a%b/zhangbu"));
        const QString second = QDir(root.path()).filePath(QStringLiteral("c%d/zhangbu"));
        for (const QString& program : {first, second}) {
            QVERIFY(QDir().mkpath(QFileInfo(program).absolutePath()));
            QVERIFY(makeProgram(program));
        }
        QVERIFY(DesktopShortcut::write(first, desktop.path(), launchers.path()));
        QVERIFY(DesktopShortcut::write(first, desktop.path(), launchers.path()));
        // System is in the filter so that a link whose target is gone is counted as well.
        QCOMPARE(QDir(launchers.path()).entryList(QDir::System | QDir::Files).size(), 1);
        // The desktop and its shortcut are the same as before, yet the first program's link has to
        // remain, which makes two.
        QVERIFY(DesktopShortcut::write(second, desktop.path(), launchers.path()));
        const QStringList links = QDir(launchers.path()).entryList(QDir::System | QDir::Files);
        QCOMPARE(links.size(), 2);
        QStringList targets;
        for (const QString& link : links)
            targets << QFileInfo(QDir(launchers.path()).filePath(link)).symLinkTarget();
        // The links are listed by their own names, which says nothing about the order of their
        // targets; sorting puts "a%b" before "c%d" for the comparison. The last check then uses a
        // launcher folder called "x%y", where a link's own path would hold "%" again.
        targets.sort();
        QCOMPARE(targets, (QStringList{first, second}));
        // Where no link can be made the shortcut is not written, and the command says it failed.
        QVERIFY(!DesktopShortcut::write(first, desktop.path(),
                                        QDir(root.path()).filePath(QStringLiteral("x%y"))));
    }
};

// Supplies main and the application object that applicationFilePath relies on. The moc file is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestDesktopShortcut)
#include "tst_desktopshortcut.moc"
