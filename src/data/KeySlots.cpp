/*
 * Seals one database key into two independent slots, turns them into the key file's text and back,
 * and opens a slot again from a password or recovery code. Sealing and opening both run Argon2id
 * over the secret and the slot's salt; half of the 64 bytes keys the AEAD, the other half gives
 * the password slot's verifier. read() rebuilds the slots from disk and refuses a malformed file,
 * while text() and write() go the other way, so a change to the layout must be made on both sides.
 * The with... methods return a changed copy, which reaches the disk only when write() is called on
 * it.
 */
#include "KeySlots.h"

#include "LedgerError.h"
#include "RecoveryCode.h"
#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Also the start of the AEAD's associated data, so changing this text makes existing slots fail to
// open, besides making read() refuse their files.
constexpr char kVersionLine[] = "zhangbu-keyslots 1";
constexpr char kVersionPrefix[] = "zhangbu-keyslots ";
constexpr char kPasswordName[] = "password";
constexpr char kRecoveryName[] = "recovery";
constexpr char kAlgorithm[] = "argon2id13";
constexpr char kVerifierPrefix[] = "$zbslot1$";

constexpr qint64 kMaxFileSize = 64 * 1024;
constexpr qsizetype kSaltSize = crypto_pwhash_SALTBYTES;
constexpr qsizetype kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr qsizetype kSealKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr qsizetype kVerifierKeySize = 32;
constexpr qsizetype kDigestSize = 32;
// Counted in bytes before sealing. sealSlot() refuses a longer key, and read() allows the tag on
// top, so whatever can be sealed also passes the reader's size check.
constexpr qsizetype kMaxDatabaseKey = 256;
// Bounds a hostile file cannot push Argon2id past: at most 1 GiB and ten passes.
constexpr quint64 kMinOps = 1;
constexpr quint64 kMaxOps = 10;
// This equals the memory cost that Cost::standard() returns at minimum strength; raising it would
// make sealSlot() refuse those seals and read() refuse files that carry them.
constexpr quint64 kMinMem = quint64(8) * 1024 * 1024;
constexpr quint64 kMaxMem = quint64(1024) * 1024 * 1024;

// These lengths are fixed in files already written, so a library with other sizes has to stop the
// build here instead of failing on users' files.
static_assert(kSaltSize == 16 && kNonceSize == 24 && kSealKeySize == 32, "the file's field sizes");

void ensureSodium()
{
    // sodium_init() returns 1 when it has already run, so repeated calls are fine and only a
    // negative result is a failure.
    if (sodium_init() < 0)
        throw LedgerError(QStringLiteral("无法初始化密码库"));
}

QString shownName(const QString& path)
{
    return QFileInfo(path).fileName();
}

LedgerError fileError(const QString& message)
{
    return LedgerError(message, LedgerError::Kind::File);
}

LedgerError damaged(const QString& path)
{
    return fileError(QStringLiteral("密钥文件“%1”已损坏，无法打开账簿").arg(shownName(path)));
}

// Checked both when a file is parsed and before a slot is sealed, so a cost that read() would
// refuse is never sealed. Both ends are inclusive: the default 3 passes and 67108864 bytes lie
// within 1 to 10 and 8388608 to 1073741824.
bool costInBounds(const KeySlots::Cost& cost)
{
    return cost.opsLimit >= kMinOps && cost.opsLimit <= kMaxOps && cost.memLimit >= kMinMem &&
           cost.memLimit <= kMaxMem;
}

// Does not initialize libsodium itself; sealSlot() does so before calling it.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(size));
    return bytes;
}

// The slot's name bound to the file's version: a slot moved to the other's line,
// or into another version of the file, does not open.
QByteArray additionalData(const char* slotName)
{
    return QByteArray(kVersionLine) + '\n' + slotName;
}

// Argon2id's 64 bytes: the sealing key, then the verifier's key.
SecretBytes derive(const SecretBytes& secret, const QByteArray& salt, const KeySlots::Cost& cost)
{
    // The salt must be exactly kSaltSize bytes, because crypto_pwhash takes a bare pointer and
    // reads that many. openSlot() checks the length first, and sealSlot() creates the salt at that
    // size.
    ensureSodium();
    SecretBytes out(kSealKeySize + kVerifierKeySize);
    // An empty password has no bytes, but libsodium wants a pointer all the same.
    const char* const bytes = secret.isEmpty() ? "" : secret.constChars();
    if (crypto_pwhash(out.data(), quint64(out.size()), bytes, quint64(secret.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), cost.opsLimit,
                      size_t(cost.memLimit), crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw LedgerError(QStringLiteral("内存不足，无法计算密钥"));
    return out;
}

QString verifierOf(const QByteArray& salt, const SecretBytes& derived)
{
    unsigned char digest[kDigestSize];
    // Hashes only bytes 32 to 63 of the derived output. The sealing key in bytes 0 to 31 has no
    // part in the verifier, which is stored outside the key file.
    crypto_generichash(digest, sizeof digest, derived.data() + kSealKeySize, kVerifierKeySize, nullptr, 0);
    const QByteArray hash(reinterpret_cast<const char*>(digest), sizeof digest);
    return QLatin1String(kVerifierPrefix) + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') +
           QString::fromLatin1(hash.toBase64());
}

// The normalized code's bytes; empty when what was typed is no code.
SecretBytes recoverySecret(const QString& typed)
{
    QString code = RecoveryCode::normalized(typed);
    SecretBytes secret = SecretBytes::utf8Of(code);
    // The normalized string is a second plain copy of the code, made here, so it is wiped here;
    // the typed string stays the caller's to clear.
    SecretBytes::wipe(code);
    return secret;
}

// Sealing has to fail loudly on a malformed code, since an empty secret would otherwise be sealed
// as if it were one. Opening treats the same case as a code that does not match.
SecretBytes recoverySecretToSeal(const QString& recoveryCode)
{
    SecretBytes secret = recoverySecret(recoveryCode);
    if (secret.isEmpty())
        throw LedgerError(QStringLiteral("恢复码应为40个字符（数字和除I、L、O、U以外的字母）"));
    return secret;
}

// Base64 in the one form toBase64() writes, so every file reads back to the same bytes.
bool decodeBase64(const QByteArray& text, QByteArray* bytes)
{
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Encoding again catches spellings that decode to the same bytes: "QR==" carries stray low
    // bits and would give the byte of "QQ==", so it is refused. Empty text passes, which is why
    // callers check the decoded size.
    if (!result || result.decoded.toBase64() != text)
        return false;
    *bytes = result.decoded;
    return true;
}

// A decimal in its plain form (no sign, no leading zero) after its name and "=".
bool decodeNumber(const QByteArray& field, const char* name, quint64* value)
{
    const QByteArray prefix = QByteArray(name) + '=';
    if (!field.startsWith(prefix))
        return false;
    const QByteArray digits = field.mid(prefix.size());
    // Nineteen digits reach at most 9999999999999999999, below the 64-bit unsigned limit, so the
    // conversion cannot overflow.
    if (digits.isEmpty() || digits.size() > 19)
        return false;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return false;
    bool ok = false;
    *value = digits.toULongLong(&ok);
    // "ops=03" converts to 3, which prints as "3" and differs from "03", so it is refused. The
    // output has been written by then; callers must not use it after false.
    return ok && QByteArray::number(*value) == digits;
}

bool decodeField(const QByteArray& field, const char* name, QByteArray* bytes)
{
    const QByteArray prefix = QByteArray(name) + '=';
    return field.startsWith(prefix) && decodeBase64(field.mid(prefix.size()), bytes);
}

// The file's bytes, refused unless it is a regular, owner-only file of sane size.
// RegularFile opens it without waiting, so a FIFO in its place is told at once,
// and judges it by the open descriptor.
QByteArray readFileBytes(const QString& path)
{
    using Outcome = RegularFile::Content::Outcome;
    const QString name = shownName(path);
    RegularFile::Content content = RegularFile::read(path, kMaxFileSize);
    switch (content.outcome) {
    case Outcome::Read:
    // An oversized file leaves the switch too, so that its permissions are judged before its size
    // and a file open to others is reported as that first.
    case Outcome::TooLarge:
        break;
    case Outcome::Folder:
    case Outcome::NotRegular:
        throw fileError(QStringLiteral("密钥文件“%1”不是普通文件").arg(name));
    case Outcome::Failed:
    case Outcome::Stopped:
        if (content.errorCode == ENOENT)
            throw fileError(QStringLiteral("密钥文件“%1”不存在").arg(name));
        throw fileError(QStringLiteral("无法读取密钥文件“%1”：%2").arg(name, content.error));
    }
    // Tests the group and other bits only: 0640 leaves 040 and is refused, while 0600 and 0400
    // leave 0 and pass.
    if ((content.mode & 077) != 0)
        throw fileError(
            QStringLiteral("密钥文件“%1”的权限允许其他用户访问，请把它的权限改为只有自己可读写（chmod 600）")
                .arg(name));
    if (content.outcome == Outcome::TooLarge)
        throw damaged(path);
    // A member of a local variable is not moved implicitly on return, so the move is spelled out
    // to avoid a copy.
    return std::move(content.bytes);
}

} // namespace

QString KeySlots::pathFor(const QString& ledgerPath)
{
    const QString suffix = QFileInfo(ledgerPath).suffix();
    // The extra 1 removes the dot: "kvt.dll" has the suffix "dll", loses four characters and
    // becomes "kvt.key". A name without a suffix just gains ".key".
    const QString base = suffix.isEmpty() ? ledgerPath : ledgerPath.chopped(suffix.size() + 1);
    return base + QStringLiteral(".key");
}

SecretBytes KeySlots::newDatabaseKey()
{
    ensureSodium();
    SecretBytes raw(32);
    randombytes_buf(raw.data(), size_t(raw.size()));
    // x' + 64 hex digits + ' ; the hex is written with its NUL where the quote then goes.
    SecretBytes key(2 + 2 * raw.size() + 1);
    char* const text = reinterpret_cast<char*>(key.data());
    text[0] = 'x';
    text[1] = '\'';
    // For 32 raw bytes the key is 67 long: the digits fill positions 2 to 65 and the terminating
    // NUL falls on 66, the last byte, which the closing quote then overwrites. The quote must
    // therefore be written after this call.
    sodium_bin2hex(text + 2, size_t(2 * raw.size() + 1), raw.data(), size_t(raw.size()));
    text[key.size() - 1] = '\'';
    return key;
}

KeySlots KeySlots::read(const QString& path)
{
    ensureSodium();
    const QByteArray bytes = readFileBytes(path);
    const QString name = shownName(path);

    const qsizetype firstEnd = bytes.indexOf('\n');
    const QByteArray first = firstEnd < 0 ? bytes : bytes.left(firstEnd);
    if (!first.startsWith(kVersionPrefix))
        throw damaged(path);
    // The version is settled before the layout is looked at, so a file of another version is named
    // as such even if its lines differ. "zhangbu-keyslots 2" gives the version message;
    // "zhangbu-keyslots 2x", or a first line without its newline, counts as damage.
    if (first != kVersionLine) {
        const QByteArray version = first.mid(qsizetype(sizeof kVersionPrefix) - 1);
        const bool plainVersion =
            !version.isEmpty() && version.size() <= 9 &&
            std::all_of(version.begin(), version.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!plainVersion || firstEnd < 0)
            throw damaged(path);
        throw fileError(QStringLiteral("密钥文件“%1”是另一个版本（%2），本程序无法读取")
                            .arg(name, QString::fromLatin1(version)));
    }

    if (!bytes.endsWith('\n'))
        throw damaged(path);
    // The final newline is dropped first, since split() would otherwise yield an empty fifth
    // element. The four lines are version, password slot, recovery slot and check.
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    if (lines.size() != 4)
        throw damaged(path);

    KeySlots result;
    const auto parseSlot = [&](const QByteArray& line, const char* slotName, Slot* slot) {
        const QList<QByteArray> fields = line.split(' ');
        // Splitting on single spaces makes a doubled space an extra empty field, so the count of
        // seven fails. The conditions run left to right, each number or byte field being decoded
        // before its range or size is tested. A sealed field no longer than the tag would hold no
        // key.
        if (fields.size() != 7 || fields.at(0) != slotName || fields.at(1) != kAlgorithm ||
            !decodeNumber(fields.at(2), "ops", &slot->cost.opsLimit) ||
            !decodeNumber(fields.at(3), "mem", &slot->cost.memLimit) || !costInBounds(slot->cost) ||
            !decodeField(fields.at(4), "salt", &slot->salt) || slot->salt.size() != kSaltSize ||
            !decodeField(fields.at(5), "nonce", &slot->nonce) || slot->nonce.size() != kNonceSize ||
            !decodeField(fields.at(6), "sealed", &slot->sealed) || slot->sealed.size() <= kTagSize ||
            slot->sealed.size() > kMaxDatabaseKey + kTagSize)
            throw damaged(path);
    };
    parseSlot(lines.at(1), kPasswordName, &result.m_password);
    parseSlot(lines.at(2), kRecoveryName, &result.m_recovery);

    const QByteArray checkPrefix("check ");
    QByteArray check;
    if (!lines.at(3).startsWith(checkPrefix) || !decodeBase64(lines.at(3).mid(checkPrefix.size()), &check) ||
        check.size() != kDigestSize)
        throw damaged(path);
    // The checksum covers everything before the check line, including the newline that ends the
    // recovery line. The 1 subtracted is the file's last newline, which the split lines no longer
    // contain.
    const qsizetype checked = bytes.size() - lines.at(3).size() - 1;
    unsigned char digest[kDigestSize];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       size_t(checked), nullptr, 0);
    if (sodium_memcmp(digest, check.constData(), sizeof digest) != 0)
        throw damaged(path);
    return result;
}

namespace {

// KeySlots::Slot is private, so these free functions cannot name it; the members copy the fields
// over from here. The verifier is carried along because the derived bytes it needs are gone once
// sealSlot() returns.
struct SealedSlot
{
    QByteArray salt;
    QByteArray nonce;
    QByteArray sealed;
    QString verifier;
};

SealedSlot sealSlot(const SecretBytes& key, const SecretBytes& secret, const char* slotName,
                    const KeySlots::Cost& cost)
{
    if (key.isEmpty() || key.size() > kMaxDatabaseKey)
        throw LedgerError(QStringLiteral("数据库密钥的长度应在1到%1字节之间").arg(kMaxDatabaseKey));
    if (!costInBounds(cost))
        throw LedgerError(QStringLiteral("密钥计算的参数超出允许的范围"));
    ensureSodium();
    SealedSlot slot;
    // Salt and nonce are drawn anew for every seal, so sealing the same key under the same
    // password twice gives different slots and a different verifier.
    slot.salt = randomBytes(kSaltSize);
    slot.nonce = randomBytes(kNonceSize);
    const SecretBytes derived = derive(secret, slot.salt, cost);
    const QByteArray ad = additionalData(slotName);
    // Room for the key and its tag: a 67-byte key from newDatabaseKey() makes 83 sealed bytes.
    slot.sealed.resize(key.size() + kTagSize);
    unsigned long long sealedSize = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(slot.sealed.data()), &sealedSize, key.data(), quint64(key.size()),
        reinterpret_cast<const unsigned char*>(ad.constData()), quint64(ad.size()), nullptr,
        reinterpret_cast<const unsigned char*>(slot.nonce.constData()), derived.data());
    slot.sealed.truncate(qsizetype(sealedSize));
    slot.verifier = verifierOf(slot.salt, derived);
    return slot;
}

} // namespace

KeySlots KeySlots::seal(const SecretBytes& key, const QString& password, const QString& recoveryCode,
                        const Cost& cost)
{
    KeySlots result;
    const SealedSlot byPassword = sealSlot(key, SecretBytes::utf8Of(password), kPasswordName, cost);
    result.m_password = Slot{byPassword.salt, byPassword.nonce, byPassword.sealed, cost};
    // A malformed recovery code throws here, after the password slot's Argon2id run, and no result
    // is returned.
    const SealedSlot byCode = sealSlot(key, recoverySecretToSeal(recoveryCode), kRecoveryName, cost);
    result.m_recovery = Slot{byCode.salt, byCode.nonce, byCode.sealed, cost};
    return result;
}

namespace {

// The key behind one slot, or nothing when the secret does not open it.
template <typename SlotT>
std::optional<SecretBytes> openSlot(const SlotT& slot, const SecretBytes& secret, const char* slotName,
                                    QString* verifier)
{
    // Slots that were never filled, as in a default-constructed KeySlots, end here before any key
    // is derived. The check also keeps the size subtraction below from reaching zero or less.
    if (slot.sealed.size() <= kTagSize || slot.salt.size() != kSaltSize || slot.nonce.size() != kNonceSize)
        return std::nullopt;
    const SecretBytes derived = derive(secret, slot.salt, slot.cost);
    const QByteArray ad = additionalData(slotName);
    SecretBytes key(slot.sealed.size() - kTagSize);
    unsigned long long keySize = 0;
    // Decryption checks the tag over the ciphertext and associated data, so a wrong secret and an
    // altered slot fail alike. The verifier is set only after this succeeds, leaving the caller's
    // string untouched on failure.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            key.data(), &keySize, nullptr, reinterpret_cast<const unsigned char*>(slot.sealed.constData()),
            quint64(slot.sealed.size()), reinterpret_cast<const unsigned char*>(ad.constData()),
            quint64(ad.size()), reinterpret_cast<const unsigned char*>(slot.nonce.constData()),
            derived.data()) != 0)
        return std::nullopt;
    if (verifier)
        *verifier = verifierOf(slot.salt, derived);
    return key;
}

} // namespace

std::optional<KeySlots::Opened> KeySlots::openWithPassword(const QString& password) const
{
    QString verifier;
    std::optional<SecretBytes> key =
        openSlot(m_password, SecretBytes::utf8Of(password), kPasswordName, &verifier);
    if (!key)
        return std::nullopt;
    return Opened{std::move(*key), verifier};
}

std::optional<SecretBytes> KeySlots::openWithRecoveryCode(const QString& typed) const
{
    const SecretBytes secret = recoverySecret(typed);
    // Text that is no code at all is turned away without the cost of an Argon2id run.
    if (secret.isEmpty())
        return std::nullopt;
    return openSlot(m_recovery, secret, kRecoveryName, nullptr);
}

KeySlots KeySlots::withPassword(const SecretBytes& key, const QString& password, QString* verifier) const
{
    // The key must be the one the recovery slot already holds. Nothing here compares them, and
    // another key would leave the two slots opening to different keys.
    KeySlots result = *this;
    const SealedSlot byPassword =
        sealSlot(key, SecretBytes::utf8Of(password), kPasswordName, m_password.cost);
    result.m_password = Slot{byPassword.salt, byPassword.nonce, byPassword.sealed, m_password.cost};
    if (verifier)
        *verifier = byPassword.verifier;
    return result;
}

KeySlots KeySlots::withRecoveryCode(const SecretBytes& key, const QString& recoveryCode) const
{
    KeySlots result = *this;
    const SealedSlot byCode =
        sealSlot(key, recoverySecretToSeal(recoveryCode), kRecoveryName, m_recovery.cost);
    result.m_recovery = Slot{byCode.salt, byCode.nonce, byCode.sealed, m_recovery.cost};
    return result;
}

void KeySlots::write(const QString& path) const
{
    const QString name = shownName(path);
    const auto failed = [&](const QString& reason) {
        return fileError(QStringLiteral("无法写入密钥文件“%1”：%2").arg(name, reason));
    };
    const QByteArray bytes = text();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw failed(file.errorString());
    // Owner-only before the first byte, whatever the umask or the old file's rights.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        // errno is saved first because cancelWriting() may make system calls that change it.
        const int error = errno;
        file.cancelWriting();
        throw failed(qt_error_string(error));
    }
    // flush() hands Qt's buffer to the kernel; without it the fsync() below could miss bytes still
    // held in the process.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw failed(reason);
    }
    if (::fsync(file.handle()) != 0) {
        const int error = errno;
        file.cancelWriting();
        throw failed(qt_error_string(error));
    }
    if (!file.commit())
        throw failed(file.errorString());
    // The rename itself made durable; the new file is in place either way.
    const QString folder = QFileInfo(path).absolutePath();
    // A folder that cannot be opened or synced raises no error, since the replacement has already
    // succeeded by this point.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool KeySlots::isVerifierForm(const QString& stored)
{
    const QString prefix = QLatin1String(kVerifierPrefix);
    if (!stored.startsWith(prefix))
        return false;
    for (const QChar c : stored)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    // Base64 never contains "$", so a valid form splits into exactly two parts here. With a
    // 16-byte salt and a 32-byte hash these are 24 and 44 characters.
    const QList<QByteArray> parts = stored.mid(prefix.size()).toLatin1().split('$');
    QByteArray salt;
    QByteArray hash;
    return parts.size() == 2 && decodeBase64(parts.at(0), &salt) && salt.size() == kSaltSize &&
           decodeBase64(parts.at(1), &hash) && hash.size() == kDigestSize;
}

bool KeySlots::ownsVerifier(const QString& stored) const
{
    if (!isVerifierForm(stored) || m_password.salt.size() != kSaltSize)
        return false;
    // The array's size counts its NUL, hence the 1 taken off to skip just the prefix. Only the
    // salt is compared, so a match ties the form to this slot but says nothing about whether its
    // hash is right.
    const QString salt = stored.mid(int(sizeof kVerifierPrefix) - 1).section(QLatin1Char('$'), 0, 0);
    return salt == QString::fromLatin1(m_password.salt.toBase64());
}

QByteArray KeySlots::text() const
{
    const auto slotLine = [](const char* slotName, const Slot& slot) {
        return QByteArray(slotName) + ' ' + kAlgorithm + " ops=" + QByteArray::number(slot.cost.opsLimit) +
               " mem=" + QByteArray::number(slot.cost.memLimit) + " salt=" + slot.salt.toBase64() +
               " nonce=" + slot.nonce.toBase64() + " sealed=" + slot.sealed.toBase64() + '\n';
    };
    QByteArray bytes = QByteArray(kVersionLine) + '\n';
    bytes += slotLine(kPasswordName, m_password);
    bytes += slotLine(kRecoveryName, m_recovery);
    unsigned char digest[kDigestSize];
    ensureSodium();
    // Hashes the three lines built so far with their newlines, the same range that read()
    // recomputes; anything added to the file must go in before this point to be covered.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       size_t(bytes.size()), nullptr, 0);
    bytes += "check " + QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toBase64() + '\n';
    return bytes;
}
