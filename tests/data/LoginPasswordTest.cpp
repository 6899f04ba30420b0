/*
 * Drives LoginPassword against the userpwd table of a database that LedgerFixture opens. Each test
 * stores its own rows, calls checkLogin, set or change through a Dataset, and reads the table
 * back, so both the answer and the stored text are checked. Hash texts differ from call to call,
 * so a new one is judged with PasswordForm::isHashForm and matches and not compared with a fixed
 * text. Every data row gets a fresh fixture, so no row sees what another one stored.
 */
#include "LoginPasswordTest.h"

#include "Dataset.h"
#include "LedgerFixture.h"
#include "LoginPassword.h"
#include "PasswordForm.h"

#include <QTest>

namespace {

// Replaces the rows of userpwd; an invalid QVariant stores null.
void storeRows(Ledger& ledger, const QVariantList& values)
{
    ledger.exec(QStringLiteral("DELETE FROM userpwd"));
    // Insertion order matters: the login cases expect the first value to count and the second to
    // be ignored.
    for (const QVariant& value : values) {
        Statement insert(ledger, QStringLiteral("INSERT INTO userpwd (pwd) VALUES (:p)"));
        insert.bind(QStringLiteral("p"), value);
        insert.step();
    }
}

// Returns one value per row, a null column as a null QVariant. Callers compare by position with
// the list given to storeRows, so the rows have to come back in insertion order.
QVariantList storedRows(Ledger& ledger)
{
    QVariantList values;
    for (const QVariantList& row : LedgerFixture::rows(ledger, QStringLiteral("SELECT pwd FROM userpwd")))
        values << row.value(0);
    return values;
}

} // namespace

// Each row gives the table contents, the typed text and the expected answer. Rows cover hash form,
// plain text, null and an empty table, since a login has to cope with each of them.
void LoginPasswordTest::loginChecksTheFirstRow_data()
{
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    const QVariant hashed = PasswordForm::hash(QStringLiteral("Secret 1"));
    QTest::newRow("hash, right") << QVariantList{hashed} << QStringLiteral("Secret 1") << true;
    QTest::newRow("hash, wrong") << QVariantList{hashed} << QStringLiteral("Secret 2") << false;
    QTest::newRow("hash, other case") << QVariantList{hashed} << QStringLiteral("secret 1") << false;
    QTest::newRow("hash, trailing blank") << QVariantList{hashed} << QStringLiteral("Secret 1 ") << false;
    QTest::newRow("plain, right") << QVariantList{QStringLiteral("老密码")} << QStringLiteral("老密码")
                                  << true;
    QTest::newRow("plain, other case")
        << QVariantList{QStringLiteral("abc")} << QStringLiteral("ABC") << false;
    // This value is empty but not null, so it is stored as text and an empty entry matches it. The
    // next row stores a real null, which must refuse the same entry.
    QTest::newRow("plain empty, empty typed")
        << QVariantList{QString(QLatin1String(""))} << QString() << true;
    QTest::newRow("null, empty typed") << QVariantList{QVariant()} << QString() << false;
    QTest::newRow("no row, empty typed") << QVariantList{} << QString() << false;
    // Only the first row counts: "one" is accepted, while "two" is refused in the next case
    // although it is stored.
    QTest::newRow("two rows, the first")
        << QVariantList{QStringLiteral("one"), QStringLiteral("two")} << QStringLiteral("one") << true;
    QTest::newRow("two rows, the second")
        << QVariantList{QStringLiteral("one"), QStringLiteral("two")} << QStringLiteral("two") << false;
    // With equal values, an update that picked its row by the text would rewrite both. The check
    // below expects the second "same" to stay plain.
    QTest::newRow("two equal plain rows")
        << QVariantList{QStringLiteral("same"), QStringLiteral("same")} << QStringLiteral("same") << true;
}

void LoginPasswordTest::loginChecksTheFirstRow()
{
    QFETCH(QVariantList, rows);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    LedgerFixture fixture;
    QVERIFY(fixture.isValid());
    auto ledger = fixture.open();
    storeRows(*ledger, rows);

    Dataset query(*ledger);
    QCOMPARE(LoginPassword::checkLogin(query, typed), accepted);

    // An accepted plain first row is rewritten in hash form; nothing else changes.
    const QVariantList after = storedRows(*ledger);
    QCOMPARE(after.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        // For rows "one" and "two" with "one" typed, index 0 is accepted and not in hash form, so
        // it must have been upgraded; index 1 must still read "two". After a refused login no row
        // counts as upgraded.
        const bool upgraded = i == 0 && accepted && !PasswordForm::isHashForm(rows[0].toString());
        if (!upgraded) {
            QCOMPARE(after[i], rows[i]);
            continue;
        }
        QVERIFY(PasswordForm::isHashForm(after[i].toString()));
        QVERIFY(PasswordForm::matches(after[i].toString(), typed));
    }
    // The next login takes the same text again.
    QCOMPARE(LoginPassword::checkLogin(query, typed), accepted);
}

// rowsAfter is the expected row count: set keeps the number of rows, except that an empty table
// gains one.
void LoginPasswordTest::setHashesEveryRow_data()
{
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("rowsAfter");

    QTest::newRow("one hashed row") << QVariantList{PasswordForm::hash(QStringLiteral("old"))}
                                    << QStringLiteral("新密码 2") << 1;
    QTest::newRow("plain row") << QVariantList{QStringLiteral("old")} << QStringLiteral("new") << 1;
    QTest::newRow("null row") << QVariantList{QVariant()} << QStringLiteral("new") << 1;
    // With nothing to update, set has to insert a row; otherwise nobody could log in afterwards.
    QTest::newRow("no row") << QVariantList{} << QStringLiteral("new") << 1;
    QTest::newRow("two rows") << QVariantList{QStringLiteral("old"), QStringLiteral("other")}
                              << QStringLiteral("new") << 2;
    // An empty password is allowed and is still stored as a hash, not as empty text.
    QTest::newRow("empty password") << QVariantList{QStringLiteral("old")} << QString() << 1;
}

void LoginPasswordTest::setHashesEveryRow()
{
    QFETCH(QVariantList, rows);
    QFETCH(QString, password);
    QFETCH(int, rowsAfter);
    LedgerFixture fixture;
    QVERIFY(fixture.isValid());
    auto ledger = fixture.open();
    storeRows(*ledger, rows);

    Dataset query(*ledger);
    LoginPassword::set(query, password);

    const QVariantList after = storedRows(*ledger);
    QCOMPARE(after.size(), rowsAfter);
    for (const QVariant& value : after) {
        QVERIFY(PasswordForm::isHashForm(value.toString()));
        QVERIFY(PasswordForm::matches(value.toString(), password));
        // Shows that the former password is gone from every row, not just the first. It holds only
        // while no data row uses "old" as its new password.
        QVERIFY(!PasswordForm::matches(value.toString(), QStringLiteral("old")));
    }
    QVERIFY(LoginPassword::checkLogin(query, password));
}

// A change needs the right current password and two equal new ones. The last column is what
// checkLogin must take afterwards: the new text without blanks at its ends, or the old password
// after a refusal. A null text there means that no login works.
void LoginPasswordTest::changeChecksInOrderAndStoresTrimmed_data()
{
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("again");
    QTest::addColumn<bool>("changed");
    // What the login accepts afterwards.
    QTest::addColumn<QString>("accepted");

    const QVariantList hashed{PasswordForm::hash(QStringLiteral("Old 1"))};
    QTest::newRow("right, equal") << hashed << "Old 1"
                                  << "New 2"
                                  << "New 2" << true << "New 2";
    // Both entries are equal as typed, so the change goes through, and " \tNew 2  " is stored as
    // "New 2".
    QTest::newRow("blanks around the new one") << hashed << "Old 1"
                                               << " \tNew 2  "
                                               << " \tNew 2  " << true << "New 2";
    // U+3000 is not stripped, although QString::trimmed would remove it. The login afterwards
    // needs it typed again.
    QTest::newRow("full-width blank stays") << hashed << "Old 1"
                                            << "\u3000New"
                                            << "\u3000New" << true << "\u3000New";
    // Qt Test turns the literal "" into an empty QString that is not null, so the test expects a
    // login with empty text to work. The "no row" case passes QString() to mean the opposite.
    QTest::newRow("empty new one") << hashed << "Old 1"
                                   << ""
                                   << "" << true << "";
    // The new entries are compared before trimming: "New 2" and "New 2 " would be equal
    // afterwards, yet the change is refused.
    QTest::newRow("new ones differ by a trailing blank") << hashed << "Old 1"
                                                         << "New 2"
                                                         << "New 2 " << false << "Old 1";
    QTest::newRow("new ones differ in case") << hashed << "Old 1"
                                             << "New 2"
                                             << "new 2" << false << "Old 1";
    QTest::newRow("wrong current") << hashed << "Old 2"
                                   << "New 2"
                                   << "New 2" << false << "Old 1";
    QTest::newRow("current in other case") << hashed << "old 1"
                                           << "New 2"
                                           << "New 2" << false << "Old 1";
    // Trimming applies to the new password only, so a blank after the right current one makes it
    // wrong.
    QTest::newRow("current not trimmed") << hashed << "Old 1 "
                                         << "New 2"
                                         << "New 2" << false << "Old 1";
    QTest::newRow("plain current") << QVariantList{QStringLiteral("旧的")} << "旧的"
                                   << "New 2"
                                   << "New 2" << true << "New 2";
    QTest::newRow("no row") << QVariantList{} << ""
                            << ""
                            << "" << false << QString();
    QTest::newRow("plain empty current") << QVariantList{QString(QLatin1String(""))} << ""
                                         << "x"
                                         << "x" << true << "x";
}

void LoginPasswordTest::changeChecksInOrderAndStoresTrimmed()
{
    QFETCH(QVariantList, rows);
    QFETCH(QString, current);
    QFETCH(QString, newPassword);
    QFETCH(QString, again);
    QFETCH(bool, changed);
    QFETCH(QString, accepted);
    LedgerFixture fixture;
    QVERIFY(fixture.isValid());
    auto ledger = fixture.open();
    storeRows(*ledger, rows);

    Dataset query(*ledger);
    QCOMPARE(LoginPassword::change(query, current, newPassword, again), changed);
    // A refused change must not touch the table, not even by storing the same password under a new
    // hash.
    if (!changed)
        QCOMPARE(storedRows(*ledger), rows);
    // A null text: nothing is accepted, not even the current one.
    QCOMPARE(LoginPassword::checkLogin(query, accepted.isNull() ? current : accepted), !accepted.isNull());
    // Holds only for the row with blanks around the new password: the login does not trim, so the
    // text as typed is refused.
    if (changed && accepted != newPassword)
        QVERIFY(!LoginPassword::checkLogin(query, newPassword));
    // The old password must stop working, so a data row that expects a change needs a new password
    // different from the current one.
    if (changed)
        QVERIFY(!LoginPassword::checkLogin(query, current));
}
