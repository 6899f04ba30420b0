/*
 * Checks PasswordForm on its own, without a database. Texts made by hash are passed to isHashForm
 * and matches next to plain and malformed ones, which shows that a stored value is first
 * classified and then either verified as a hash or compared literally.
 */
#include "PasswordFormTest.h"

#include "PasswordForm.h"

#include <QTest>

void PasswordFormTest::hashFormIsToldApartFromPlainValues_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("hashForm");

    QTest::newRow("made by hash") << PasswordForm::hash(QStringLiteral("abc")) << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("plain") << QStringLiteral("123456") << false;
    // The prefix alone does not make a hash, nor does the prefix with garbage after it. Such a
    // value counts as a plain password that happens to start that way.
    QTest::newRow("prefix only") << QStringLiteral("$argon2id$") << false;
    QTest::newRow("prefix and garbage") << QStringLiteral("$argon2id$garbage") << false;
    QTest::newRow("other algorithm") << QStringLiteral("$2y$10$abcdefghijklmnopqrstuv") << false;
    QTest::newRow("Chinese plain") << QStringLiteral("栎川") << false;
}

void PasswordFormTest::hashFormIsToldApartFromPlainValues()
{
    QFETCH(QString, stored);
    QFETCH(bool, hashForm);
    QCOMPARE(PasswordForm::isHashForm(stored), hashForm);
}

void PasswordFormTest::matchesChecksTheTypedText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("match");

    const QString hashed = PasswordForm::hash(QStringLiteral("Secret1"));
    QTest::newRow("hash, right text") << hashed << QStringLiteral("Secret1") << true;
    QTest::newRow("hash, wrong text") << hashed << QStringLiteral("Secret2") << false;
    QTest::newRow("hash, other case") << hashed << QStringLiteral("secret1") << false;
    QTest::newRow("hash, trailing blank") << hashed << QStringLiteral("Secret1 ") << false;
    QTest::newRow("hash, empty text") << hashed << QString() << false;
    // Typing the stored hash text must fail: a value in hash form is verified and never compared
    // as plain text.
    QTest::newRow("hash, the hash itself") << hashed << hashed << false;

    // Text outside ASCII has to survive hashing whole; leaving out the last of its four characters
    // must already fail.
    const QString chinese = PasswordForm::hash(QStringLiteral("栎川账簿"));
    QTest::newRow("Chinese hash, right text") << chinese << QStringLiteral("栎川账簿") << true;
    QTest::newRow("Chinese hash, one character less") << chinese << QStringLiteral("栎川账") << false;

    // An empty password hashes to a normal hash text, which accepts empty input and nothing
    // longer.
    const QString empty = PasswordForm::hash(QString());
    QTest::newRow("hash of empty, empty text") << empty << QString() << true;
    QTest::newRow("hash of empty, some text") << empty << QStringLiteral("a") << false;

    QTest::newRow("plain, exact") << QStringLiteral("abc123") << QStringLiteral("abc123") << true;
    QTest::newRow("plain, other case") << QStringLiteral("abc123") << QStringLiteral("ABC123") << false;
    QTest::newRow("plain, trailing blank") << QStringLiteral("abc123") << QStringLiteral("abc123 ") << false;
    QTest::newRow("plain Chinese, exact") << QStringLiteral("栎川") << QStringLiteral("栎川") << true;
    QTest::newRow("plain empty, empty text") << QString() << QString() << true;
    QTest::newRow("plain empty, some text") << QString() << QStringLiteral("x") << false;
    // Since isHashForm refuses this text, matches falls back to literal comparison, and the same
    // text typed is accepted.
    QTest::newRow("broken hash compared as plain")
        << QStringLiteral("$argon2id$garbage") << QStringLiteral("$argon2id$garbage") << true;
}

void PasswordFormTest::matchesChecksTheTypedText()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, match);
    QCOMPARE(PasswordForm::matches(stored, typed), match);
}

void PasswordFormTest::hashesOfOnePasswordDiffer()
{
    // Salted: the same password never gives the same stored text twice.
    const QString first = PasswordForm::hash(QStringLiteral("Secret1"));
    const QString second = PasswordForm::hash(QStringLiteral("Secret1"));
    // Pins the prefix that the hash form cases above rely on; a different one would no longer fit
    // them.
    QVERIFY(first.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(first != second);
    QVERIFY(!first.contains(QLatin1String("Secret1")));
}
