#include "RecoveryCode.h"

#include "LedgerError.h"

#include <sodium.h>

namespace RecoveryCode {
namespace {

// Crockford's base32: digits and the letters without I, L, O and U.
constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int kLength = kGroups * kGroupLength;

bool inAlphabet(char16_t c)
{
    for (const char letter : kAlphabet)
        if (letter != '\0' && char16_t(letter) == c)
            return true;
    return false;
}

bool isDash(char16_t c)
{
    // The ASCII hyphen and the dashes a Chinese input method types in its place.
    return c == u'-' || (c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0xff0d;
}

} // namespace

QString generate()
{
    if (sodium_init() < 0)
        throw LedgerError(QStringLiteral("无法初始化密码库"));
    QString code;
    code.reserve(kLength);
    for (int i = 0; i < kLength; ++i)
        code.append(QLatin1Char(kAlphabet[randombytes_uniform(32)]));
    return grouped(code);
}

QString normalized(const QString& typed)
{
    QString code;
    code.reserve(kLength);
    for (const QChar ch : typed) {
        char16_t c = ch.unicode();
        if (ch.isSpace() || isDash(c))
            continue;
        // Full-width letters and digits, as a Chinese input method may type them.
        if (c >= 0xff01 && c <= 0xff5e)
            c = char16_t(c - 0xff01 + 0x21);
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        if (c == u'O')
            c = u'0';
        else if (c == u'I' || c == u'L')
            c = u'1';
        if (!inAlphabet(c) || code.size() == kLength)
            return {};
        code.append(QChar(c));
    }
    if (code.size() != kLength)
        return {};
    return code;
}

QString grouped(const QString& code)
{
    const QString plain = normalized(code);
    if (plain.isEmpty())
        return {};
    QString text;
    text.reserve(kLength + kGroups - 1);
    for (int group = 0; group < kGroups; ++group) {
        if (group > 0)
            text.append(QLatin1Char('-'));
        text.append(plain.mid(group * kGroupLength, kGroupLength));
    }
    return text;
}

} // namespace RecoveryCode
