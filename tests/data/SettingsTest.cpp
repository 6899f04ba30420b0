/*
 * Writes and loads the settings file in a temporary directory made for each test run. It checks
 * the file's mode, the fallbacks for absent or unusable values, the refusal when there is no key,
 * and which web addresses may be opened. Settings::write and Settings::load meet only through the
 * file at Settings::pathIn, so several tests write that file by hand to control its exact lines.
 */
#include "SettingsTest.h"

#include "LedgerError.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <sys/stat.h>

namespace {

// Gives the permission bits, including set-user-ID, set-group-ID and sticky, with the file type
// masked off. The -1 for a failed stat equals no real mode, so a missing file fails the comparison
// with 0600.
int modeOf(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace

void SettingsTest::writeIsOwnerOnlyAndReadsBack_data()
{
    QTest::addColumn<bool>("existedReadable");
    QTest::newRow("new file") << false;
    QTest::newRow("over a file readable by all") << true;
}

void SettingsTest::writeIsOwnerOnlyAndReadsBack()
{
    QFETCH(bool, existedReadable);

    QTemporaryDir dir;
    const QString path = Settings::pathIn(dir.path());
    // The old file has mode 0644, so the write has to tighten the permissions of an existing file
    // and not only set them on a new one.
    if (existedReadable) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("[database]\nkey=old\n");
        old.close();
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                QFile::ReadOther));
    }
    // The characters =, ; and # can separate or start a comment in INI text, so a key written
    // without care would come back cut short or changed.
    const QByteArray key = QByteArrayLiteral("aZ3$x=;#");
    const QString web = QStringLiteral("https://example.com/栎川?a=1&b=2");
    Settings::write(dir.path(), key, web);

    QCOMPARE(modeOf(path), 0600);
    const Settings settings = Settings::load(dir.path());
    QCOMPARE(settings.databaseKey(), key);
    QCOMPARE(settings.webAddress(), web);
    // Hidden files are listed too, so a temporary file left over from the write would be found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{Settings::fileName()});
}

void SettingsTest::loadFailureNamesTheFile_data()
{
    QTest::addColumn<QByteArray>("contents"); // null: no file at all
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("no key") << QByteArray("[web]\naddress=https://example.com\n");
    QTest::newRow("empty key") << QByteArray("[database]\nkey=\n");
}

void SettingsTest::loadFailureNamesTheFile()
{
    QFETCH(QByteArray, contents);

    QTemporaryDir dir;
    const QString path = Settings::pathIn(dir.path());
    // isNull tells "no file" from an empty file, which isEmpty would not.
    if (!contents.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    try {
        // A file without a key loads (the key may lie sealed in kvt.key); without that file too, it is
        // refused.
        Settings::load(dir.path())
            .noKeyWithout(dir.path(), QDir(dir.path()).filePath(QStringLiteral("kvt.key")));
        // Reached only if neither call throws. QFAIL does not raise a LedgerError, so the handler
        // below cannot swallow it.
        QFAIL("settings loaded");
    } catch (const LedgerError& error) {
        QVERIFY2(error.text().contains(QDir::toNativeSeparators(path)), qPrintable(error.text()));
    }
    // A failed load must neither create the missing file nor remove the one it could not use.
    QCOMPARE(QFile::exists(path), !contents.isNull());
}

void SettingsTest::emptyWebAddressFallsBackToTheHelpPage()
{
    QTemporaryDir dir;
    Settings::write(dir.path(), QByteArrayLiteral("k7Qp2xZa"), QString());
    const Settings settings = Settings::load(dir.path());
    const QUrl url = settings.openableWebAddress();
    QVERIFY(url.isLocalFile());
    QCOMPARE(QFileInfo(url.toLocalFile()).absoluteFilePath(),
             QFileInfo(Settings::helpPagePath(dir.path())).absoluteFilePath());
}

void SettingsTest::openableWebAddressTakesOnlyWebAndFileAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("openable");

    QTest::newRow("http") << QStringLiteral("http://example.com/shop") << true;
    QTest::newRow("https") << QStringLiteral("https://example.com/shop?id=3") << true;
    // QUrl turns the scheme into lower case while parsing, so the address is accepted and still
    // equals QUrl(address) below.
    QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://example.com/") << true;
    QTest::newRow("file") << QStringLiteral("file:///opt/zhangbu/help.html") << true;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("ftp") << QStringLiteral("ftp://x") << false;
    QTest::newRow("http without host") << QStringLiteral("http:///nohost") << false;
    QTest::newRow("relative path") << QStringLiteral("relative/path") << false;
    QTest::newRow("absolute path without scheme") << QStringLiteral("/opt/zhangbu/help.html") << false;
    QTest::newRow("mail") << QStringLiteral("mailto:a@example.com") << false;
    // A lone blank does not count as an empty address: it gives no address at all, where an empty
    // one leads to the help page.
    QTest::newRow("blank") << QStringLiteral(" ") << false;
}

void SettingsTest::openableWebAddressTakesOnlyWebAndFileAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, openable);

    QTemporaryDir dir;
    Settings::write(dir.path(), QByteArrayLiteral("k7Qp2xZa"), address);
    const QUrl url = Settings::load(dir.path()).openableWebAddress();
    // A refused address comes back as an empty QUrl, not as an exception.
    QCOMPARE(!url.isEmpty(), openable);
    if (openable)
        QCOMPARE(url, QUrl(address));
    // Default settings, loaded from no directory, have no help page to fall back to either.
    QVERIFY(Settings().openableWebAddress().isEmpty());
}

void SettingsTest::backupCountsReadOrFallBack_data()
{
    QTest::addColumn<QByteArray>("section"); // the [backup] lines
    QTest::addColumn<int>("daily");
    QTest::addColumn<int>("weekly");
    QTest::addColumn<int>("monthly");
    QTest::newRow("none given") << QByteArray() << 7 << 4 << 12;
    // Zero is a value of its own and must not be taken for "not given", which would turn weekly
    // into 4.
    QTest::newRow("all given") << QByteArray("daily=3\nweekly=0\nmonthly=24\n") << 3 << 0 << 24;
    QTest::newRow("one given") << QByteArray("weekly=9\n") << 7 << 9 << 12;
    // Each count falls back by itself; 1.5 is a number but not a whole one, so monthly is 12
    // again.
    QTest::newRow("not numbers, negative")
        << QByteArray("daily=abc\nweekly=-2\nmonthly=1.5\n") << 7 << 4 << 12;
}

void SettingsTest::backupCountsReadOrFallBack()
{
    QFETCH(QByteArray, section);
    QFETCH(int, daily);
    QFETCH(int, weekly);
    QFETCH(int, monthly);

    QTemporaryDir dir;
    QFile file(Settings::pathIn(dir.path()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[web]\naddress=https://example.com\n");
    if (!section.isEmpty())
        file.write("[backup]\n" + section);
    // Closing flushes the buffered text; without it load could read an incomplete file.
    file.close();
    const Settings settings = Settings::load(dir.path());
    QCOMPARE(settings.backupDaily(), daily);
    QCOMPARE(settings.backupWeekly(), weekly);
    QCOMPARE(settings.backupMonthly(), monthly);
    QCOMPARE(settings.webAddress(), QStringLiteral("https://example.com"));
}

void SettingsTest::binKeepDaysReadOrFallBack_data()
{
    QTest::addColumn<QByteArray>("lines"); // the end of the file
    QTest::addColumn<int>("days");
    QTest::newRow("none given") << QByteArray() << 90;
    QTest::newRow("given") << QByteArray("[bin]\nkeepDays=30\n") << 30;
    // Zero is kept as given, while a negative number falls back to 90.
    QTest::newRow("zero") << QByteArray("[bin]\nkeepDays=0\n") << 0;
    QTest::newRow("negative") << QByteArray("[bin]\nkeepDays=-5\n") << 90;
    QTest::newRow("not a number") << QByteArray("[bin]\nkeepDays=一个月\n") << 90;
}

void SettingsTest::binKeepDaysReadOrFallBack()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, days);
    QTemporaryDir dir;
    QFile file(Settings::pathIn(dir.path()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The section comes last, after [web], so a case without lines leaves a file with no [bin] at
    // all.
    file.write("[web]\naddress=https://example.com\n" + lines);
    file.close();
    QCOMPARE(Settings::load(dir.path()).binKeepDays(), days);
}
