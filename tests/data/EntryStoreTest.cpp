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
    QTest::newRow("expense") << day << out << item << "12.30" << member << "";
    QTest::newRow("income") << day << in << item << "8000" << member << "";
    QTest::newRow("trailing point") << day << out << item << "12." << member << "";
    QTest::newRow("fraction only") << day << out << item << ".5" << member << "";
    QTest::newRow("zero") << day << out << item << "0" << member << "";
    QTest::newRow("fifteen digits") << day << out << item << "999999999999999" << member << "";
    QTest::newRow("last four-digit year") << QDate(9999, 12, 31) << out << item << "1" << member << "";

    QTest::newRow("no date") << QDate() << out << item << "1" << member << "日期无效";
    QTest::newRow("five-digit year") << QDate(10000, 1, 1) << out << item << "1" << member << "日期无效";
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
    QTest::newRow("full-width blank item") << 1 << "\u3000" << false;
}

void EntryStoreTest::hasEmptyRequiredTrimsOnlyControlCodes()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(bool, empty);

    EntryValues entry = values(QStringLiteral("5"));
    QString* fields[] = {&entry.direction, &entry.item, &entry.amount, &entry.member, &entry.remark};
    *fields[field] = text;
    QCOMPARE(EntryStore::hasEmptyRequired(entry), empty);
}

void EntryStoreTest::batchStoresTrimmedValuesAtCommit()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    const qint64 earlier =
        LedgerFixture::addEntry(*ledger, QStringLiteral("2013-01-20"), QStringLiteral("收"), 9);
    auto reader = fixture.open();
    const QString added =
        QStringLiteral("select 编号, 日期, 方向, 项目, 金额, typeof(金额), 成员, 是否必须, 备注 "
                       "from shouzhi where 编号 > %1 order by 编号")
            .arg(earlier);

    QList<qint64> keys;
    {
        EntryBatch batch(*ledger);
        keys << batch.add({QDate(2013, 2, 1), QStringLiteral(" 支\t"), QStringLiteral("  餐饮--午餐"),
                           QStringLiteral(" 12.30 "), QStringLiteral("妈妈\r\n"), QStringLiteral("是"),
                           QStringLiteral(" 公司食堂 ")});
        keys << batch.add({QDate(2012, 12, 31), QStringLiteral("收"), QStringLiteral("利息"),
                           QStringLiteral("0.1"), QStringLiteral("爸爸"), QStringLiteral("否"), QString()});
        keys << batch.add({QDate(2013, 2, 1), QStringLiteral("支"), QStringLiteral("房租"),
                           QStringLiteral("123456789012345"), QStringLiteral("爸爸"), QStringLiteral("是"),
                           QStringLiteral("\u3000整年")});
        // What no ledger text may hold goes before the trim: the blank after it is trimmed too.
        keys << batch.add({QDate(2013, 2, 2), QStringLiteral("支\uFFFE"), QStringLiteral("餐饮\uFFFF"),
                           QStringLiteral("5\uFDD0"), QStringLiteral("妈妈"), QStringLiteral("是"),
                           QStringLiteral("\uFFFF 备注\uFFFE")});
        // Nothing shows elsewhere before the commit.
        QCOMPARE(LedgerFixture::rows(*reader, added).size(), 0);
        batch.commit();
    }
    QCOMPARE(keys, (QList<qint64>{earlier + 1, earlier + 2, earlier + 3, earlier + 4}));

    const QList<QVariantList> expected{
        {keys[0], "2013-02-01", "支", "餐饮--午餐", 12.3, "real", "妈妈", "是", "公司食堂"},
        {keys[1], "2012-12-31", "收", "利息", 0.1, "real", "爸爸", "否", ""},
        {keys[2], "2013-02-01", "支", "房租", 123456789012345.0, "real", "爸爸", "是", "\u3000整年"},
        {keys[3], "2013-02-02", "支", "餐饮", 5.0, "real", "妈妈", "是", "备注"},
    };
    const QList<QVariantList> stored = LedgerFixture::rows(*reader, added);
    QCOMPARE(stored.size(), expected.size());
    for (int row = 0; row < stored.size(); ++row) {
        QCOMPARE(stored[row].size(), expected[row].size());
        for (int column = 0; column < stored[row].size(); ++column)
            QCOMPARE(stored[row][column].toString(), expected[row][column].toString());
    }
    // An empty remark is stored as an empty text, as the entry page stores it.
    QCOMPARE(LedgerFixture::rows(*reader, QStringLiteral("select count(*) from shouzhi where 备注 is null")),
             (QList<QVariantList>{{qint64(0)}}));
}

void EntryStoreTest::batchGivenUpLeavesTheJournalUnchanged_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("fault");

    QTest::newRow("refused by the rules") << true << "“1.2.3”不是有效的金额";
    QTest::newRow("refused by the table") << false << "CHECK constraint failed: shouzhi";
}

void EntryStoreTest::batchGivenUpLeavesTheJournalUnchanged()
{
    QFETCH(bool, checked);
    QFETCH(QString, fault);

    LedgerFixture fixture;
    auto ledger = fixture.open();
    LedgerFixture::addEntry(*ledger, QStringLiteral("2013-01-20"), QStringLiteral("收"), 9);
    const QList<QVariantList> before = LedgerFixture::rows(*ledger, kJournal);
    {
        EntryBatch batch(*ledger);
        batch.add(values(QStringLiteral("5")));
        batch.addUnchecked(QStringLiteral("2013-02-02"), QStringLiteral("支"), QStringLiteral("买菜"), 7.5,
                           QStringLiteral("妈妈"), QStringLiteral("否"), QString());
        const QString text = LedgerFixture::faultOf([&] {
            if (checked)
                batch.add(values(QStringLiteral("1.2.3")));
            else
                batch.addUnchecked(QStringLiteral("2013-02-30"), QStringLiteral("支"), QStringLiteral("买菜"),
                                   1, QStringLiteral("妈妈"), QStringLiteral("否"), QString());
        });
        QVERIFY2(text.startsWith(fault), qPrintable(text));
        // The batch stays usable after a refused row; the caller gives up here.
        batch.add(values(QStringLiteral("6")));
    }
    QCOMPARE(LedgerFixture::rows(*ledger, kJournal), before);
    QCOMPARE(LedgerFixture::rows(*fixture.open(), kJournal), before);
    QVERIFY(sqlite3_get_autocommit(ledger->handle()));
}

void EntryStoreTest::batchOnABusyFileFailsAtOnce()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    auto other = fixture.open();
    other->exec(QStringLiteral("BEGIN IMMEDIATE"));
    sqlite3_busy_timeout(ledger->handle(), 50);

    // The constructor itself fails, before any row is offered.
    QCOMPARE(LedgerFixture::faultOf([&] { EntryBatch batch(*ledger); }),
             QStringLiteral("database is locked"));
    QVERIFY(sqlite3_get_autocommit(ledger->handle()));
    other->exec(QStringLiteral("ROLLBACK"));
    QCOMPARE(LedgerFixture::rows(*ledger, kJournal).size(), 0);

    // Once the other program lets go, a batch goes through.
    EntryBatch batch(*ledger);
    batch.add(values(QStringLiteral("5")));
    batch.commit();
    QCOMPARE(LedgerFixture::rows(*other, kJournal).size(), 1);
}

void EntryStoreTest::failedCommitRollsTheBatchBack()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    LedgerFixture::addEntry(*ledger, QStringLiteral("2013-01-20"), QStringLiteral("收"), 9);
    const QList<QVariantList> before = LedgerFixture::rows(*ledger, kJournal);
    sqlite3_busy_timeout(ledger->handle(), 50);

    auto other = fixture.open();
    EntryBatch batch(*ledger);
    batch.add(values(QStringLiteral("5")));
    {
        // A reader in the middle of a statement keeps the commit from writing the file.
        Statement reading(*other, kJournal);
        QVERIFY(reading.step());
        QCOMPARE(LedgerFixture::faultOf([&] { batch.commit(); }), QStringLiteral("database is locked"));
    }
    QVERIFY(sqlite3_get_autocommit(ledger->handle()));
    QCOMPARE(LedgerFixture::faultOf([&] { batch.add(values(QStringLiteral("6"))); }),
             QStringLiteral("这批记录的写入已经结束"));
    QCOMPARE(LedgerFixture::faultOf([&] { batch.commit(); }), QStringLiteral("这批记录的写入已经结束"));
    QCOMPARE(LedgerFixture::rows(*other, kJournal), before);
    QCOMPARE(LedgerFixture::rows(*ledger, kJournal), before);
}
