// The stored-password classifier (PasswordForm, LoginPassword::matches). The
// input is the stored value and the typed text as UTF-8, split at the first
// byte 0xFF (never part of UTF-8); without one the typed text is the stored
// value. An Argon2id string is printable ASCII throughout; any other stored
// value is a plain password, compared exactly.

#include "FuzzCheck.h"
#include "LoginPassword.h"
#include "PasswordForm.h"

#include <cstdint>
#include <sodium.h>

namespace {

bool isPrintableAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    return true;
}

// A hash-form value with the least cost libsodium allows: cheap to verify. Any
// other one may ask for gigabytes and hours, as its stored parameters say.
bool isCheapHash(const QString& stored)
{
    const QByteArray bytes = stored.toLatin1();
    return crypto_pwhash_str_needs_rehash(bytes.constData(), crypto_pwhash_OPSLIMIT_MIN,
                                          crypto_pwhash_MEMLIMIT_MIN) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        PasswordForm::setStrength(PasswordForm::Strength::Minimum);
        return sodium_init() >= 0;
    }();
    FUZZ_CHECK(ready);

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\xff');
    const QString stored = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString typed = split < 0 ? stored : QString::fromUtf8(bytes.mid(split + 1));

    const bool hashForm = PasswordForm::isHashForm(stored);
    if (hashForm) {
        FUZZ_CHECK(stored.startsWith(QLatin1String("$argon2id$")));
        FUZZ_CHECK(isPrintableAscii(stored));
        if (isCheapHash(stored)) {
            // Verified, never compared as text: the hash itself is no password.
            FUZZ_CHECK(!PasswordForm::matches(stored, stored));
            FUZZ_CHECK(LoginPassword::matches(stored, typed) == PasswordForm::matches(stored, typed));
        }
    } else {
        FUZZ_CHECK(PasswordForm::matches(stored, typed) == (stored == typed));
        FUZZ_CHECK(PasswordForm::matches(stored, stored));
        FUZZ_CHECK(LoginPassword::matches(stored, typed) == (stored == typed));
    }
    FUZZ_CHECK(!LoginPassword::matches(std::nullopt, typed));

    // What hash() makes is the hash form, and only the very text matches it.
    if (typed.size() <= 64) {
        const QString made = PasswordForm::hash(typed);
        FUZZ_CHECK(PasswordForm::isHashForm(made));
        FUZZ_CHECK(isPrintableAscii(made));
        FUZZ_CHECK(PasswordForm::matches(made, typed));
        FUZZ_CHECK(!PasswordForm::matches(made, typed + u' '));
        if (!typed.isEmpty())
            FUZZ_CHECK(!PasswordForm::matches(made, typed.left(typed.size() - 1)));
    }
    return 0;
}
