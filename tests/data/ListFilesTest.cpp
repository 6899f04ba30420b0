/*
 * Tests how list files in GBK are read into entries, how edited text is written back, when a
 * cached list is read again, and how a list file is named and located. Most tests take their rows
 * from a slot of the same name ending in _data. Those that touch the disk work in a temporary
 * folder of their own, so no row depends on the files of another. Contents are mostly put down and
 * compared as raw bytes, which keeps ListFiles from vouching for itself. Where a failure is
 * expected it must come as a LedgerError, and several tests then look at the disk again to see
 * that nothing was changed or created.
 */
#include "ListFilesTest.h"

#include "FileBytes.h"
#include "LedgerError.h"
#include "ListCache.h"
#include "ListFiles.h"

#include <functional>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

// Opened for reading and writing because write-only mode would empty the file before its time is
// set. Nothing is written through the handle, so closing it does not move the time again. Callers
// wrap the result in QVERIFY: a time that was silently not set would make the cache rows test
// something else.
bool setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// A C string ends at its first NUL, so the two sides come apart and are joined round the
// character: withNul("a", "b") has three characters, withNul("", "") has one.
QString withNul(const char* before, const char* after)
{
    return QString::fromUtf8(before) + QChar(u'\0') + QString::fromUtf8(after);
}

// 餐饮, 交通, 工资 in GBK.
const QByteArray kCanyin = QByteArrayLiteral("\xb2\xcd\xd2\xfb");
// Spelled as bytes, two for each character, so that expected file contents do not come from the
// encoder under test.
const QByteArray kJiaotong = QByteArrayLiteral("\xbd\xbb\xcd\xa8");
const QByteArray kGongzi = QByteArrayLiteral("\xb9\xa4\xd7\xca");

} // namespace

// A line end closes a line and does not open a new one: after the last line end there is no
// further entry. CR LF together counts once, a CR or LF by itself counts once too.
void ListFilesTest::readFollowsTheLineRules_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");

    const QStringList ab{"a", "b"};
    QTest::newRow("CR LF") << QByteArray("a\r\nb") << ab;
    QTest::newRow("LF") << QByteArray("a\nb") << ab;
    QTest::newRow("CR") << QByteArray("a\rb") << ab;
    QTest::newRow("mixed") << QByteArray("a\nb\rc\r\nd") << QStringList{"a", "b", "c", "d"};
    // The pair is one break in the order CR LF alone. Here the LF ends "a" and the CR ends an
    // empty line, which gives three entries.
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    QTest::newRow("one line end at the end") << QByteArray("a\r\n") << QStringList{"a"};
    // The first line end closes "a", the second closes an empty line, and nothing follows, so
    // there are two entries and not three.
    QTest::newRow("two line ends at the end") << QByteArray("a\r\n\r\n") << QStringList{"a", ""};
    QTest::newRow("two LF at the end") << QByteArray("a\n\n") << QStringList{"a", ""};
    QTest::newRow("no line end") << QByteArray("a") << QStringList{"a"};
    // No bytes means no entry, while a lone line end, in the next row, is one empty entry.
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("one line end only") << QByteArray("\r\n") << QStringList{""};
    QTest::newRow("empty line between") << QByteArray("a\r\n\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("blanks kept") << QByteArray(" a \r\n\tb") << QStringList{" a ", "\tb"};
    QTest::newRow("duplicates kept") << QByteArray("a\r\na\r\na") << QStringList{"a", "a", "a"};
    // Read from the left this is CR LF, LF, CR, CR LF: four breaks and so four empty entries.
    // Taking the CR CR LF near the end as one break would give three.
    QTest::newRow("only line breaks") << QByteArray("\r\n\n\r\r\n") << QStringList{"", "", "", ""};
    // The length 8 has to be given: without it the constructor stops at the first NUL and the row
    // would test just "a".
    QTest::newRow("NUL bytes kept") << QByteArray("a\0b\r\n\0\r\n", 8)
                                    << QStringList{withNul("a", "b"), withNul("", "")};
    // A lead byte without a fitting second byte becomes U+FFFD by itself, and the byte after it is
    // read anew. So the CR after 0x81 still ends its line, and the 0x7f after 0xb0 stays as a
    // character; 0xb0 0xd6 is a full pair.
    QTest::newRow("no GBK character")
        << QByteArray("\x81\r\n\xb0\x7f\r\n\xb0\xd6") << QStringList{"\uFFFD", "\uFFFD\x7f", "爸"};
    QTest::newRow("character cut short at the end") << QByteArray("a\r\n\xb0") << QStringList{"a", "\uFFFD"};
}

void ListFilesTest::readFollowsTheLineRules()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("xmz.dll"));
    QVERIFY(writeBytes(path, bytes));
    QCOMPARE(ListFiles::readEntries(path), entries);

    // The normalized text has CR LF line ends only, and the same entries.
    const QString text = ListFiles::readNormalized(path);
    QCOMPARE(ListFiles::entries(text), entries);
    // Each CR LF holds one CR and one LF. A lone CR would make the first count larger than the
    // number of pairs, a lone LF the second.
    QCOMPARE(text.count(QLatin1Char('\r')), text.count(QLatin1String("\r\n")));
    QCOMPARE(text.count(QLatin1Char('\n')), text.count(QLatin1String("\r\n")));
}

void ListFilesTest::readDecodesGbk()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("xmz.dll"));
    // The second line mixes ASCII dashes with two-byte characters, and its lone LF has to come out
    // of readNormalized as CR LF. The last line has no line end and gets none.
    QVERIFY(writeBytes(path, kCanyin + "\r\n" + kJiaotong + "--\xb9\xab\xbd\xbb\n" + kGongzi));
    QCOMPARE(ListFiles::readEntries(path),
             (QStringList{QStringLiteral("餐饮"), QStringLiteral("交通--公交"), QStringLiteral("工资")}));
    QCOMPARE(ListFiles::readNormalized(path), QStringLiteral("餐饮\r\n交通--公交\r\n工资"));
}

// Covers a file missing from a folder that exists and a file whose folder is missing as well. Both
// must end in an error, since an empty list would look like an empty file.
void ListFilesTest::readOfAMissingFileNamesIt()
{
    QTemporaryDir dir;
    for (const QString& path :
         {dir.filePath(QStringLiteral("cy.dll")), dir.filePath(QStringLiteral("opt/cy.dll"))}) {
        try {
            ListFiles::readEntries(path);
            QFAIL("a missing file was read");
        } catch (const LedgerError& error) {
            // The path is looked for with the separators of the platform, so the message has to be
            // built with the same conversion.
            QVERIFY2(error.text().contains(QDir::toNativeSeparators(path)), qPrintable(error.text()));
        }
    }
}

// Breaks of all three kinds are written as CR LF and everything else is kept: blanks, empty lines,
// and a last line without a line end.
void ListFilesTest::saveWritesGbkWithCrLf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("CR LF as it stands") << QStringLiteral("餐饮\r\n交通") << kCanyin + "\r\n" + kJiaotong;
    QTest::newRow("LF only") << QStringLiteral("餐饮\n交通\n") << kCanyin + "\r\n" + kJiaotong + "\r\n";
    QTest::newRow("CR only") << QStringLiteral("a\rb") << QByteArray("a\r\nb");
    QTest::newRow("no line end added") << QStringLiteral("工资") << kGongzi;
    QTest::newRow("empty lines kept") << QStringLiteral("a\r\n\r\n") << QByteArray("a\r\n\r\n");
    // U+3000 is a character of GBK, the bytes A1 A1, and must not be trimmed. The expected literal
    // is split before the b because b is a hex digit and would be taken into the escape before it.
    QTest::newRow("blanks kept") << QStringLiteral(" a \r\n\u3000b")
                                 << QByteArray(" a \r\n\xa1\xa1"
                                               "b");
    // Saving nothing is allowed and leaves a file of zero bytes, with the old contents gone.
    QTest::newRow("empty text") << QString() << QByteArray();
}

void ListFilesTest::saveWritesGbkWithCrLf()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("xms.dll"));
    // The old contents, 26 bytes, are longer than what any row writes, so a save that overwrote
    // the start without cutting the file would leave a tail and fail the comparison.
    QVERIFY(writeBytes(path, QByteArray("old\r\nlonger old contents\r\n")));
    ListFiles::save(path, text);
    QCOMPARE(fileBytes(path), bytes);
    // Hidden files are listed too, so a temporary file or backup left beside the saved one would
    // be found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("xms.dll")});
}

// Saving and reading must agree on what an entry is. The repeated name, the empty line and the
// blanks round a name all have to survive, as nothing on the way may trim, sort or merge lines.
void ListFilesTest::savedTextReadsBackAsTheSameEntries()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cy.dll"));
    const QString text = QStringLiteral("爸爸\n妈妈\n\n 孩子 \n爸爸");
    ListFiles::save(path, text);
    QCOMPARE(ListFiles::readEntries(path),
             (QStringList{QStringLiteral("爸爸"), QStringLiteral("妈妈"), QString(), QStringLiteral(" 孩子 "),
                          QStringLiteral("爸爸")}));
    QCOMPARE(ListFiles::readNormalized(path), QStringLiteral("爸爸\r\n妈妈\r\n\r\n 孩子 \r\n爸爸"));
}

// Text that cannot be kept exactly is refused as a whole; putting a question mark in its place
// would change an entry unnoticed.
void ListFilesTest::saveRefusesTextItCannotKeep_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fault");

    const QString notGbk = QStringLiteral("文本中有 GBK 编码无法保存的字符");
    QTest::newRow("yen sign") << QStringLiteral("餐饮\r\n100\u00a5") << notGbk;
    QTest::newRow("emoji") << QStringLiteral("餐饮\r\n\U0001F600") << notGbk;
    // Half of a surrogate pair is no character, so no encoding can hold it, though a QString can.
    QTest::newRow("lone surrogate") << (QStringLiteral("餐饮") + QChar(0xd800)) << notGbk;
    // Reading keeps NUL bytes, but saving refuses them, and with a message of its own that differs
    // from the one for characters outside GBK.
    QTest::newRow("NUL") << withNul("餐饮\r\n交", "通") << QStringLiteral("文本中有无法保存的空字符（NUL）");
    QTest::newRow("NUL alone") << withNul("", "") << QStringLiteral("文本中有无法保存的空字符（NUL）");
}

void ListFilesTest::saveRefusesTextItCannotKeep()
{
    QFETCH(QString, text);
    QFETCH(QString, fault);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("xmz.dll"));
    const QByteArray old = kCanyin + "\r\n" + kJiaotong;
    QVERIFY(writeBytes(path, old));
    try {
        ListFiles::save(path, text);
        QFAIL("the text was saved");
    } catch (const LedgerError& error) {
        // Compared as a whole: these messages speak of the text and do not name the path, unlike
        // the errors for files that cannot be read or written.
        QCOMPARE(error.text(), fault);
    }
    // The refusal has to come before the file is opened for writing, or the old list would be lost
    // with the new one.
    QCOMPARE(fileBytes(path), old);

    // A missing file is not created either.
    const QString fresh = dir.filePath(QStringLiteral("cy.dll"));
    QVERIFY_THROWS_EXCEPTION(LedgerError, ListFiles::save(fresh, text));
    QVERIFY(!QFile::exists(fresh));
}

// The folder stays writable, and on Unix that is enough to rename a new file over a read-only one.
// The save therefore has to heed the mode of the file itself. There is no skip for root, so the
// refusal is expected there as well.
void ListFilesTest::saveToAReadOnlyFileFailsAndLeavesIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("xmz.dll"));
    const QByteArray old = kCanyin + "\r\n" + kJiaotong;
    QVERIFY(writeBytes(path, old));
    const QFile::Permissions readOnly =
        QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(path, readOnly));

    try {
        ListFiles::save(path, QStringLiteral("工资"));
        QFAIL("a read-only file was replaced");
    } catch (const LedgerError& error) {
        QVERIFY2(error.text().contains(QDir::toNativeSeparators(path)), qPrintable(error.text()));
    }
    QCOMPARE(fileBytes(path), old);
    // The User bits say what this process may do (root may write anything): compare the mode only.
    const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    QCOMPARE(QFile::permissions(path) & ~userBits, readOnly & ~userBits);
}

// Saving does not make the missing folder: a wrong program folder should show as an error and not
// grow a new tree of files.
void ListFilesTest::saveIntoAMissingFolderFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("opt/xmz.dll"));
    QVERIFY_THROWS_EXCEPTION(LedgerError, ListFiles::save(path, QStringLiteral("餐饮")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("opt"))));
}

void ListFilesTest::readOfAFolderOrAnUnreadableFileFails_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a folder in place of the file") << true << QStringLiteral("这是一个文件夹，不是文件");
    QTest::newRow("no read permission") << false << QString();
}

void ListFilesTest::readOfAFolderOrAnUnreadableFileFails()
{
    QFETCH(bool, folder);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cy.dll"));
    if (folder) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("cy.dll")));
    } else {
        // The kernel checks the effective user, and for root the mode bits do not stop a read, so
        // this row could not fail as it should.
        if (geteuid() == 0)
            QSKIP("root reads any file");
        QVERIFY(writeBytes(path, kCanyin));
        // The file exists and can be written but not read, which tells a failed open from a
        // missing file.
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    }
    // Each lambda has a type of its own, so they are wrapped in std::function to stand in one
    // list. The shared cache is used on a path in a new temporary folder, so it has no earlier
    // list to hand out in place of the error.
    for (const auto& read : {std::function<void()>([&] { ListFiles::readEntries(path); }),
                             std::function<void()>([&] { ListFiles::readNormalized(path); }),
                             std::function<void()>([&] { ListCache::shared().read(path); })}) {
        try {
            read();
            QFAIL("the file was read");
        } catch (const LedgerError& error) {
            QVERIFY2(error.text().contains(QDir::toNativeSeparators(path)), qPrintable(error.text()));
            QVERIFY2(error.text().contains(reason), qPrintable(error.text()));
        }
    }
    QCOMPARE(QFileInfo(path).isDir(), folder);
}

// Each row writes a file, reads it through the cache, writes it again and sets its time, then
// tells which entries the second read gives and whether their version moves.
void ListFilesTest::cacheReadsAgainOnlyAChangedFile_data()
{
    QTest::addColumn<bool>("firstWrittenLongAgo");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("timeAfter"); // "kept", "later" or "as written"
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("newVersion");

    const QByteArray before("a\r\nb\r\n");
    const QByteArray other("x\r\ny\r\n");
    const QStringList ab{"a", "b"}, xy{"x", "y"};
    // Size and time alike: the file is taken as unchanged and not read.
    QTest::newRow("other bytes, size and time kept") << true << other << "kept" << ab << false;
    QTest::newRow("other bytes, later time") << true << other << "later" << xy << true;
    // The size goes from 6 to 7 bytes while the time is put back, so a change of size has to be
    // enough for a new reading.
    QTest::newRow("other size, time kept")
        << true << QByteArray("a\r\nb\r\nc") << "kept" << QStringList{"a", "b", "c"} << true;
    QTest::newRow("emptied") << true << QByteArray() << "as written" << QStringList{} << true;
    // The time moves but the lines do not. The version follows the contents here, so whoever
    // compares versions has no reason to rebuild anything.
    QTest::newRow("same bytes written again") << true << before << "as written" << ab << false;
    // Read within the file time's grain after a write: a second write may
    // leave size and time as they were.
    QTest::newRow("first read just after a write") << false << other << "kept" << xy << true;
}

void ListFilesTest::cacheReadsAgainOnlyAChangedFile()
{
    QFETCH(bool, firstWrittenLongAgo);
    QFETCH(QByteArray, after);
    QFETCH(QString, timeAfter);
    QFETCH(QStringList, entries);
    QFETCH(bool, newVersion);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("xmz.dll"));
    QVERIFY(writeBytes(path, QByteArray("a\r\nb\r\n")));
    // An hour is far beyond the grain of file times, so the cache may rely on size and time from
    // its first read on. Without this step the first read falls right after the write, which is
    // the case of the last row.
    if (firstWrittenLongAgo)
        QVERIFY(setModified(path, QDateTime::currentDateTimeUtc().addSecs(-3600)));
    // Read back from the file and not taken from the clock, so that the "kept" rows restore the
    // time the file had at the first read.
    const QDateTime firstTime = QFileInfo(path).lastModified();
    ListCache cache;
    const ListCache::Lines first = cache.read(path);
    QCOMPARE(first.entries, (QStringList{"a", "b"}));
    QVERIFY(first.version != 0);

    QVERIFY(writeBytes(path, after));
    // "as written" matches neither branch and keeps the time of the write. "later" means a minute
    // ago: past the first time, which lies an hour back, yet not so fresh that a just-written file
    // would be read again for that reason.
    if (timeAfter == QStringLiteral("kept"))
        QVERIFY(setModified(path, firstTime));
    else if (timeAfter == QStringLiteral("later"))
        QVERIFY(setModified(path, QDateTime::currentDateTimeUtc().addSecs(-60)));
    const ListCache::Lines second = cache.read(path);
    QCOMPARE(second.entries, entries);
    QCOMPARE(second.version != first.version, newVersion);
    // A third read with the file untouched must give the same list, whether it comes from memory
    // or from the disk.
    QCOMPARE(cache.read(path).entries, entries);
    // The file itself is only read.
    QCOMPARE(fileBytes(path), after);
}

// A failed read drops the remembered list. If it stayed, the old entries could come back after the
// file was gone, and a holder of the old version would take them as never interrupted.
void ListFilesTest::cacheForgetsAFileItCannotRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cy.dll"));
    QVERIFY(writeBytes(path, kCanyin));
    ListCache cache;
    const ListCache::Lines kept = cache.read(path);
    QCOMPARE(kept.entries, QStringList{QStringLiteral("餐饮")});

    QVERIFY(QFile::remove(path));
    QVERIFY_THROWS_EXCEPTION(LedgerError, cache.read(path));
    // The second failure is of another kind, a folder under the name of the file, and happens when
    // nothing is remembered any more. The folder has to go before the file can be written again.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("cy.dll")));
    QVERIFY_THROWS_EXCEPTION(LedgerError, cache.read(path));
    QVERIFY(QDir(dir.path()).rmdir(QStringLiteral("cy.dll")));

    // The same bytes again are a new reading, not the list it had before.
    QVERIFY(writeBytes(path, kCanyin));
    const ListCache::Lines again = cache.read(path);
    QCOMPARE(again.entries, kept.entries);
    QVERIFY(again.version != kept.version);
}

// ASCII blanks and tabs round the direction are ignored, then the word has to match exactly; a
// longer word such as 收入 gets no file although it starts with 收.
void ListFilesTest::itemFileForFollowsTheDirection_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("file");

    QTest::newRow("收") << QStringLiteral("收") << ListFiles::kIncomeItems;
    QTest::newRow("支") << QStringLiteral("支") << ListFiles::kExpenseItems;
    QTest::newRow("收 with blanks") << QStringLiteral(" 收 ") << ListFiles::kIncomeItems;
    QTest::newRow("支 with tab") << QStringLiteral("支\t") << ListFiles::kExpenseItems;
    QTest::newRow("收入") << QStringLiteral("收入") << QString();
    // QString::trimmed() would take U+3000 off as well and find 支, so this row holds the trimming
    // to ASCII blanks.
    QTest::newRow("full-width blank") << QStringLiteral("\u3000支") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("全部") << QStringLiteral("全部") << QString();
}

void ListFilesTest::itemFileForFollowsTheDirection()
{
    QFETCH(QString, direction);
    QFETCH(QString, file);
    QCOMPARE(ListFiles::itemFileFor(direction), file);
}

// The list files lie in the folder opt below the program folder. A separator at the end of the
// program folder must not be doubled, so both rows expect the same path.
void ListFilesTest::listPathJoinsTheProgramFolder_data()
{
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("path");

    QTest::newRow("no separator") << QStringLiteral("/opt/zhangbu")
                                  << QStringLiteral("/opt/zhangbu/opt/xmz.dll");
    QTest::newRow("ends in separator")
        << QStringLiteral("/opt/zhangbu/") << QStringLiteral("/opt/zhangbu/opt/xmz.dll");
}

void ListFilesTest::listPathJoinsTheProgramFolder()
{
    QFETCH(QString, programDir);
    QFETCH(QString, path);
    QCOMPARE(ListFiles::listPath(programDir, ListFiles::kExpenseItems), path);
}
