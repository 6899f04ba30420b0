/*
 * Exercises backup copies of a ledger: writing, listing, checking, thinning and restoring. Apart
 * from the thinning test, which works on bare names, each test builds its own LedgerFixture, fills
 * the ledger through addEntries, writes copies into the folder that folderFor gives, then compares
 * entry counts and folder listings. Several tests add entries after the copy is made, so the count
 * alone tells the ledger and its copy apart. The times passed to write are all built from
 * kMorning, which makes the file names predictable.
 */
#include "LedgerBackupsTest.h"

#include "LedgerBackups.h"
#include "LedgerError.h"
#include "LedgerFixture.h"
#include "Schema.h"

#include <atomic>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <unistd.h>

namespace {

// Opens the file afresh, so the count comes from what is stored on disk. The statement is declared
// after the ledger and is therefore destroyed before it.
qint64 entryCount(const QString& path)
{
    auto ledger = Ledger::open(path, LedgerFixture::kKey);
    Statement count(*ledger, QStringLiteral("SELECT count(*) FROM shouzhi"));
    count.step();
    return count.columnInt(0);
}

// Each call starts again at 2026-03-01: a count of 3 gives the 1st to the 3rd with 12.5, 13.5 and
// 14.5. Repeated calls add rows with the same dates, so totals add up; a count above 31 would form
// dates that don't exist.
void addEntries(Ledger& ledger, int count)
{
    for (int i = 0; i < count; ++i)
        LedgerFixture::addEntry(ledger, QStringLiteral("2026-03-%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                                QStringLiteral("支出"), 12.5 + i);
}

// Everything in the folder, hidden files too: a leftover temporary file shows here.
QStringList namesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

const QDateTime kMorning(QDate(2026, 5, 4), QTime(8, 30, 0));

} // namespace

void LedgerBackupsTest::writtenCopyIsListedAndOpensWithTheKey()
{
    LedgerFixture fixture;
    addEntries(*fixture.open(), 3);
    const QString dir = LedgerBackups::folderFor(fixture.ledgerPath());
    QVERIFY(!LedgerBackups::hasCopyOn(dir, kMorning.date()));

    const QString path = LedgerBackups::write(fixture.ledgerPath(), LedgerFixture::kKey, dir, {}, kMorning);
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("kvt-20260504-083000.bak"));
    QCOMPARE(namesIn(dir), QStringList{QStringLiteral("kvt-20260504-083000.bak")});
    QVERIFY(LedgerBackups::hasCopyOn(dir, kMorning.date()));
    QVERIFY(!LedgerBackups::hasCopyOn(dir, kMorning.date().addDays(1)));
    // Masking leaves just the two read bits for group and others; the comparison with an empty set
    // fails if either is on.
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());

    const QList<LedgerBackups::Copy> copies = LedgerBackups::list(dir, LedgerFixture::kKey);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies[0].at, kMorning);
    QCOMPARE(copies[0].entries, 3);
    QCOMPARE(copies[0].size, QFileInfo(path).size());
    QCOMPARE(copies[0].state, LedgerBackups::State::Intact);
    // The copy is a ledger of its own, opened with the same key; a second copy in
    // the same second takes the next second's name.
    QCOMPARE(entryCount(path), 3);
    // Counts of nought thin out every older copy, never the one just written.
    const QString second =
        LedgerBackups::write(fixture.ledgerPath(), LedgerFixture::kKey, dir, {0, 0, 0}, kMorning);
    // The name 083001 shows that the first copy still held 083000 when the name was chosen; the
    // listing below shows that it was thinned out afterwards.
    QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("kvt-20260504-083001.bak"));
    QCOMPARE(namesIn(dir), QStringList{QStringLiteral("kvt-20260504-083001.bak")});
    // Opened with another key the copy counts as damaged.
    QCOMPARE(LedgerBackups::check(path, QByteArrayLiteral("wrong-key")), LedgerBackups::State::Damaged);
}

void LedgerBackupsTest::copyUnderAWriterIsOneState()
{
    LedgerFixture fixture;
    const QString dir = LedgerBackups::folderFor(fixture.ledgerPath());
    // Another connection commits entries two at a time: a copy of one state holds an even count.
    std::atomic<bool> stop{false};
    // Both atomics are shared between the threads: the writer counts committed pairs here, and the
    // test ends the writer's loop through stop.
    std::atomic<int> pairs{0};
    QString writerFault;
    // The error is caught inside the thread because an exception leaving the thread function would
    // end the whole test program. It is kept as text for the test thread to report.
    std::unique_ptr<QThread> writer(QThread::create([&] {
        try {
            auto ledger = fixture.open();
            while (!stop) {
                // Both entries go into one transaction, so no other connection may see the first
                // without the second. A copy mixing two states could show an odd count.
                ledger->exec(QStringLiteral("BEGIN IMMEDIATE"));
                addEntries(*ledger, 2);
                ledger->exec(QStringLiteral("COMMIT"));
                ++pairs;
            }
        } catch (const LedgerError& error) {
            writerFault = error.text();
        }
    }));
    writer->start();
    // Waits for at least six commits, or twelve entries, so that copying starts while the writer
    // is demonstrably at work.
    QTRY_VERIFY(pairs > 5);
    // Each copy is checked as soon as it is written: the thinning keeps only the day's newest.
    QList<qint64> counts;
    for (int i = 0; i < 6; ++i) {
        const QString copy =
            LedgerBackups::write(fixture.ledgerPath(), LedgerFixture::kKey, dir, {}, kMorning.addSecs(i));
        // Starting at -1 makes the test fail below if check reports a copy as intact without
        // filling in the count.
        qint64 entries = -1;
        QCOMPARE(LedgerBackups::check(copy, LedgerFixture::kKey, &entries), LedgerBackups::State::Intact);
        counts << entries;
    }
    stop = true;
    // The writer must have finished before writerFault is read, since that string has no lock of
    // its own.
    writer->wait();
    QVERIFY2(writerFault.isEmpty(), qPrintable(writerFault));
    for (qint64 entries : counts)
        QVERIFY2(entries > 0 && entries % 2 == 0, qPrintable(QString::number(entries)));
    QCOMPARE(namesIn(dir).size(), 1);
}

// Each row gives the names in a folder, how many days, weeks and months to keep, and the names
// that should go. A copy stays if any one of the three counts keeps it.
void LedgerBackupsTest::thinningKeepsTheNewestOfEachPeriod_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("daily");
    QTest::addColumn<int>("weekly");
    QTest::addColumn<int>("monthly");
    QTest::addColumn<QStringList>("removed");

    QStringList tenDays;
    for (int day = 1; day <= 10; ++day)
        tenDays << QStringLiteral("kvt-202603%1-200000.bak").arg(day, 2, 10, QLatin1Char('0'));
    // 2026-03-01 is a Sunday (week 9); 02..08 week 10; 09..10 week 11: days keep
    // 04..10, weeks add the 1st (week 9's newest).
    QTest::newRow("ten days, daily only")
        << tenDays << 7 << 0 << 0 << QStringList{tenDays[0], tenDays[1], tenDays[2]};
    QTest::newRow("ten days, weeks keep each week's newest")
        << tenDays << 7 << 4 << 0 << QStringList{tenDays[1], tenDays[2]};
    // With days and weeks at 0, the single month keeps just its newest copy, the 10th, and the
    // nine before it go.
    QTest::newRow("ten days, one month keeps the newest") << tenDays << 0 << 0 << 1 << tenDays.mid(0, 9);
    QTest::newRow("two copies a day: the day's last stays")
        << QStringList{QStringLiteral("kvt-20260310-080000.bak"), QStringLiteral("kvt-20260310-210000.bak"),
                       QStringLiteral("kvt-20260309-080000.bak")}
        << 7 << 4 << 12 << QStringList{QStringLiteral("kvt-20260310-080000.bak")};
    // The one day keeps 2026-01-20. The two months are January 2026, whose newest is that same
    // copy, and December 2025, which keeps the 15th. January 2025 would be a third month, so its
    // copy goes, as does the older one of January 2026.
    QTest::newRow("months over a year boundary")
        << QStringList{QStringLiteral("kvt-20250110-080000.bak"), QStringLiteral("kvt-20251215-080000.bak"),
                       QStringLiteral("kvt-20260105-080000.bak"), QStringLiteral("kvt-20260120-080000.bak")}
        << 1 << 0 << 2
        << QStringList{QStringLiteral("kvt-20260105-080000.bak"), QStringLiteral("kvt-20250110-080000.bak")};
    // Only a name with the full date and time pattern counts as a copy; kvt-2026-x.bak has the
    // prefix and suffix but stays. With all counts at 0 even the last copy is named for removal,
    // so sparing a fresh copy is up to write, not toRemove.
    QTest::newRow("other names are never removed")
        << QStringList{QStringLiteral("kvt.dll"), QStringLiteral("notes.txt"),
                       QStringLiteral("kvt-2026-x.bak"), QStringLiteral("kvt-20260310-080000.bak")}
        << 0 << 0 << 0 << QStringList{QStringLiteral("kvt-20260310-080000.bak")};
    QTest::newRow("nothing to thin") << QStringList{} << 7 << 4 << 12 << QStringList{};
}

void LedgerBackupsTest::thinningKeepsTheNewestOfEachPeriod()
{
    QFETCH(QStringList, names);
    QFETCH(int, daily);
    QFETCH(int, weekly);
    QFETCH(int, monthly);
    QFETCH(QStringList, removed);

    QStringList got = LedgerBackups::toRemove(names, {daily, weekly, monthly});
    // Both lists are sorted because the order in which toRemove names the files is not part of
    // what is tested.
    got.sort();
    removed.sort();
    QCOMPARE(got, removed);
}

void LedgerBackupsTest::badBackupFolderIsToldAndLeavesNothing_data()
{
    // The shape column picks how the test spoils the folder; told is a fragment that the error
    // text must contain.
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("told");
    QTest::newRow("a file in place of the folder") << QStringLiteral("file") << QStringLiteral("不是文件夹");
    QTest::newRow("the folder under a file")
        << QStringLiteral("under file") << QStringLiteral("不能建立文件夹");
    QTest::newRow("a read-only folder") << QStringLiteral("read-only") << QStringLiteral("无法写入备份");
}

void LedgerBackupsTest::badBackupFolderIsToldAndLeavesNothing()
{
    QFETCH(QString, shape);
    QFETCH(QString, told);

    LedgerFixture fixture;
    addEntries(*fixture.open(), 2);
    QString dir = LedgerBackups::folderFor(fixture.ledgerPath());
    if (shape == QLatin1String("read-only")) {
        // Permission bits don't hold root back, so the write would succeed and the row would prove
        // nothing.
        if (::geteuid() == 0)
            QSKIP("root writes into a read-only folder");
        // An older copy in the folder stays as it is.
        LedgerBackups::write(fixture.ledgerPath(), LedgerFixture::kKey, dir, {}, kMorning.addDays(-1));
        // Read and execute still let the folder be listed, while creating or deleting a file in it
        // needs the write bit.
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else {
        // A plain file takes the path where the backup folder belongs. For the "under file" shape
        // the target then moves one level below that file, where no folder can be created.
        QFile file(dir);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
        if (shape == QLatin1String("under file"))
            dir += QStringLiteral("/inner");
    }
    // Both listings are taken after the folder has been spoiled, so a difference later can only
    // come from the failed write.
    const QStringList before = namesIn(fixture.dir());
    const QStringList inBackup = namesIn(dir);
    const QString fault = LedgerFixture::faultOf(
        [&] { LedgerBackups::write(fixture.ledgerPath(), LedgerFixture::kKey, dir, {}, kMorning); });
    // Write access comes back before the checks, because a failing check returns from the test at
    // once and would leave the folder locked.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(fault.contains(told), qPrintable(fault));
    QCOMPARE(namesIn(fixture.dir()), before);
    QCOMPARE(namesIn(dir), inBackup);
    QCOMPARE(entryCount(fixture.ledgerPath()), 2);
}

void LedgerBackupsTest::damagedCopyIsListedAndRefused_data()
{
    QTest::addColumn<qint64>("flipAt"); // -1: cut the file off inside its second page
    QTest::newRow("a byte changed in the first page") << qint64(100);
    // Byte 6096 lies in the second page, which spans 4096 to 8191, so damage beyond the file's
    // start has to be noticed too.
    QTest::newRow("a byte changed in a later page") << qint64(4096 + 2000);
    QTest::newRow("cut off inside a page") << qint64(-1);
}

void LedgerBackupsTest::damagedCopyIsListedAndRefused()
{
    QFETCH(qint64, flipAt);

    LedgerFixture fixture;
    addEntries(*fixture.open(), 4);
    const QString dir = LedgerBackups::folderFor(fixture.ledgerPath());
    const QString path = LedgerBackups::write(fixture.ledgerPath(), LedgerFixture::kKey, dir, {}, kMorning);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // More than two full pages are needed so that offset 6096 exists and the cut at 5096 bytes,
    // one page and 1000 bytes, really shortens the file.
    QVERIFY(file.size() > 2 * 4096);
    if (flipAt < 0) {
        QVERIFY(file.resize(4096 + 1000));
    } else {
        QVERIFY(file.seek(flipAt));
        char byte = 0;
        QVERIFY(file.getChar(&byte));
        // Reading the byte moved the position on by one, so it is set back to overwrite the same
        // byte. XOR with a nonzero value changes whatever byte was there.
        QVERIFY(file.seek(flipAt));
        QVERIFY(file.putChar(char(byte ^ 0x5a)));
    }
    // Closing flushes the buffered change to disk before list reads the file.
    file.close();

    const QList<LedgerBackups::Copy> copies = LedgerBackups::list(dir, LedgerFixture::kKey);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies[0].state, LedgerBackups::State::Damaged);
    // The ledger now holds 5 entries against 4 in the copy, so a restore that went ahead in spite
    // of the damage would show in the final count.
    addEntries(*fixture.open(), 1);
    const QString fault = LedgerFixture::faultOf(
        [&] { LedgerBackups::restore(fixture.ledgerPath(), LedgerFixture::kKey, path, dir); });
    QVERIFY2(fault.contains(QStringLiteral("已损坏")), qPrintable(fault));
    QCOMPARE(entryCount(fixture.ledgerPath()), 5);
    // A refused restore must not leave a copy of the current ledger behind either.
    QCOMPARE(namesIn(dir).size(), 1);
}

void LedgerBackupsTest::newerCopyIsListedAndRefused()
{
    LedgerFixture fixture;
    addEntries(*fixture.open(), 2);
    const QString dir = LedgerBackups::folderFor(fixture.ledgerPath());
    const QString path = LedgerBackups::write(fixture.ledgerPath(), LedgerFixture::kKey, dir, {}, kMorning);
    // Raises the version stored in the copy to one above what this program knows, leaving its
    // entries untouched. The copy is therefore sound, and is told apart from a damaged one by its
    // state and its readable count of 2.
    Ledger::open(path, LedgerFixture::kKey)
        ->exec(QStringLiteral("PRAGMA user_version = %1").arg(Schema::kVersion + 1));

    const QList<LedgerBackups::Copy> copies = LedgerBackups::list(dir, LedgerFixture::kKey);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies[0].state, LedgerBackups::State::Newer);
    QCOMPARE(copies[0].entries, 2);
    addEntries(*fixture.open(), 1);
    const QString fault = LedgerFixture::faultOf(
        [&] { LedgerBackups::restore(fixture.ledgerPath(), LedgerFixture::kKey, path, dir); });
    QVERIFY2(fault.contains(QStringLiteral("较新版本")), qPrintable(fault));
    QCOMPARE(entryCount(fixture.ledgerPath()), 3);
}

void LedgerBackupsTest::restorePutsTheCopyBackAndKeepsTheOldLedger()
{
    LedgerFixture fixture;
    addEntries(*fixture.open(), 2);
    const QString dir = LedgerBackups::folderFor(fixture.ledgerPath());
    const QString early =
        LedgerBackups::write(fixture.ledgerPath(), LedgerFixture::kKey, dir, {}, kMorning.addDays(-3));
    // The ledger goes from 2 entries to 7 after the copy. Once restored, the ledger must hold 2
    // and the copy made of the replaced one 7.
    addEntries(*fixture.open(), 5);
    const QStringList ledgerFolder = namesIn(fixture.dir());

    const QString old = LedgerBackups::restore(fixture.ledgerPath(), LedgerFixture::kKey, early, dir);
    QCOMPARE(entryCount(fixture.ledgerPath()), 2);
    QCOMPARE(entryCount(old), 7);
    // The same names as before mean that restore left no temporary file beside the ledger.
    QCOMPARE(namesIn(fixture.dir()), ledgerFolder);
    const QList<LedgerBackups::Copy> copies = LedgerBackups::list(dir, LedgerFixture::kKey);
    // Restoring adds the old ledger to the backup folder and must not thin out the copy it
    // restored from.
    QCOMPARE(copies.size(), 2);
    QCOMPARE(copies[0].path, old);
    QCOMPARE(copies[1].path, early);
    // The restored ledger is the program's: it opens, checks and takes writes.
    auto ledger = Ledger::open(fixture.ledgerPath(), LedgerFixture::kKey);
    addEntries(*ledger, 1);
    QCOMPARE(LedgerBackups::check(fixture.ledgerPath(), LedgerFixture::kKey), LedgerBackups::State::Intact);
}
