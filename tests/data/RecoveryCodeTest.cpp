/*
 * Tests recovery codes of 40 characters from an alphabet of 32, shown as eight groups of five.
 * Generated codes are checked for form, spread and the way between plain and grouped; typed codes
 * for which slips are forgiven and which refused.
 */
#include "RecoveryCodeTest.h"

#include "RecoveryCode.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// An invented code that holds every character of the alphabet, 0 and 1 among them.
const QString kCode = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ01KM7QZ9");

} // namespace

void RecoveryCodeTest::generatedCodesAreGroupsOfTheAlphabet()
{
    // The letters I, L, O and U are left out, which leaves 10 digits and 22 letters.
    const QRegularExpression form(QStringLiteral("^([0-9A-HJKMNP-TV-Z]{5}-){7}[0-9A-HJKMNP-TV-Z]{5}$"));
    QSet<QString> seen;
    QSet<QChar> used;
    for (int i = 0; i < 200; ++i) {
        const QString code = RecoveryCode::generate();
        QVERIFY2(form.match(code).hasMatch(), qPrintable(code));
        QString plain = code;
        plain.remove(QLatin1Char('-'));
        QCOMPARE(RecoveryCode::normalized(code), plain);
        QCOMPARE(RecoveryCode::grouped(plain), code);
        seen.insert(code);
        for (const QChar c : plain)
            used.insert(c);
    }
    // With 32 to the power of 40 possible codes, a single repeat in 200 points to a broken random
    // source.
    QCOMPARE(seen.size(), 200);
    // 8000 draws leave no character of the 32 unused unless the draw is skewed.
    QCOMPARE(used.size(), 32);
}

void RecoveryCodeTest::normalizedReadsTheCodeAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code"); // empty: refused

    QString lower = kCode.toLower();
    QString misread = kCode;
    misread.replace(QLatin1Char('0'), QLatin1Char('O')).replace(QLatin1Char('1'), QLatin1Char('I'));
    misread[misread.lastIndexOf(QLatin1Char('I'))] = QLatin1Char('l');
    QString fullWidth;
    // Full-width forms lie at a fixed distance from ASCII: 0 is 0x30 and becomes U+FF10.
    for (const QChar c : kCode)
        fullWidth.append(QChar(c.unicode() - 0x21 + 0xff01));

    QTest::newRow("as shown") << RecoveryCode::grouped(kCode) << kCode;
    QTest::newRow("plain") << kCode << kCode;
    QTest::newRow("lower case") << lower << kCode;
    QTest::newRow("blanks, tabs and dashes")
        << QStringLiteral(" 01234 56789\tABCDE-FGHJK--MNPQR - STVWX\u3000YZ01K M7QZ9 ") << kCode;
    QTest::newRow("O for 0, I and l for 1") << misread << kCode;
    QTest::newRow("full-width, with a full-width dash")
        << fullWidth.left(20) + QStringLiteral("\uff0d") + fullWidth.mid(20) << kCode;
    // A code of the wrong length is refused, neither filled up nor cut to 40.
    QTest::newRow("39 characters") << kCode.left(39) << QString();
    QTest::newRow("41 characters") << kCode + QLatin1Char('0') << QString();
    QTest::newRow("U is no character of the code") << kCode.left(39) + QLatin1Char('U') << QString();
    QTest::newRow("a full stop") << kCode.left(20) + QLatin1Char('.') + kCode.mid(20) << QString();
    QTest::newRow("an underscore for a dash")
        << kCode.left(20) + QLatin1Char('_') + kCode.mid(20) << QString();
    QTest::newRow("a Chinese character") << kCode.left(39) + QStringLiteral("零") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void RecoveryCodeTest::normalizedReadsTheCodeAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, code);

    QCOMPARE(RecoveryCode::normalized(typed), code);
    if (code.isEmpty()) {
        QVERIFY(RecoveryCode::grouped(typed).isEmpty());
    } else {
        // grouped() takes the typed form directly, so all accepted spellings must end in this one.
        QCOMPARE(RecoveryCode::grouped(typed),
                 QStringLiteral("01234-56789-ABCDE-FGHJK-MNPQR-STVWX-YZ01K-M7QZ9"));
    }
}
