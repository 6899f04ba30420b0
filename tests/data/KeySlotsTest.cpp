/*
 * Tests how KeySlots seals one database key twice, under a password and under a recovery code, and
 * how it stores both slots in a small text file. The usual path is to seal at low cost, write,
 * read back and open with the right and the wrong secret. Helpers change single fields of the text
 * and can give it a matching check line again, which tells apart what the check, the form of a
 * field and the seal itself refuse. Files that cannot be read have to end in a LedgerError with a
 * fixed message and stay as they were.
 */
#include "KeySlotsTest.h"

#include "KeySlots.h"
#include "LedgerError.h"
#include "SecretBytes.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <linux/fs.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Argon2id at its cheapest bounds the file allows, so each run takes milliseconds.
const KeySlots::Cost kCheap{1, quint64(8) * 1024 * 1024};
const QString kPassword = QStringLiteral("竹林 7号-门");
// Invented codes, one typed with 0 and 1 in it.
const QString kCode = QStringLiteral("7K3QD-9XW2M-0R1TV-HZ8NB-4CPYE-6GSJA-2F5MK-1Q0XW");
const QString kOtherCode = QStringLiteral("8M4RE-AYX3N-1S2VW-JZ9PC-5DQZF-7HTKB-3G6NM-2R1YX");

// The messages name the file without its folder. They are compared as whole texts, so a change of
// wording in KeySlots has to be made here too.
const QString kDamaged = QStringLiteral("密钥文件“kvt.key”已损坏，无法打开账簿");
const QString kMissing = QStringLiteral("密钥文件“kvt.key”不存在");
const QString kNotRegular = QStringLiteral("密钥文件“kvt.key”不是普通文件");
const QString kOthersMayRead =
    QStringLiteral("密钥文件“kvt.key”的权限允许其他用户访问，请把它的权限改为只有自己可读写（chmod 600）");

// The forty characters of the code without dashes, which stay the same when normalized. That makes
// them usable as a password and as a recovery code at once. The copy is needed because remove
// works in place.
QString plainCode()
{
    return QString(kCode).remove(QLatin1Char('-'));
}

// Takes text up to the first NUL. Keys with a NUL inside have to be built from a QByteArray with
// an explicit length.
SecretBytes bytesOf(const char* text)
{
    return SecretBytes::copyOf(QByteArray(text));
}

QByteArray plain(const SecretBytes& secret)
{
    // Copies the bytes with their length, so NULs are kept and the result stays valid after the
    // secret is gone.
    return QByteArray(secret.constChars(), secret.size());
}

int modeOf(const QString& path)
{
    struct stat info = {};
    // lstat looks at the link itself rather than at its target, so the mode of a symbolic link is
    // its own. A path that does not exist gives -1, which equals no real mode.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes, int mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    // The mode is set after writing because the umask cuts the mode of a newly created file: under
    // a umask of 022, a wanted 0666 would end up as 0644.
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// The three slot lines with the check line a writer would give them.
QByteArray withCheck(const QByteArray& body)
{
    // The hash covers every byte before the word check, line ends included. The body therefore has
    // to end with its line end, or the check would land on the last slot line.
    return body + "check " + QCryptographicHash::hash(body, QCryptographicHash::Blake2b_256).toBase64() +
           '\n';
}

QByteArray bodyOf(const QByteArray& text)
{
    // Counterpart of withCheck: it cuts at the last occurrence, so what remains can be changed and
    // given a new check line.
    return text.left(text.lastIndexOf("check "));
}

// The text with one field of a line (0 the version line) set to value.
QByteArray withField(const QByteArray& text, int line, const QByteArray& name, const QByteArray& value)
{
    QList<QByteArray> lines = text.split('\n');
    QList<QByteArray> fields = lines[line].split(' ');
    for (QByteArray& field : fields)
        if (field.startsWith(name + '='))
            field = name + '=' + value;
    lines[line] = fields.join(' ');
    return lines.join('\n');
}

QByteArray fieldOf(const QByteArray& text, int line, const QByteArray& name)
{
    for (const QByteArray& field : text.split('\n').value(line).split(' '))
        if (field.startsWith(name + '='))
            return field.mid(name.size() + 1);
    return {};
}

// One base64 character of the field changed, so it still decodes to bytes of the same length.
QByteArray withFlippedField(const QByteArray& text, int line, const QByteArray& name)
{
    QByteArray value = fieldOf(text, line, name);
    // The fourth character completes the first three bytes and lies well before any padding. An A
    // becomes B and anything else becomes A, so the value is sure to change: AAAA turns into AAAB,
    // which makes the third byte 1 instead of 0.
    value[3] = value[3] == 'A' ? 'B' : 'A';
    return withField(text, line, name, value);
}

// Lets a test name the decoded size directly: 16 bytes give 24 characters with padding, 32 bytes
// give 44.
QByteArray base64Of(int size, char fill)
{
    return QByteArray(size, fill).toBase64();
}

// Reads the file in a thread and gives its message (empty when it read), or
// fails when the read does not end: a FIFO must not hold it.
QString readMessage(const QString& path, bool* ended)
{
    // The read runs in a thread of its own because opening a FIFO can block for good; in the
    // test's thread that would hang the whole run. The path is copied into the lambda.
    auto reading = std::async(std::launch::async, [path] {
        try {
            KeySlots::read(path);
            return QString();
        } catch (const LedgerError& error) {
            return error.text();
        }
    });
    *ended = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!*ended) {
        // Lets a reader stuck in open() on a FIFO go before the thread is joined.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        // Opening for writing without blocking succeeds only if a reader has the FIFO open. That
        // wakes the reader, and closing right away gives it the end of the file. Without a reader
        // the open fails and there is nothing to close.
        if (writer >= 0)
            ::close(writer);
    }
    // Waits for the thread to finish, so it has to come after the release above.
    return reading.get();
}

// A folder nobody can write in, root included (root ignores the mode alone).
bool makeUnwritable(const QString& folder, bool on)
{
    // For an ordinary user the folder's mode is enough. The execute bit stays set so that the
    // files inside can still be reached while nothing can be created or renamed.
    if (::geteuid() != 0)
        return QFile::setPermissions(folder, on ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner);
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The present flags are read first and only the immutable bit is changed, so other flags of
    // the folder survive.
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    // False means that the file system has no such flags or does not let them be set; the caller
    // can then skip its test.
    return done;
}

} // namespace

void KeySlotsTest::secretBytesMoveAndCopy()
{
    // The explicit length keeps the NUL in the middle. Taken as a C string, the text would end
    // after two bytes.
    const QByteArray text("ab\0cd", 5);
    SecretBytes first = SecretBytes::copyOf(text);
    QCOMPARE(first.size(), 5);
    QCOMPARE(plain(first), text);
    // The view has to point into the secret's own memory; a copy would be one more place that
    // holds the key.
    QVERIFY(first.view().constData() == first.constChars());
    QCOMPARE(first.view(), text);

    SecretBytes moved(std::move(first));
    // The source must be left empty with a null pointer, so the bytes have one owner and are
    // released once.
    QVERIFY(first.isEmpty());
    QVERIFY(first.data() == nullptr);
    QCOMPARE(plain(moved), text);

    // Assigns over an object that already holds bytes, so the old contents have to give way to the
    // moved ones.
    SecretBytes other = bytesOf("xyz");
    other = std::move(moved);
    QVERIFY(moved.isEmpty());
    QCOMPARE(plain(other), text);

    QVERIFY(other == SecretBytes::copyOf(text));
    // Equal length with a different last byte, then a shorter beginning: equality has to look past
    // the NUL and at the length as well.
    QVERIFY(!(other == SecretBytes::copyOf(QByteArray("ab\0ce", 5))));
    QVERIFY(!(other == SecretBytes::copyOf(QByteArray("ab\0c", 4))));
    QVERIFY(SecretBytes() == SecretBytes::copyOf(QByteArray()));
    QVERIFY(SecretBytes().view().isEmpty());

    // Built from a size alone, the memory has to start as zeroes and not with whatever was there
    // before.
    const SecretBytes zeroes(4);
    QCOMPARE(plain(zeroes), QByteArray(4, '\0'));
}

void KeySlotsTest::utf8OfEncodesAsQtDoes_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QStringLiteral("demo1234");
    QTest::newRow("Chinese and a full-width blank") << QStringLiteral("栎川\u3000账簿");
    // The second character takes two UTF-16 units, which have to be joined into one four-byte
    // sequence.
    QTest::newRow("beyond the BMP") << QStringLiteral("钥\U0001F511");
    // Halves of a surrogate pair without their partner, in the middle and at the very end of the
    // text. Here the converter has to put in the same replacement as Qt, without reading beyond
    // the end.
    QTest::newRow("lone surrogates") << QString(QChar(0xd800)) + QStringLiteral("a") + QChar(0xdc00) +
                                            QChar(0xd83d);
    // U+0080 and U+07FF are the first and last characters that take two bytes in UTF-8.
    QTest::newRow("two-byte forms") << QStringLiteral("\u00e9\u07ff\u0080");
    QTest::newRow("NUL inside") << QString::fromUtf16(u"a\0b", 3);
    QTest::newRow("empty") << QString();
}

void KeySlotsTest::utf8OfEncodesAsQtDoes()
{
    QFETCH(QString, text);
    // The password is sealed under these bytes: they must not depend on which way it was converted.
    QCOMPARE(plain(SecretBytes::utf8Of(text)), text.toUtf8());
}

void KeySlotsTest::wipeZeroesTheCharactersInPlace()
{
    // fromUtf8 gives the text a buffer of its own. A literal's characters are constant data, and a
    // shared buffer would be copied before zeroing, which leaves the first one as it was; the next
    // line makes sure of that.
    QString text = QString::fromUtf8("口令-栎川-1234");
    QVERIFY(text.isDetached());
    // The length and the address are kept beforehand, because the text is empty after the wipe and
    // could no longer say how many characters to look at.
    const qsizetype length = text.size();
    const QChar* characters = text.constData();
    SecretBytes::wipe(text);
    QVERIFY(text.isEmpty());
    QVERIFY(text.constData() == characters); // the same buffer, now zeroed
    // Looks at the old characters through the kept address. This works because the text still
    // holds the same buffer, as checked just before.
    for (qsizetype i = 0; i < length; ++i)
        QCOMPARE(int(characters[i].unicode()), 0);

    QByteArray bytes = QByteArray("口令-1234");
    QVERIFY(bytes.isDetached());
    const qsizetype byteLength = bytes.size();
    const char* raw = bytes.constData();
    SecretBytes::wipe(bytes);
    QVERIFY(bytes.isEmpty());
    QVERIFY(bytes.constData() == raw);
    for (qsizetype i = 0; i < byteLength; ++i)
        QCOMPARE(int(raw[i]), 0);
}

void KeySlotsTest::newDatabaseKeyIsARawKey()
{
    const SecretBytes first = KeySlots::newDatabaseKey();
    const SecretBytes second = KeySlots::newDatabaseKey();
    // The form x'...' with 64 hex digits is SQLCipher's way to take a 32-byte key as it is,
    // without deriving it from a passphrase.
    const QRegularExpression form(QStringLiteral("^x'[0-9a-f]{64}'$"));
    QVERIFY2(form.match(QString::fromLatin1(plain(first))).hasMatch(), plain(first).constData());
    QVERIFY(form.match(QString::fromLatin1(plain(second))).hasMatch());
    // Two calls must not give the same key, which a fixed or wrongly seeded source would do.
    QVERIFY(!(first == second));
}

void KeySlotsTest::pathForReplacesTheSuffix_data()
{
    QTest::addColumn<QString>("ledger");
    QTest::addColumn<QString>("keyFile");
    QTest::newRow("program folder") << QStringLiteral("/home/a/账簿/kvt.dll")
                                    << QStringLiteral("/home/a/账簿/kvt.key");
    QTest::newRow("relative") << QStringLiteral("kvt.dll") << QStringLiteral("kvt.key");
    // The dot belongs to the folder's name and must not be taken for a suffix; the new one is
    // appended.
    QTest::newRow("dots in the folder, no suffix")
        << QStringLiteral("/a.b/kvt") << QStringLiteral("/a.b/kvt.key");
    // Only the last suffix is replaced.
    QTest::newRow("two suffixes") << QStringLiteral("/a/kvt.old.dll") << QStringLiteral("/a/kvt.old.key");
}

void KeySlotsTest::pathForReplacesTheSuffix()
{
    QFETCH(QString, ledger);
    QFETCH(QString, keyFile);
    QCOMPARE(KeySlots::pathFor(ledger), keyFile);
}

void KeySlotsTest::sealedKeyOpensAfterWriteAndRead_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("password");

    QTest::newRow("new raw key") << plain(KeySlots::newDatabaseKey()) << kPassword;
    QTest::newRow("short settings-file key") << QByteArray("aZ3$x=;#") << QStringLiteral("demo1234");
    QTest::newRow("one byte") << QByteArray("k") << QStringLiteral("p");
    // The longest key that can be sealed, made of the lowest and the highest byte value, so
    // neither a NUL nor a byte outside ASCII may end or alter it.
    QTest::newRow("256 bytes with NULs") << QByteArray(128, '\0') + QByteArray(128, '\xff') << kPassword;
    // An empty password is allowed and has to open its own slot like any other.
    QTest::newRow("empty password") << QByteArray("x'00'") << QString();
}

void KeySlotsTest::sealedKeyOpensAfterWriteAndRead()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, password);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kvt.key"));
    const KeySlots sealed = KeySlots::seal(SecretBytes::copyOf(key), password, kCode, kCheap);
    sealed.write(path);
    // The file has to hold the text byte for byte; the comparison after reading then shows that
    // parsing and writing out again changes nothing.
    QCOMPARE(fileBytes(path), sealed.text());
    QCOMPARE(modeOf(path), 0600);

    const KeySlots keySlots = KeySlots::read(path);
    QCOMPARE(keySlots.text(), sealed.text());
    const QList<QByteArray> lines = keySlots.text().split('\n');
    // The version line, two slots and the check line each end in a line feed, so the split gives a
    // fifth, empty part.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0), QByteArray("zhangbu-keyslots 1"));
    // The cost is stored with the slot and comes from kCheap: 8 * 1024 * 1024 = 8388608 bytes.
    // Reading takes it from the file, so opening does not depend on a constant in the program.
    QVERIFY(lines.at(1).startsWith("password argon2id13 ops=1 mem=8388608 salt="));
    QVERIFY(lines.at(2).startsWith("recovery argon2id13 ops=1 mem=8388608 salt="));
    // The sealed text is 16 bytes longer than the key because of its authentication tag: a key of
    // one byte gives 17.
    QCOMPARE(QByteArray::fromBase64(fieldOf(keySlots.text(), 1, "sealed")).size(), key.size() + 16);

    const std::optional<KeySlots::Opened> opened = keySlots.openWithPassword(password);
    QVERIFY(opened);
    QCOMPARE(plain(opened->key), key);
    QVERIFY(KeySlots::isVerifierForm(opened->verifier));
    QVERIFY(keySlots.ownsVerifier(opened->verifier));
    // The verifier comes from the Argon2id run, not from the salt alone.
    QCOMPARE(keySlots.openWithPassword(password)->verifier, opened->verifier);

    const std::optional<SecretBytes> byCode = keySlots.openWithRecoveryCode(kCode);
    QVERIFY(byCode);
    QCOMPARE(plain(*byCode), key);

    // A wrong secret gives an empty result and no exception. Each slot also has to refuse the
    // secret that belongs to the other one.
    QVERIFY(!keySlots.openWithPassword(password + QLatin1Char('x')));
    QVERIFY(!keySlots.openWithPassword(kCode));
    QVERIFY(!keySlots.openWithRecoveryCode(kOtherCode));
    QVERIFY(!keySlots.openWithRecoveryCode(password));
}

void KeySlotsTest::sealRefusesWhatCannotBeSealed_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("code");
    QTest::addColumn<quint64>("ops");
    QTest::addColumn<quint64>("mem");

    const quint64 mem = kCheap.memLimit;
    QTest::newRow("empty key") << QByteArray() << kCode << quint64(1) << mem;
    // One byte above the longest key accepted, which is 256 bytes.
    QTest::newRow("key of 257 bytes") << QByteArray(257, 'k') << kCode << quint64(1) << mem;
    // Sealed under what a wrong code also normalizes to, any typo would open it.
    QTest::newRow("code of 39 characters") << QByteArray("k") << kCode.chopped(1) << quint64(1) << mem;
    QTest::newRow("empty code") << QByteArray("k") << QString() << quint64(1) << mem;
    // One of the values that reading refuses as well: a slot sealed at this cost could be written
    // but not opened again.
    QTest::newRow("cost the file refuses") << QByteArray("k") << kCode << quint64(11) << mem;
}

void KeySlotsTest::sealRefusesWhatCannotBeSealed()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, code);
    QFETCH(quint64, ops);
    QFETCH(quint64, mem);

    QVERIFY_THROWS_EXCEPTION(LedgerError,
                             KeySlots::seal(SecretBytes::copyOf(key), kPassword, code, {ops, mem}));
    // A new code keeps the slot's own cost, so only a bad key or code is refused there.
    if (ops == kCheap.opsLimit) {
        // Sealed with valid values first, so an exception in the next line can come only from the
        // new code or the key given with it.
        const KeySlots keySlots = KeySlots::seal(bytesOf("k"), kPassword, kCode, kCheap);
        QVERIFY_THROWS_EXCEPTION(LedgerError, keySlots.withRecoveryCode(SecretBytes::copyOf(key), code));
    }
}

void KeySlotsTest::recoveryCodeOpensAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("opens");

    // Exchanges both digits for the letters they are easily taken for, one in lower and one in
    // upper case.
    QString misread = kCode;
    misread.replace(QLatin1Char('0'), QLatin1Char('o')).replace(QLatin1Char('1'), QLatin1Char('L'));
    QString changed = kCode;
    // The code starts with 7, so this is a well-formed code of the right length that differs in
    // one character.
    changed[0] = QLatin1Char('8');
    QTest::newRow("as shown") << kCode << true;
    QTest::newRow("lower case, blanks for dashes")
        << kCode.toLower().replace(QLatin1Char('-'), QLatin1Char(' ')) << true;
    QTest::newRow("o and L for 0 and 1") << misread << true;
    QTest::newRow("no separators") << QString(kCode).remove(QLatin1Char('-')) << true;
    QTest::newRow("one character changed") << changed << false;
    QTest::newRow("one character short") << kCode.chopped(1) << false;
    QTest::newRow("empty") << QString() << false;
}

void KeySlotsTest::recoveryCodeOpensAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(bool, opens);

    // Sealed under the code as typed in lower case: both sides normalize it.
    const KeySlots keySlots = KeySlots::seal(bytesOf("x'ab'"), kPassword, kCode.toLower(), kCheap);
    const std::optional<SecretBytes> key = keySlots.openWithRecoveryCode(typed);
    // A code that does not fit is an ordinary outcome with an empty result, even when it is too
    // short or empty.
    QCOMPARE(bool(key), opens);
    if (opens)
        QCOMPARE(plain(*key), QByteArray("x'ab'"));
}

void KeySlotsTest::newPasswordKeepsKeyAndRecoverySlot()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kvt.key"));
    const SecretBytes key = KeySlots::newDatabaseKey();
    const KeySlots before = KeySlots::seal(key, kPassword, kCode, kCheap);
    // Taken before the change, to show later that the old verifier belongs to the old slots only.
    const QString oldVerifier = before.openWithPassword(kPassword)->verifier;

    QString verifier;
    // withPassword returns new slots and leaves before as it was. It also hands out the verifier
    // of the new slot, which has to equal the one a later opening gives.
    before.withPassword(key, QStringLiteral("新口令 2"), &verifier).write(path);
    const KeySlots after = KeySlots::read(path);

    QVERIFY(!after.openWithPassword(kPassword));
    const std::optional<KeySlots::Opened> opened = after.openWithPassword(QStringLiteral("新口令 2"));
    QVERIFY(opened);
    QVERIFY(opened->key == key);
    QCOMPARE(opened->verifier, verifier);
    QVERIFY(after.ownsVerifier(verifier));
    QVERIFY(!after.ownsVerifier(oldVerifier));
    QVERIFY(before.ownsVerifier(oldVerifier));
    // The new slot needs a salt of its own, so the old derived key cannot serve again.
    QVERIFY(fieldOf(after.text(), 1, "salt") != fieldOf(before.text(), 1, "salt"));

    QVERIFY(*after.openWithRecoveryCode(kCode) == key);
    QCOMPARE(after.text().split('\n').at(2), before.text().split('\n').at(2));
}

void KeySlotsTest::newRecoveryCodeKeepsKeyAndPasswordSlot()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kvt.key"));
    const SecretBytes key = KeySlots::newDatabaseKey();
    const KeySlots before = KeySlots::seal(key, kPassword, kCode, kCheap);
    const QString verifier = before.openWithPassword(kPassword)->verifier;

    // Mirrors the password test: the code is replaced without knowing the password, so the
    // password slot has to be carried over.
    before.withRecoveryCode(key, kOtherCode).write(path);
    const KeySlots after = KeySlots::read(path);

    QVERIFY(!after.openWithRecoveryCode(kCode));
    QVERIFY(*after.openWithRecoveryCode(kOtherCode) == key);
    QVERIFY(fieldOf(after.text(), 2, "salt") != fieldOf(before.text(), 2, "salt"));
    const std::optional<KeySlots::Opened> opened = after.openWithPassword(kPassword);
    QVERIFY(opened);
    QVERIFY(opened->key == key);
    // The password slot keeps its salt and so its verifier; one kept elsewhere stays usable after
    // a change of code.
    QCOMPARE(opened->verifier, verifier);
    QVERIFY(after.ownsVerifier(verifier));
    QCOMPARE(after.text().split('\n').at(1), before.text().split('\n').at(1));
}

void KeySlotsTest::verifierForm_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("isForm");

    // The form needs a salt of 16 and a hash of 32 bytes. The first row is built from them, and
    // the others depart from it in one point or are something else altogether.
    const QString salt = QString::fromLatin1(base64Of(16, 's'));
    const QString hash = QString::fromLatin1(base64Of(32, 'h'));
    QTest::newRow("salt and hash") << QStringLiteral("$zbslot1$") + salt + QLatin1Char('$') + hash << true;
    QTest::newRow("login hash") << QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaA")
                                << false;
    QTest::newRow("plain password") << QStringLiteral("zbslot1") << false;
    QTest::newRow("short salt") << QStringLiteral("$zbslot1$") + QString::fromLatin1(base64Of(15, 's')) +
                                       QLatin1Char('$') + hash
                                << false;
    QTest::newRow("short hash") << QStringLiteral("$zbslot1$") + salt + QLatin1Char('$') +
                                       QString::fromLatin1(base64Of(31, 'h'))
                                << false;
    QTest::newRow("third part") << QStringLiteral("$zbslot1$") + salt + QLatin1Char('$') + hash +
                                       QStringLiteral("$x")
                                << false;
    // 42 of the 44 characters and two others keep the length right, so the refusal has to come
    // from the characters themselves.
    QTest::newRow("not base64") << QStringLiteral("$zbslot1$") + salt + QLatin1Char('$') + hash.left(42) +
                                       QStringLiteral("!=")
                                << false;
    QTest::newRow("trailing blank") << QStringLiteral("$zbslot1$") + salt + QLatin1Char('$') + hash +
                                           QLatin1Char(' ')
                                    << false;
}

void KeySlotsTest::verifierForm()
{
    QFETCH(QString, stored);
    QFETCH(bool, isForm);
    QCOMPARE(KeySlots::isVerifierForm(stored), isForm);
    // No slot owns a form that merely starts like its own.
    const KeySlots keySlots = KeySlots::seal(bytesOf("k"), kPassword, kCode, kCheap);
    // The first row has the right form with made-up salt and hash, so the slot has to compare the
    // contents and not just the form.
    QVERIFY(!keySlots.ownsVerifier(stored));
}

void KeySlotsTest::hostileFileIsRefused_data()
{
    QTest::addColumn<QString>("kind"); // file, missing, folder, fifo, link to fifo
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("message");

    // Sealed once for the whole table; the rows derive their contents from this text, so each
    // differs from a good file in a known way.
    const QByteArray good = KeySlots::seal(KeySlots::newDatabaseKey(), kPassword, kCode, kCheap).text();
    const QByteArray body = bodyOf(good);
    // The mode is 0600, which passes the check of the permissions, so the refusal has to come from
    // the contents.
    const auto file = [&](const char* name, const QByteArray& contents, const QString& message) {
        QTest::newRow(name) << QStringLiteral("file") << contents << 0600 << message;
    };
    // A changed field that the check line agrees with: the field's own form refuses it.
    const auto field = [&](const char* name, int line, const QByteArray& fieldName, const QByteArray& value) {
        file(name, withCheck(bodyOf(withField(good, line, fieldName, value))), kDamaged);
    };

    QTest::newRow("missing") << QStringLiteral("missing") << QByteArray() << 0 << kMissing;
    QTest::newRow("folder") << QStringLiteral("folder") << QByteArray() << 0700 << kNotRegular;
    QTest::newRow("FIFO") << QStringLiteral("fifo") << QByteArray() << 0600 << kNotRegular;
    QTest::newRow("link to a FIFO") << QStringLiteral("link to fifo") << QByteArray() << 0600 << kNotRegular;
    // These three have good contents and differ in the bits set: read for group and others, write
    // for the group, execute for others. One bit outside the owner's is enough to be refused.
    QTest::newRow("mode 0644") << QStringLiteral("file") << good << 0644 << kOthersMayRead;
    QTest::newRow("mode 0620") << QStringLiteral("file") << good << 0620 << kOthersMayRead;
    QTest::newRow("mode 0601") << QStringLiteral("file") << good << 0601 << kOthersMayRead;

    file("empty", QByteArray(), kDamaged);
    file("cut in the version line", good.left(10), kDamaged);
    // The version line has 18 characters and its line feed is the 19th: this cut loses the line
    // end, the next one keeps it and loses what follows.
    file("version line without its end", good.left(18), kDamaged);
    file("only the version line", good.left(19), kDamaged);
    file("cut in the password slot", good.left(good.indexOf("nonce=")), kDamaged);
    file("no check line", body, kDamaged);
    file("check line without its end", good.chopped(1), kDamaged);
    // Removes the last character of the hash, its padding and the line feed, then puts the line
    // feed back. The remaining 42 characters hold 31 bytes instead of 32.
    file("one byte of the check cut", good.chopped(3) + '\n', kDamaged);
    // The check line here is wrong as well, yet the message names the version. The version has to
    // be judged before the check, since another version may compute it differently.
    file("another version",
         QByteArray("zhangbu-keyslots 2\n") + body.mid(body.indexOf('\n') + 1) + "check AAAA\n",
         QStringLiteral("密钥文件“kvt.key”是另一个版本（2），本程序无法读取"));
    file("another version without its end", QByteArray("zhangbu-keyslots 2"), kDamaged);
    file("another program's file", QByteArray("[database]\nkey=abc\n"), kDamaged);
    // The check line is left as it was in these rows, so it no longer agrees with the slots.
    file("a byte of the password seal changed", withFlippedField(good, 1, "sealed"), kDamaged);
    file("a byte of the recovery seal changed", withFlippedField(good, 2, "sealed"), kDamaged);
    file("a byte of the password salt changed", withFlippedField(good, 1, "salt"), kDamaged);
    file("a byte of the recovery nonce changed", withFlippedField(good, 2, "nonce"), kDamaged);
    QByteArray check = good;
    // Ten bytes before the end lies inside the hash, ahead of its padding and the line feed.
    check[good.size() - 10] = check[good.size() - 10] == 'A' ? 'B' : 'A';
    file("a byte of the check changed", check, kDamaged);
    // The check agrees with the changed line ends, so the refusal comes from the strict form of
    // the lines.
    file("CRLF line ends", withCheck(QByteArray(body).replace("\n", "\r\n")), kDamaged);
    file("a fifth line", withCheck(body + "comment\n"), kDamaged);
    // The good text is followed by another 64 KiB, so the file is refused although it begins
    // correctly.
    file("oversized", good + QByteArray(64 * 1024, '#'), kDamaged);
    file("slots in the other order",
         withCheck(QByteArray("zhangbu-keyslots 1\n") + body.split('\n').at(2) + '\n' +
                   body.split('\n').at(1) + '\n'),
         kDamaged);

    field("ops 0", 1, "ops", "0");
    field("ops 11", 1, "ops", "11");
    field("ops with a leading zero", 1, "ops", "01");
    // One more than the largest 64-bit number. Read without a check for overflow it would wrap to
    // 0.
    field("ops 2^64", 2, "ops", "18446744073709551616");
    // A large memory cost must be refused while reading, before Argon2id tries to reserve that
    // much.
    field("mem of 100 GB", 1, "mem", "107374182400");
    field("mem of 2 GB", 2, "mem", "2147483648");
    // One byte under the lower bound of 8388608.
    field("mem below 8 MiB", 1, "mem", "8388607");
    // The number itself is within the bounds; the sign is refused, as is a leading zero, so a
    // value has one spelling only.
    field("mem signed", 1, "mem", "+8388608");
    field("salt of 15 bytes", 1, "salt", base64Of(15, 's'));
    field("salt of 17 bytes", 2, "salt", base64Of(17, 's'));
    // As long as a real salt with its 24 characters, so a test of the length alone would let it
    // pass.
    field("salt not base64", 1, "salt", "****************AAAAAAA=");
    // The missing padding would not change the decoded bytes; it is refused because the form is
    // fixed.
    field("salt without padding", 1, "salt", base64Of(16, 's').replace("=", ""));
    field("nonce of 23 bytes", 1, "nonce", base64Of(23, 'n'));
    // Sixteen bytes are the tag alone and would mean an empty key. The next row is one byte above
    // the longest: 256 + 16 + 1 = 273.
    field("sealed nothing but a tag", 1, "sealed", base64Of(16, 'c'));
    field("sealed 273 bytes", 2, "sealed", base64Of(273, 'c'));
    file("another algorithm",
         withCheck(QByteArray(body).replace("password argon2id13", "password argon2i13")), kDamaged);
    // Splitting at single blanks gives an empty field between the two, which no slot line may
    // have.
    file("two blanks", withCheck(QByteArray(body).replace(" salt=", "  salt=")), kDamaged);
    file("check of 31 bytes", body + "check " + base64Of(31, 'x') + '\n', kDamaged);
}

void KeySlotsTest::hostileFileIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, contents);
    QFETCH(int, mode);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kvt.key"));
    const QByteArray native = QFile::encodeName(path);
    // The kind missing matches none of the branches, so nothing is created for it.
    if (kind == QLatin1String("file")) {
        QVERIFY(writeFile(path, contents, mode));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("kvt.key")));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(native.constData(), mode_t(mode)), 0);
    } else if (kind == QLatin1String("link to fifo")) {
        const QByteArray target = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
        QCOMPARE(::mkfifo(target.constData(), mode_t(mode)), 0);
        QCOMPARE(::symlink(target.constData(), native.constData()), 0);
    }
    // The filters include hidden files and, through System, FIFOs and other special files, so a
    // temporary file left behind would show up as well.
    const QStringList entries =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    const int modeBefore = modeOf(path);

    bool ended = false;
    const QString got = readMessage(path, &ended);
    // Checked before the message, because a read that was stuck and then released may have given
    // any text.
    QVERIFY2(ended, "reading the key-slot file did not end");
    QCOMPARE(got, message);

    // Reading may neither create nor remove anything in the folder, nor correct a mode it
    // complains about, nor rewrite the contents.
    QCOMPARE(
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
        entries);
    QCOMPARE(modeOf(path), modeBefore);
    if (kind == QLatin1String("file"))
        QCOMPARE(fileBytes(path), contents);
}

void KeySlotsTest::tamperedSlotWithMatchingCheckOpensNothing_data()
{
    QTest::addColumn<QByteArray>("contents");

    // Both slots sealed under the same secret: only the bound slot name keeps them apart.
    const QByteArray good = KeySlots::seal(bytesOf("x'cd'"), plainCode(), plainCode(), kCheap).text();
    QList<QByteArray> lines = bodyOf(good).split('\n');
    // Cut at the first blank, which stays in front: the fields can then be put behind the other
    // slot's name.
    const QByteArray passwordFields = lines.at(1).mid(lines.at(1).indexOf(' '));
    const QByteArray recoveryFields = lines.at(2).mid(lines.at(2).indexOf(' '));
    QTest::newRow("slots swapped") << withCheck(lines.at(0) + "\npassword" + recoveryFields + "\nrecovery" +
                                                passwordFields + '\n');
    // In these rows the check is computed again, so the file reads without complaint and the seal
    // alone has to notice the change.
    QTest::newRow("a byte of the seal") << withCheck(bodyOf(withFlippedField(good, 1, "sealed")));
    QTest::newRow("a byte of the nonce") << withCheck(bodyOf(withFlippedField(good, 1, "nonce")));
    QTest::newRow("a byte of the salt") << withCheck(bodyOf(withFlippedField(good, 1, "salt")));
    // A cost of 2 is allowed in the file but makes Argon2id derive another key, which does not
    // open the seal.
    QTest::newRow("other cost") << withCheck(bodyOf(withField(good, 1, "ops", "2")));
}

void KeySlotsTest::tamperedSlotWithMatchingCheckOpensNothing()
{
    QFETCH(QByteArray, contents);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kvt.key"));
    QVERIFY(writeFile(path, contents, 0600));
    // The read has to succeed here; an exception would end the test before the slot is tried.
    const KeySlots keySlots = KeySlots::read(path);
    // With the slots swapped, the secret is the right one for the fields now in the password line,
    // so the refusal rests on the slot name being part of what was sealed.
    QVERIFY(!keySlots.openWithPassword(plainCode()));
}

void KeySlotsTest::writeIsOwnerOnly_data()
{
    QTest::addColumn<int>("oldMode"); // 0: no file before
    QTest::newRow("new file, no umask") << 0;
    QTest::newRow("over a file readable by all") << 0644;
    QTest::newRow("over a file writable by all") << 0666;
}

void KeySlotsTest::writeIsOwnerOnly()
{
    QFETCH(int, oldMode);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kvt.key"));
    if (oldMode != 0)
        QVERIFY(writeFile(path, QByteArray("old text\n"), oldMode));
    const KeySlots keySlots = KeySlots::seal(bytesOf("x'ef'"), kPassword, kCode, kCheap);
    // With a umask of 0 nothing is taken away from the mode, so the 0600 below has to be asked for
    // by write itself. The umask holds for the whole process, which is why it is put back on both
    // ways out before any check can return.
    const mode_t umaskBefore = ::umask(0);
    try {
        keySlots.write(path);
    } catch (const LedgerError& error) {
        ::umask(umaskBefore);
        QFAIL(qPrintable(error.text()));
    }
    ::umask(umaskBefore);

    // For an existing file the old mode must not be carried over: 0644 or 0666 before has to be
    // 0600 afterwards.
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(fileBytes(path), keySlots.text());
    // The key file is to be the only entry left, with no temporary file beside it.
    QCOMPARE(
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
        QStringList{QStringLiteral("kvt.key")});
}

void KeySlotsTest::failedWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    // A folder of its own inside the temporary one, so that making it unwritable does not affect
    // the outer folder.
    const QString folder = dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("program")));
    const QString path = folder + QStringLiteral("/kvt.key");
    const KeySlots old = KeySlots::seal(bytesOf("x'01'"), kPassword, kCode, kCheap);
    old.write(path);
    if (!makeUnwritable(folder, true))
        QSKIP("this file system cannot make a folder unwritable for root");

    QString message;
    // The exception is caught and its text kept, so the folder can be made writable again before
    // the first check returns from the test.
    try {
        KeySlots::seal(bytesOf("x'02'"), kPassword, kCode, kCheap).write(path);
    } catch (const LedgerError& error) {
        message = error.text();
    }
    // Without this the temporary folder could not be removed at the end, as its contents would
    // stay locked.
    QVERIFY(makeUnwritable(folder, false));

    QVERIFY2(message.startsWith(QStringLiteral("无法写入密钥文件“kvt.key”：")), qPrintable(message));
    // The text has to go on after the colon, so the reason for the failure is told and not just
    // the fact.
    QVERIFY(message.size() > QStringLiteral("无法写入密钥文件“kvt.key”：").size());
    QCOMPARE(fileBytes(path), old.text());
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("kvt.key")});
    // The key sealed second was x'02'. Getting x'01' back shows that the old file is not only in
    // place but still opens.
    QVERIFY(*KeySlots::read(path).openWithRecoveryCode(kCode) == bytesOf("x'01'"));
}
