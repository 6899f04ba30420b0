/*
 * Checks that opening a ledger through TDataModule2 brings earlier shapes to the current schema,
 * makes dropped derived tables and triggers again, and leaves the file as it was when the opening
 * is refused or fails. LedgerFixture::open() gives the ledger without migrating it, so a test
 * first prepares or damages the file in a block of its own, and the handle is gone at the end of
 * that block. TDataModule2 then opens the same path, and the outcome is compared with schemaOf and
 * row snapshots taken earlier.
 */
#include "SchemaTest.h"

#include "DailySums.h"
#include "ImportedRows.h"
#include "ImportHistory.h"
#include "LedgerFixture.h"
#include "MonthlySums.h"
#include "TDataModule2.h"

#include <QRegularExpression>
#include <QTest>

using LedgerShapes::Shape;
// Lets the test table carry a Shape, since QTest::addColumn needs a type known to the meta-type
// system. The macro must stand at global scope, hence outside the unnamed namespace.
Q_DECLARE_METATYPE(LedgerShapes::Shape)

namespace {

// Every object of the schema with its statement, in one order; blanks and
// quotes around names, which the engine keeps as they were typed, left out.
QStringList schemaOf(Ledger& ledger)
{
    QStringList objects;
    // Sorting by type and name makes the list independent of the order in which objects were
    // created, which may differ between a migrated ledger and a new one.
    for (const QVariantList& row : LedgerFixture::rows(
             ledger,
             QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"))) {
        QStringList fields;
        // A statement such as CREATE TABLE "t" (a TEXT) becomes CREATETABLEt(aTEXT). The indexes
        // SQLite makes by itself for keys have NULL as their statement; it turns into empty text,
        // so they are still compared by name and table.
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
    // All columns are read, so a migration that added, dropped or reordered a column of the
    // journal would show as well as one that changed a value. The order by key makes two snapshots
    // comparable row by row.
    return LedgerFixture::rows(ledger, QStringLiteral("SELECT * FROM shouzhi ORDER BY 编号"));
}

} // namespace

void SchemaTest::everyEarlierShapeMigratesToTheNewSchema_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<int>("version");
    // Six shapes share version 0, so the number alone does not tell a migration which tables and
    // indexes are already there; its steps have to cope with each of these starting points.
    QTest::newRow("tables only") << Shape::TablesOnly << 0;
    QTest::newRow("first indexes") << Shape::FirstIndexes << 0;
    QTest::newRow("with imports") << Shape::WithImports << 0;
    QTest::newRow("with kept totals") << Shape::WithTotals << 0;
    QTest::newRow("covering indexes") << Shape::CoveringIndexes << 0;
    QTest::newRow("with kept row count") << Shape::WithRowCount << 0;
    QTest::newRow("version 1") << Shape::Version1 << 1;
    QTest::newRow("version 2") << Shape::Version2 << 2;
    QTest::newRow("version 3") << Shape::Version3 << 3;
    QTest::newRow("version 4") << Shape::Version4 << 4;
    QTest::newRow("version 5") << Shape::Version5 << 5;
}

void SchemaTest::everyEarlierShapeMigratesToTheNewSchema()
{
    QFETCH(Shape, shape);
    QFETCH(int, version);
    // The reference: a ledger made directly in the current shape, whose schema each migrated one
    // must equal.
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
        // Shows that the fixture's own opening does not migrate; otherwise the rest of the test
        // would start from a current ledger and prove nothing.
        QCOMPARE(Schema::version(*ledger), version);
        // Two months and both directions, with the earliest date added last: the sums below must
        // fall into three groups, and key order differs from date order.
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
    // Opened again through the fixture, so the checks read what the migration left in the file and
    // not the state of the data module.
    auto ledger = earlier.open();
    QCOMPARE(Schema::version(*ledger), Schema::kVersion);
    QCOMPARE(schemaOf(*ledger), expected);
    QCOMPARE(journalOf(*ledger), entries);
    // The count must be right even for shapes that kept none, so the migration has to count the
    // rows already there.
    QCOMPARE(LedgerFixture::rows(*ledger, QStringLiteral("SELECT 表名, 行数 FROM hangshu")),
             (QList<QVariantList>{{QStringLiteral("shouzhi"), qint64(3)}}));
    // SQLite answers with a single row "ok" when it finds no fault; this also covers indexes that
    // do not agree with their tables.
    QCOMPARE(LedgerFixture::rows(*ledger, QStringLiteral("PRAGMA integrity_check")),
             (QList<QVariantList>{{QStringLiteral("ok")}}));
    // The kept monthly sums start stale and are built at the first statistics read.
    QCOMPARE(LedgerFixture::rows(*ledger, QStringLiteral("SELECT 有效 FROM tongjihuizongzhuangtai")),
             (QList<QVariantList>{{qint64(0)}}));
    QVERIFY(MonthlySums(*ledger).ensureCurrent());
    // Adding up per month and direction keeps the check independent of how finely tongjihuizong
    // divides its rows.
    QCOMPARE(
        LedgerFixture::rows(*ledger, QStringLiteral("SELECT 月份, 方向, exact_sum(合计) FROM tongjihuizong "
                                                    "GROUP BY 1, 2 ORDER BY 1, 2")),
        (QList<QVariantList>{{QStringLiteral("2013-01"), QStringLiteral("支"), 3.0},
                             {QStringLiteral("2013-02"), QStringLiteral("支"), 12.5},
                             {QStringLiteral("2013-02"), QStringLiteral("收"), 100.0}}));
    // So do the kept daily sums.
    QCOMPARE(LedgerFixture::rows(*ledger, QStringLiteral("SELECT 有效 FROM tongjirizhuangtai")),
             (QList<QVariantList>{{qint64(0)}}));
    QVERIFY(DailySums(*ledger).ensureCurrent());
    // The sums are kept as decimal text, digits and a power of ten, and not as floating-point
    // numbers: 12.5 is 125E-1 (125 times 0.1) and 100 is 100E0. Each day has a single entry, so
    // all its counts are 1.
    QCOMPARE(LedgerFixture::rows(*ledger,
                                 QStringLiteral("SELECT 日期, 方向, 笔数, 合计, 项目数, 成员数, 组数 FROM "
                                                "tongjiri ORDER BY 1, 2")),
             (QList<QVariantList>{{QStringLiteral("2013-01-05"), QStringLiteral("支"), qint64(1),
                                   QStringLiteral("3E0"), qint64(1), qint64(1), qint64(1)},
                                  {QStringLiteral("2013-02-01"), QStringLiteral("支"), qint64(1),
                                   QStringLiteral("125E-1"), qint64(1), qint64(1), qint64(1)},
                                  {QStringLiteral("2013-02-03"), QStringLiteral("收"), qint64(1),
                                   QStringLiteral("100E0"), qint64(1), qint64(1), qint64(1)}}));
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
        // Puts a journal without 成员 in place of the real one by way of a renamed table. The
        // version stays 0, so the next opening still runs the steps and meets the gap.
        ledger->exec(
            QStringLiteral("CREATE TABLE x (编号 INTEGER PRIMARY KEY AUTOINCREMENT, 日期 TEXT, 方向 TEXT,"
                           " 项目 TEXT, 金额 REAL, 是否必须 TEXT, 备注 TEXT);"
                           "DROP TABLE shouzhi; ALTER TABLE x RENAME TO shouzhi;"));
        before = schemaOf(*ledger);
    }
    // The comparison is exact, so the fault has to be the missing column and not some other error
    // met on the way.
    QCOMPARE(LedgerFixture::faultOf([&] { TDataModule2 data(earlier.ledgerPath(), LedgerFixture::kKey); }),
             QStringLiteral("no such column: 成员"));
    auto ledger = earlier.open();
    // Version and schema are checked together: a version raised although the steps were undone
    // would make later openings skip them.
    QCOMPARE(Schema::version(*ledger), 0);
    QCOMPARE(schemaOf(*ledger), before);
}

// Version 1 kept no batches: its records are grouped by source, entries one
// after another and times each within a minute of the row before.
void SchemaTest::importsOfVersion1BecomeBatches()
{
    LedgerFixture earlier(Shape::Version1);
    QList<QVariantList> records;
    {
        auto ledger = earlier.open();
        // One journal entry and, where source is set, its import record. The table below relies on
        // entries getting the keys 1 to 8 in the order they are listed, so inserting or moving a
        // row shifts the keys used further down.
        struct Row
        {
            const char *date, *direction;
            double amount;
            const char *source, *id, *time; // no source: an entry made by hand
        };
        // The expected batches are 1 with A1 to A3, 2 with A4, 3 with W1, and 4 with W2 and W3. A
        // gap is measured from the row before and not from the start of the batch, so A3 still
        // belongs to batch 1. W2 comes only 5 s after W1, yet the manual entry with key 6 lies
        // between them and starts a new batch.
        const Row rows[] = {
            {"2024-03-01", "支", 12.5, "alipay", "A1", "2024-03-10 20:15:00"},
            {"2024-03-02", "支", 30, "alipay", "A2", "2024-03-10 20:15:40"},
            {"2024-03-02", "收", 8000, "alipay", "A3", "2024-03-10 20:16:30"}, // 90 s after A1, 50 s after A2
            {"2024-03-05", "支", 6, "alipay", "A4", "2024-03-12 08:00:00"},    // the next import of the bill
            {"2024-03-05", "支", 18, "wechat", "W1", "2024-03-12 08:00:00"},   // another source
            {"2024-03-06", "支", 7, nullptr, nullptr, nullptr},
            {"2024-03-06", "支", 9, "wechat", "W2", "2024-03-12 08:00:05"}, // after an entry of its own
            {"2024-03-07", "支", 4, "wechat", "W3", "2024-03-12 08:00:05"},
        };
        for (const Row& row : rows) {
            const qint64 key = LedgerFixture::addEntry(*ledger, QString::fromUtf8(row.date),
                                                       QString::fromUtf8(row.direction), row.amount);
            // The manual entry has used up a key by now, which is what breaks the run between W1
            // and W2; it just gets no record.
            if (!row.source)
                continue;
            Statement record(
                *ledger,
                QStringLiteral("INSERT INTO daoru (来源, 交易号, 编号, 导入时间) VALUES (?, ?, ?, ?)"));
            record.bind(1, QString::fromUtf8(row.source));
            record.bind(2, QString::fromUtf8(row.id));
            record.bind(3, key);
            record.bind(4, QString::fromUtf8(row.time));
            record.step();
        }
        // Done after the records are written, so W3 keeps a record that points to no entry. The
        // migration must still put it in a batch.
        ledger->exec(QStringLiteral("DELETE FROM shouzhi WHERE 编号 = 8")); // W3's entry, deleted by hand
        // The columns are named so that the same query can run on the migrated daoru, which also
        // holds a 指纹 column; the old values must come through unchanged.
        records =
            LedgerFixture::rows(*ledger, QStringLiteral("SELECT 来源, 交易号, 编号, 导入时间 FROM daoru "
                                                        "ORDER BY 来源, 交易号"));
    }

    TDataModule2 data(earlier.ledgerPath(), LedgerFixture::kKey);
    // Refers into data, so data has to outlive each use of it below.
    Ledger& ledger = data.ledger();
    QCOMPARE(Schema::version(ledger), Schema::kVersion);
    QCOMPARE(LedgerFixture::rows(ledger, QStringLiteral("SELECT 来源, 交易号, 编号, 导入时间 FROM daoru "
                                                        "ORDER BY 来源, 交易号")),
             records);
    QList<QVariantList> listed;
    for (const ImportHistory::Import& import : ImportHistory::list(ledger))
        listed << QVariantList{import.id, import.source, import.fileName,
                               import.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), import.entries};
    // Version 1 did not record which file an import came from, so the migrated batches show this
    // constant as their file name.
    const QString unknown = ImportHistory::kUnknownFile;
    // The latest batch stands first. A batch carries the time of its first record, so batch 1
    // shows 20:15:00 although A3 was recorded at 20:16:30. The number counts records and not
    // surviving entries: batch 4 has 2, W3 included.
    QCOMPARE(listed, (QList<QVariantList>{{qint64(4), "wechat", unknown, "2024-03-12 08:00:05", 2},
                                          {qint64(3), "wechat", unknown, "2024-03-12 08:00:00", 1},
                                          {qint64(2), "alipay", unknown, "2024-03-12 08:00:00", 1},
                                          {qint64(1), "alipay", unknown, "2024-03-10 20:15:00", 3}}));
    // Each fingerprint is the entry's as it is; the gone entry has none.
    EntryFingerprints prints(ledger);
    for (const QVariantList& row :
         LedgerFixture::rows(ledger, QStringLiteral("SELECT 编号, 指纹 FROM daoru"))) {
        const qint64 key = row.at(0).toLongLong();
        QCOMPARE(row.at(1).isNull(), key == 8);
        // For key 8 the NULL reads as empty text, so prints.of must also give an empty text for an
        // entry that no longer exists.
        QCOMPARE(row.at(1).toString(), prints.of(key));
    }

    // A second opening has nothing left to do.
    const auto imports = [&ledger] {
        // Reads whole rows of both tables, so a second run that renumbered batches or rewrote
        // fingerprints would be noticed.
        return LedgerFixture::rows(ledger, QStringLiteral("SELECT * FROM daoru ORDER BY 来源, 交易号")) +
               LedgerFixture::rows(ledger, QStringLiteral("SELECT * FROM daorupici ORDER BY 批次"));
    };
    const QList<QVariantList> migrated = imports();
    const QStringList schema = schemaOf(ledger);
    Schema::migrate(ledger);
    QCOMPARE(imports(), migrated);
    QCOMPARE(schemaOf(ledger), schema);

    // The batches undo as any other: W2 is deleted, W3's record forgotten.
    const ImportHistory::Undone undone = ImportHistory::undo(data.writer(), 4);
    // Batch 4 holds W2 with entry 7 and W3 with the deleted entry 8. Only 7 can still be deleted;
    // W3 counts as forgotten because nothing but its record was left.
    QCOMPARE(undone.deletedKeys, QVector<qint64>{7});
    QCOMPARE(undone.forgotten, 1);
    // W1 belongs to batch 3 and stays recorded, though its source is the same and its time only
    // seconds away.
    QCOMPARE(ImportedRows::recorded(ledger, QStringLiteral("wechat"), {"W1", "W2", "W3"}),
             QSet<QString>{"W1"});
}

// daoru as another tool may have left it, without its time column: the step to
// version 2 stops half-way, and the ledger stays at version 1 with every record.
void SchemaTest::aFailedStepToVersion2LeavesTheImportsAsTheyWere()
{
    LedgerFixture earlier(Shape::Version1);
    QStringList before;
    {
        auto ledger = earlier.open();
        // The record is there to show that no row is lost: if the step moved rows into a new table
        // before it failed, the final query would reveal a half-done copy.
        ledger->exec(QStringLiteral("DROP TABLE daoru;"
                                    "CREATE TABLE daoru (来源 TEXT NOT NULL, 交易号 TEXT NOT NULL, "
                                    "编号 INTEGER NOT NULL, PRIMARY KEY (来源, 交易号));"
                                    "INSERT INTO daoru VALUES ('alipay', 'A1', 1);"));
        before = schemaOf(*ledger);
    }
    // Only the column name is looked for, since the rest of the message depends on which statement
    // of the step fails first.
    QVERIFY(LedgerFixture::faultOf([&] {
                TDataModule2 data(earlier.ledgerPath(), LedgerFixture::kKey);
            }).contains(QStringLiteral("导入时间")));
    auto ledger = earlier.open();
    QCOMPARE(Schema::version(*ledger), 1);
    QCOMPARE(schemaOf(*ledger), before);
    // Reads all columns, so a column added before the failure would show here too.
    QCOMPARE(LedgerFixture::rows(*ledger, QStringLiteral("SELECT * FROM daoru")),
             (QList<QVariantList>{{"alipay", "A1", qint64(1)}}));
}

// Another tool may set a current ledger's user_version back: the steps run
// again over tables of the new shape and leave the schema and records whole.
void SchemaTest::aLedgerSetBackToVersion0MigratesWhole()
{
    LedgerFixture fixture;
    QStringList expected;
    {
        auto ledger = fixture.open();
        expected = schemaOf(*ledger);
        const qint64 key =
            LedgerFixture::addEntry(*ledger, QStringLiteral("2013-02-01"), QStringLiteral("支"), 5.0);
        // Entry, batch and import record refer to one another by key, and the undo at the end
        // works only if all three survive the repeated steps with their links intact.
        const qint64 batch =
            ImportHistory::begin(*ledger, QStringLiteral("alipay"), QStringLiteral("账单.csv"));
        ImportedRows::record(*ledger, QStringLiteral("alipay"), QStringLiteral("A1"), key, batch,
                             EntryFingerprints(*ledger).of(key));
        // SQLite stores this number without giving it a meaning of its own, so changing it alters
        // nothing else: the tables keep the current shape while the ledger claims to be the
        // oldest.
        ledger->exec(QStringLiteral("PRAGMA user_version = 0"));
    }
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    QCOMPARE(schemaOf(data.ledger()), expected);
    QCOMPARE(ImportedRows::recorded(data.ledger(), QStringLiteral("alipay"), {QStringLiteral("A1")}).size(),
             1);
    // value(0) gives a default Import when the list is empty, so a lost batch shows up as a failed
    // comparison and not as an access out of range.
    QCOMPARE(ImportHistory::undo(data.writer(), ImportHistory::list(data.ledger()).value(0).id).deleted, 1);
}

void SchemaTest::aLedgerOfANewerVersionIsRefused()
{
    LedgerFixture fixture;
    QStringList before;
    {
        auto ledger = fixture.open();
        ledger->exec(QStringLiteral("PRAGMA user_version = %1").arg(Schema::kVersion + 1));
        // The missing table is a probe: an opening that made tables again before it looked at the
        // version would bring daoru back, and the last comparison would fail.
        ledger->exec(QStringLiteral("DROP TABLE daoru"));
        before = schemaOf(*ledger);
    }
    // The first number is the ledger's version and the second the highest this program opens;
    // exchanging the two arg calls would swap them in the message.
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
    // The first damage takes away one trigger and leaves the table. The second leaves a table of
    // the right name with the wrong columns, which a check for the name alone would accept. Both
    // hit the same ledger in turn, so the second starts from what the first repair left.
    for (const char* damage : {"DROP TRIGGER hangshu_shouzhi_delete",
                               "DROP TABLE hangshu; CREATE TABLE hangshu (名字 TEXT, 数 TEXT)"}) {
        {
            auto ledger = fixture.open();
            ledger->exec(QString::fromUtf8(damage));
        }
        // Lives for one pass of the loop, so this connection is gone before the next damage is
        // done.
        TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
        QCOMPARE(schemaOf(data.ledger()), expected);
        // Two entries were added before the damage, so the count must again be 2, whatever the
        // replaced table held.
        QCOMPARE(LedgerFixture::rows(data.ledger(), QStringLiteral("SELECT 表名, 行数 FROM hangshu")),
                 (QList<QVariantList>{{QStringLiteral("shouzhi"), qint64(2)}}));
    }
}

void SchemaTest::aDroppedStaleMarkIsMadeAgain_data()
{
    QTest::addColumn<QString>("damage");
    // Three kept figures with a trigger each for insert, update and delete give nine rows, so no
    // single trigger can go missing unnoticed.
    for (const char* trigger :
         {"yue_insert", "yue_update", "yue_delete", "tongjihuizong_insert", "tongjihuizong_update",
          "tongjihuizong_delete", "tongjiri_insert", "tongjiri_update", "tongjiri_delete"})
        QTest::newRow(trigger) << QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(trigger));
    // A table alone cannot go: the triggers that write it would then fail every write.
    QTest::newRow("the monthly sums, state and triggers")
        << "DROP TABLE tongjihuizong; DROP TABLE tongjihuizongzhuangtai; DROP TRIGGER tongjihuizong_insert; "
           "DROP TRIGGER tongjihuizong_update; DROP TRIGGER tongjihuizong_delete";
    QTest::newRow("the daily sums, state and triggers")
        << "DROP TABLE tongjiri; DROP TABLE tongjirizhuangtai; DROP TRIGGER tongjiri_insert; "
           "DROP TRIGGER tongjiri_update; DROP TRIGGER tongjiri_delete";
    QTest::newRow("the balance totals and their triggers")
        << "DROP TABLE yue; DROP TRIGGER yue_insert; DROP TRIGGER yue_update; DROP TRIGGER yue_delete";
}

// A program that dropped a trigger marking the kept figures stale, then wrote
// unmarked: the next open makes the trigger again and marks both figures stale,
// so they are built anew from the journal rather than shown wrong.
void SchemaTest::aDroppedStaleMarkIsMadeAgain()
{
    QFETCH(QString, damage);
    LedgerFixture fixture;
    QStringList expected;
    {
        TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
        expected = schemaOf(data.ledger());
        LedgerFixture::addEntry(data.ledger(), QStringLiteral("2013-02-01"), QStringLiteral("支"), 1.0);
        // The sums are built before the damage so that they count as current. Were they still
        // stale from the start, the check for the stale mark at the end would pass without any
        // repair.
        QVERIFY(data.monthlySums().ensureCurrent());
        QVERIFY(data.dailySums().ensureCurrent());
        // The balance totals are marked valid by hand for the same reason, as nothing in this test
        // builds them.
        data.ledger().exec(QStringLiteral("UPDATE yue SET 有效 = 1"));
    }
    {
        auto ledger = fixture.open();
        ledger->exec(damage);
        // Changes amount and month together, so the kept row for 2013-02 with the sum 1 is wrong
        // in both. Where the update trigger was dropped, nothing notes this write, and only the
        // next opening can mark the figure stale.
        ledger->exec(QStringLiteral("UPDATE shouzhi SET 金额 = 5, 日期 = '2013-03-01'"));
    }
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    QCOMPARE(schemaOf(data.ledger()), expected);
    // Counts the rows still marked valid, so the check also holds when yue was dropped and made
    // again without rows.
    QCOMPARE(LedgerFixture::rows(data.ledger(), QStringLiteral("SELECT count(*) FROM yue WHERE 有效 <> 0")),
             (QList<QVariantList>{{qint64(0)}}));
    QCOMPARE(LedgerFixture::rows(data.ledger(), QStringLiteral("SELECT 有效 FROM tongjihuizongzhuangtai")),
             (QList<QVariantList>{{qint64(0)}}));
    QVERIFY(data.monthlySums().ensureCurrent());
    // A single row is expected: the old one for 2013-02 must be gone, not merely joined by the one
    // for 2013-03.
    QCOMPARE(LedgerFixture::rows(data.ledger(), QStringLiteral("SELECT 月份, 合计 FROM tongjihuizong")),
             (QList<QVariantList>{{QStringLiteral("2013-03"), QStringLiteral("5E0")}}));
    QCOMPARE(LedgerFixture::rows(data.ledger(), QStringLiteral("SELECT 有效 FROM tongjirizhuangtai")),
             (QList<QVariantList>{{qint64(0)}}));
    QVERIFY(data.dailySums().ensureCurrent());
    QCOMPARE(LedgerFixture::rows(data.ledger(), QStringLiteral("SELECT 日期, 合计 FROM tongjiri")),
             (QList<QVariantList>{{QStringLiteral("2013-03-01"), QStringLiteral("5E0")}}));
}
