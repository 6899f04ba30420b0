#include "SchemaTest.h"

#include "LedgerFixture.h"
#include "TDataModule2.h"

#include <QRegularExpression>
#include <QTest>

using LedgerShapes::Shape;
Q_DECLARE_METATYPE(LedgerShapes::Shape)

namespace {

// Every object of the schema with its statement, in one order; blanks and
// quotes around names, which the engine keeps as they were typed, left out.
QStringList schemaOf(Ledger& ledger)
{
    QStringList objects;
    for (const QVariantList& row : LedgerFixture::rows(
             ledger,
             QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"))) {
        QStringList fields;
        for (const QVariant& field : row)
            fields << field.toString()
                          .remove(QLatin1Char('"'))
                          .remove(QRegularExpression(QStringLiteral("\\s")));
        objects << fields.join(QLatin1Char('|'));
    }
    return objects;
}

QList<QVariantList> journalOf(Ledger& ledger)
{
    return LedgerFixture::rows(ledger, QStringLiteral("SELECT * FROM shouzhi ORDER BY 编号"));
}

} // namespace

void SchemaTest::everyEarlierShapeMigratesToTheNewSchema_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::newRow("tables only") << Shape::TablesOnly;
    QTest::newRow("first indexes") << Shape::FirstIndexes;
    QTest::newRow("with imports") << Shape::WithImports;
    QTest::newRow("with kept totals") << Shape::WithTotals;
    QTest::newRow("covering indexes") << Shape::CoveringIndexes;
    QTest::newRow("with kept row count") << Shape::WithRowCount;
}

void SchemaTest::everyEarlierShapeMigratesToTheNewSchema()
{
    QFETCH(Shape, shape);
    LedgerFixture fresh;
    QStringList expected;
    {
        auto ledger = fresh.open();
        QCOMPARE(Schema::version(*ledger), Schema::kVersion);
        expected = schemaOf(*ledger);
    }

    LedgerFixture earlier(shape);
    QList<QVariantList> entries;
    {
        auto ledger = earlier.open();
        QCOMPARE(Schema::version(*ledger), 0);
        LedgerFixture::addEntry(*ledger, QStringLiteral("2013-02-01"), QStringLiteral("支"), 12.5);
        LedgerFixture::addEntry(*ledger, QStringLiteral("2013-02-03"), QStringLiteral("收"), 100.0,
                                QStringLiteral("工资"));
        LedgerFixture::addEntry(*ledger, QStringLiteral("2013-01-05"), QStringLiteral("支"), 3.0);
        entries = journalOf(*ledger);
    }
    {
        // The program's own opening migrates.
        TDataModule2 data(earlier.ledgerPath(), LedgerFixture::kKey);
        QCOMPARE(data.ADOQuery1().recordCount(), 3);
    }
    auto ledger = earlier.open();
    QCOMPARE(Schema::version(*ledger), Schema::kVersion);
    QCOMPARE(schemaOf(*ledger), expected);
    QCOMPARE(journalOf(*ledger), entries);
    QCOMPARE(LedgerFixture::rows(*ledger, QStringLiteral("SELECT 表名, 行数 FROM hangshu")),
             (QList<QVariantList>{{QStringLiteral("shouzhi"), qint64(3)}}));
    QCOMPARE(LedgerFixture::rows(*ledger, QStringLiteral("PRAGMA integrity_check")),
             (QList<QVariantList>{{QStringLiteral("ok")}}));
    // A second opening has nothing left to do.
    Schema::migrate(*ledger);
    QCOMPARE(schemaOf(*ledger), expected);
}

// A journal without a column an index needs: the migration stops, and not one
// of its steps stays in the file.
void SchemaTest::aFailedMigrationLeavesTheLedgerAsItWas()
{
    LedgerFixture earlier(Shape::TablesOnly);
    QStringList before;
    {
        auto ledger = earlier.open();
        ledger->exec(
            QStringLiteral("CREATE TABLE x (编号 INTEGER PRIMARY KEY AUTOINCREMENT, 日期 TEXT, 方向 TEXT,"
                           " 项目 TEXT, 金额 REAL, 是否必须 TEXT, 备注 TEXT);"
                           "DROP TABLE shouzhi; ALTER TABLE x RENAME TO shouzhi;"));
        before = schemaOf(*ledger);
    }
    QCOMPARE(LedgerFixture::faultOf([&] { TDataModule2 data(earlier.ledgerPath(), LedgerFixture::kKey); }),
             QStringLiteral("no such column: 成员"));
    auto ledger = earlier.open();
    QCOMPARE(Schema::version(*ledger), 0);
    QCOMPARE(schemaOf(*ledger), before);
}

void SchemaTest::aLedgerOfANewerVersionIsRefused()
{
    LedgerFixture fixture;
    QStringList before;
    {
        auto ledger = fixture.open();
        ledger->exec(QStringLiteral("PRAGMA user_version = %1").arg(Schema::kVersion + 1));
        ledger->exec(QStringLiteral("DROP TABLE daoru"));
        before = schemaOf(*ledger);
    }
    QCOMPARE(LedgerFixture::faultOf([&] { TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey); }),
             QStringLiteral("这个账簿由更新版本的栎川账簿写过（账簿版本 %1），本程序只能打开账簿版本 %2 "
                            "及以前的。请安装更新版本的程序，再打开它。")
                 .arg(Schema::kVersion + 1)
                 .arg(Schema::kVersion));
    auto ledger = fixture.open();
    QCOMPARE(Schema::version(*ledger), Schema::kVersion + 1);
    QCOMPARE(schemaOf(*ledger), before);
}

// The kept row count is derived from the journal: another program that drops
// it or replaces its table leaves a current ledger that gets it back whole.
void SchemaTest::aDroppedRowCountIsMadeAgain()
{
    LedgerFixture fixture;
    QStringList expected;
    {
        auto ledger = fixture.open();
        expected = schemaOf(*ledger);
        LedgerFixture::addEntry(*ledger, QStringLiteral("2013-02-01"), QStringLiteral("支"), 1.0);
        LedgerFixture::addEntry(*ledger, QStringLiteral("2013-02-02"), QStringLiteral("支"), 2.0);
    }
    for (const char* damage : {"DROP TRIGGER hangshu_shouzhi_delete",
                               "DROP TABLE hangshu; CREATE TABLE hangshu (名字 TEXT, 数 TEXT)"}) {
        {
            auto ledger = fixture.open();
            ledger->exec(QString::fromUtf8(damage));
        }
        TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
        QCOMPARE(schemaOf(data.ledger()), expected);
        QCOMPARE(LedgerFixture::rows(data.ledger(), QStringLiteral("SELECT 表名, 行数 FROM hangshu")),
                 (QList<QVariantList>{{QStringLiteral("shouzhi"), qint64(2)}}));
    }
}
