/*
 * Turns a login password into an Argon2id string and checks typed text against a stored value,
 * hashed or plain. One process-wide strength sets the cost of new hashes; a hash string carries
 * its own cost, so changing the strength leaves earlier ones verifiable.
 */
#include "PasswordForm.h"

#include "LedgerError.h"

#include <sodium.h>

namespace PasswordForm {
namespace {

Strength g_strength = Strength::Interactive;

void ensureSodium()
{
    // sodium_init() returns 1 when the library is already set up, so repeated calls are fine; a
    // negative result is the failure.
    if (sodium_init() < 0)
        throw LedgerError(QStringLiteral("无法初始化密码库"));
}

unsigned long long opsLimit()
{
    return g_strength == Strength::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE
                                               : crypto_pwhash_OPSLIMIT_MIN;
}

size_t memLimit()
{
    return g_strength == Strength::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE
                                               : crypto_pwhash_MEMLIMIT_MIN;
}

} // namespace

Strength strength()
{
    return g_strength;
}

void setStrength(Strength strength)
{
    g_strength = strength;
}

QString hash(const QString& password)
{
    ensureSodium();
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, bytes.constData(), bytes.size(), opsLimit(), memLimit(),
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw LedgerError(QStringLiteral("内存不足，无法计算密码摘要"));
    return QString::fromLatin1(out);
}

bool isHashForm(const QString& stored)
{
    ensureSodium();
    if (!stored.startsWith(QLatin1String("$argon2id$")))
        return false;
    // The string is printable ASCII throughout; libsodium would stop reading at a
    // NUL and toLatin1() turn other characters into '?'.
    for (const QChar c : stored)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    const QByteArray bytes = stored.toLatin1();
    // The result is 0 for a hash at the current limits, 1 for one at other limits and -1 for a
    // string that does not parse, so a hash of another strength still counts.
    return crypto_pwhash_str_needs_rehash(bytes.constData(), opsLimit(), memLimit()) != -1;
}

bool matches(const QString& stored, const QString& typed)
{
    if (!isHashForm(stored))
        return stored == typed;
    const QByteArray hashBytes = stored.toLatin1();
    const QByteArray typedBytes = typed.toUtf8();
    return crypto_pwhash_str_verify(hashBytes.constData(), typedBytes.constData(), typedBytes.size()) == 0;
}

} // namespace PasswordForm
