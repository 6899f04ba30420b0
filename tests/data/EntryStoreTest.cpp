/*
 * Checks the two gates an entry passes in EntryStore: checkStorable, which refuses an entry with a
 * message, and hasEmptyRequired, which only reports whether a required field is blank. Both tests
 * are table-driven. The _data slot lists inputs with the expected answer, and the test slot builds
 * an EntryValues from the row and compares. Neither test opens a ledger, so the rules are checked
 * on plain values alone.
 */
#include "EntryStoreTest.h"

#include "EntryStore.h"
#include "LedgerError.h"
#include "LedgerFixture.h"

#include <functional>
#include <QTest>
#include <sqlcipher/sqlite3.h>

namespace {

const QString kJournal = QStringLiteral("select * from shouzhi order by 编号");

EntryValues values(const QString& amount, const QString& item = QStringLiteral("餐饮--午餐"))
{
    // Each field is filled, so a test that overwrites one of them knows that the answer depends on
    // that field alone.
    return {QDate(2013, 2, 1),    QStringLiteral("支"),      item, amount, QStringLiteral("妈妈"),
            QStringLiteral("是"), QStringLiteral("公司食堂")};
}

} // namespace

void EntryStoreTest::checkStorableNamesTheFirstFault_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("fault");

    const QDate day(2013, 2, 1);
    const QString out = QStringLiteral("支"), in = QStringLiteral("收");
    const QString item = QStringLiteral("餐饮"), member = QStringLiteral("妈妈");
    // An empty fault marks an entry that must be accepted. The rows with limits come in pairs:
    // fifteen digits pass and sixteen fail, the last day of 9999 passes and the first of 10000
    // fails.
    QTest::newRow("expense") << day << out << item << "12.30" << member << "";
    QTest::newRow("income") << day << in << item << "8000" << member << "";
    QTest::newRow("trailing point") << day << out << item << "12." << member << "";
    QTest::newRow("fraction only") << day << out << item << ".5" << member << "";
    QTest::newRow("zero") << day << out << item << "0" << member << "";
    QTest::newRow("fifteen digits") << day << out << item << "999999999999999" << member << "";
    QTest::newRow("last four-digit year") << QDate(9999, 12, 31) << out << item << "1" << member << "";

    QTest::newRow("no date") << QDate() << out << item << "1" << member << "日期无效";
    QTest::newRow("five-digit year") << QDate(10000, 1, 1) << out << item << "1" << member << "日期无效";
    // Date and amount are both bad here, and only the date may be named. This row fixes the order
    // of the two checks.
    QTest::newRow("date before amount") << QDate() << out << item << "abc" << member << "日期无效";
    QTest::newRow("other direction") << day << "收入" << item << "1" << member << "方向必须是“收”或“支”";
    QTest::newRow("no direction") << day << "" << item << "1" << member << "方向必须是“收”或“支”";
    QTest::newRow("no item") << day << out << ""
                             << "1" << member << "项目不能为空";
    QTest::newRow("letters") << day << out << item << "abc" << member << "“abc”不是有效的金额";
    QTest::newRow("no amount") << day << out << item << "" << member << "“”不是有效的金额";
    QTest::newRow("lone point") << day << out << item << "." << member << "“.”不是有效的金额";
    QTest::newRow("two points") << day << out << item << "1.2.3" << member << "“1.2.3”不是有效的金额";
    QTest::newRow("negative") << day << out << item << "-5" << member << "“-5”不是有效的金额";
    QTest::newRow("exponent") << day << out << item << "1E3" << member << "“1E3”不是有效的金额";
    QTest::newRow("sixteen digits") << day << out << item << "1000000000000000" << member
                                    << "“1000000000000000”不是有效的金额";
    // QChar::isDigit also accepts full-width digits, so an amount check built on it would let this
    // row through.
    QTest::newRow("full-width digits") << day << out << item << "１２" << member << "“１２”不是有效的金额";
    QTest::newRow("no member") << day << out << item << "1"
                               << ""
                               << "成员不能为空";
}

void EntryStoreTest::checkStorableNamesTheFirstFault()
{
    QFETCH(QDate, date);
    QFETCH(QString, direction);
    QFETCH(QString, item);
    QFETCH(QString, amount);
    QFETCH(QString, member);
    QFETCH(QString, fault);

    // The sixth value and the empty last one are the same for each row, so a fault can only come
    // from the five fetched fields.
    const EntryValues entry{date, direction, item, amount, member, QStringLiteral("是"), QString()};
    QCOMPARE(LedgerFixture::faultOf([&] { EntryStore::checkStorable(entry); }), fault);
}

void EntryStoreTest::hasEmptyRequiredTrimsOnlyControlCodes_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("empty");

    // Fields: 0 direction, 1 item, 2 amount, 3 member, 4 remark.
    QTest::newRow("all filled") << 1 << "餐饮" << false;
    QTest::newRow("blank direction") << 0 << " " << true;
    QTest::newRow("tab item") << 1 << "\t \t" << true;
    QTest::newRow("blank amount") << 2 << "  " << true;
    QTest::newRow("newline member") << 3 << "\r\n" << true;
    QTest::newRow("empty member") << 3 << "" << true;
    QTest::newRow("empty remark") << 4 << "" << false;
    // QString::trimmed would strip the ideographic space U+3000 and leave nothing. The rule
    // expected here keeps it, so the item counts as filled.
    QTest::newRow("full-width blank item") << 1 << "\u3000" << false;
}

void EntryStoreTest::hasEmptyRequiredTrimsOnlyControlCodes()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(bool, empty);

    EntryValues entry = values(QStringLiteral("5"));
    // The order must match the field numbers listed in the _data slot, since the row's number
    // indexes this array directly.
    QString* fields[] = {&entry.direction, &entry.item, &entry.amount, &entry.member, &entry.remark};
    *fields[field] = text;
    QCOMPARE(EntryStore::hasEmptyRequired(entry), empty);
}
