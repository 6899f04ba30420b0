/*
 * Tests how a ledger is created, opened, constrained and indexed. Most tests make a LedgerFixture
 * of their own, because they damage, lock or inspect the file; the column checks and the query
 * plan test share the one filled by initTestCase(). Failures are expected as LedgerError, and
 * tests of refused calls compare the files before and after to show that nothing was changed or
 * left behind. The plan tests read the engine's EXPLAIN QUERY PLAN text for the index in use.
 */
#include "LedgerTest.h"

#include "FileBytes.h"
#include "LedgerError.h"
#include "LedgerFixture.h"
#include "PasswordForm.h"
#include "TDataModule2.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs one insert with its values bound in order and returns the error text, or an empty string
// when the row went in. Preparing happens inside the try, so a mistake in the SQL also comes back
// as text.
QString insertError(Ledger& ledger, const QString& sql, const QVariantList& values)
{
    try {
        Statement insert(ledger, sql);
        for (int i = 0; i < values.size(); ++i)
            insert.bind(i + 1, values.at(i));
        insert.step();
    } catch (const LedgerError& error) {
        return error.text();
    }
    return {};
}

QString planOf(Ledger& ledger, const QString& sql)
{
    Statement explain(ledger, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    // Every parameter gets the same date. The statement is only explained, not run, so no row
    // depends on it.
    for (int i = 1; i <= explain.parameterCount(); ++i)
        explain.bind(i, QStringLiteral("2013-01-10"));
    QStringList lines;
    while (explain.step())
        lines << explain.columnText(explain.columnCount() - 1);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void LedgerTest::initTestCase()
{
    // The fixture owns the temporary folder, so it has to outlive the connection opened from it.
    m_shared = std::make_unique<LedgerFixture>();
    QVERIFY(m_shared->isValid());
    m_sharedLedger = m_shared->open();
    // One transaction spares a commit for each of the 200 entries.
    m_sharedLedger->exec(QStringLiteral("BEGIN"));
    // The days run from 01 to 28, all valid in February 2013, and every third entry is 收. So i = 0
    // gives 2013-02-01, 收, 1.0 and i = 29 gives 2013-02-02, 支, 30.0.
    for (int i = 0; i < 200; ++i)
        LedgerFixture::addEntry(*m_sharedLedger,
                                QStringLiteral("2013-02-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                                i % 3 ? QStringLiteral("支") : QStringLiteral("收"), 1.0 + i);
    m_sharedLedger->exec(QStringLiteral("COMMIT"));
}

void LedgerTest::newLedgerHoldsTheThreeTablesAndItsSeedRows()
{
    LedgerFixture fixture;
    QVERIFY(fixture.isValid());
    auto ledger = fixture.open();

    // The name filter leaves out SQLite's own tables, such as the sqlite_sequence that
    // AUTOINCREMENT brings.
    const auto tables = LedgerFixture::rows(
        *ledger,
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
                       "ORDER BY name"));
    // hangshu keeps the journal's row count from the first entry on, yue the
    // balance totals, daoru the imported bill rows, daorupici the imports they
    // came in, huishouzhan the deleted entries, dingqi and dingqijilu the
    // recurring entries and their occurrences, yusuan the budgets, tongjihuizong
    // the statistics' kept monthly sums with their state, tongjiri their kept
    // daily sums with theirs.
    QCOMPARE(tables, (QList<QVariantList>{{QStringLiteral("chushijine")},
                                          {QStringLiteral("daoru")},
                                          {QStringLiteral("daorupici")},
                                          {QStringLiteral("dingqi")},
                                          {QStringLiteral("dingqijilu")},
                                          {QStringLiteral("hangshu")},
                                          {QStringLiteral("huishouzhan")},
                                          {QStringLiteral("shouzhi")},
                                          {QStringLiteral("tongjihuizong")},
                                          {QStringLiteral("tongjihuizongzhuangtai")},
                                          {QStringLiteral("tongjiri")},
                                          {QStringLiteral("tongjirizhuangtai")},
                                          {QStringLiteral("userpwd")},
                                          {QStringLiteral("yue")},
                                          {QStringLiteral("yusuan")}}));
    // The row for shouzhi has to be there from the start, since an UPDATE in a trigger would find
    // nothing to count on.
    QCOMPARE(LedgerFixture::rows(*ledger, QStringLiteral("SELECT 表名, 行数 FROM hangshu")),
             (QList<QVariantList>{{QStringLiteral("shouzhi"), qint64(0)}}));
    QCOMPARE(LedgerFixture::rows(*ledger, QStringLiteral("SELECT count(*) FROM shouzhi")).at(0).at(0).toInt(),
             0);

    const auto pwd = LedgerFixture::rows(*ledger, QStringLiteral("SELECT pwd FROM userpwd"));
    QCOMPARE(pwd.size(), 1);
    // The password is kept as a hash, so it is tested with matches() and not compared as text.
    QVERIFY(PasswordForm::isHashForm(pwd.at(0).at(0).toString()));
    QVERIFY(PasswordForm::matches(pwd.at(0).at(0).toString(), LedgerFixture::kPassword));

    const auto opening =
        LedgerFixture::rows(*ledger, QStringLiteral("SELECT 日期, 初始金额, 备注信息 FROM chushijine"));
    QCOMPARE(opening.size(), 1);
    QCOMPARE(opening.at(0).at(0), QVariant(QStringLiteral("2013-01-10")));
    QCOMPARE(opening.at(0).at(1), QVariant(100.0));
    QCOMPARE(opening.at(0).at(2), QVariant(QStringLiteral("上月结余\r\n现金")));

    // The file is encrypted: neither a table name nor the remark is readable in it.
    ledger.reset();
    const QByteArray bytes = fileBytes(fixture.ledgerPath());
    // An empty read would pass both checks below without proving anything.
    QVERIFY(!bytes.isEmpty());
    // An unencrypted SQLite file starts with this text.
    QVERIFY(!bytes.startsWith("SQLite format 3"));
    QVERIFY(!bytes.contains("chushijine"));
}

void LedgerTest::createLedgerRefusesAnExistingPath_data()
{
    QTest::addColumn<bool>("realLedger");
    QTest::newRow("a ledger") << true;
    QTest::newRow("some other file") << false;
}

void LedgerTest::createLedgerRefusesAnExistingPath()
{
    QFETCH(bool, realLedger);
    LedgerFixture fixture;
    QVERIFY(fixture.isValid());
    // In the first case the path is the fixture's own ledger, in the second a text file beside it.
    const QString path = realLedger ? fixture.ledgerPath() : fixture.filePath(QStringLiteral("other.dll"));
    if (!realLedger)
        QVERIFY(writeBytes(path, QByteArrayLiteral("not a ledger\r\n")));
    const QByteArray before = fileBytes(path);

    QVERIFY_THROWS_EXCEPTION(LedgerError,
                             Schema::createLedger(path, LedgerFixture::kKey, LedgerFixture::defaultSeed()));
    QCOMPARE(fileBytes(path), before);
    // Equal bytes show the file is untouched; this also shows that it still opens with its key and
    // holds its single password row.
    if (realLedger)
        QCOMPARE(LedgerFixture::rows(*fixture.open(), QStringLiteral("SELECT count(*) FROM userpwd"))
                     .at(0)
                     .at(0)
                     .toInt(),
                 1);
}

void LedgerTest::failedCreateLedgerLeavesNoFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("key");
    // The folder is fine here, so a file could have been started before the key was refused.
    QTest::newRow("empty key") << "kvt.dll" << QByteArray();
    QTest::newRow("missing folder") << "opt/kvt.dll" << LedgerFixture::kKey;
}

void LedgerTest::failedCreateLedgerLeavesNoFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, key);

    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(LedgerError,
                             Schema::createLedger(dir.filePath(name), key, LedgerFixture::defaultSeed()));
    // Hidden entries are counted too, so a leftover side file or a newly made opt folder also
    // fails the test.
    QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void LedgerTest::checksRefuseWhatTheColumnsCannotHold_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QVariant>("date");
    QTest::addColumn<QVariant>("amount");
    QTest::addColumn<bool>("accepted");

    const QVariant day(QStringLiteral("2013-02-03"));
    QTest::newRow("journal: real amount") << "shouzhi" << day << QVariant(12.5) << true;
    QTest::newRow("journal: whole amount") << "shouzhi" << day << QVariant(qint64(100)) << true;
    QTest::newRow("journal: date without zeros")
        << "shouzhi" << QVariant(QStringLiteral("2013-2-3")) << QVariant(1.0) << false;
    QTest::newRow("journal: no such day")
        << "shouzhi" << QVariant(QStringLiteral("2013-02-30")) << QVariant(1.0) << false;
    QTest::newRow("journal: day 31 of April")
        << "shouzhi" << QVariant(QStringLiteral("2013-04-31")) << QVariant(1.0) << false;
    // 2012 is a leap year and 2013 is not, so the same day is accepted here and refused in the
    // next row.
    QTest::newRow("journal: leap day")
        << "shouzhi" << QVariant(QStringLiteral("2012-02-29")) << QVariant(1.0) << true;
    QTest::newRow("journal: leap day of a common year")
        << "shouzhi" << QVariant(QStringLiteral("2013-02-29")) << QVariant(1.0) << false;
    QTest::newRow("journal: date with time")
        << "shouzhi" << QVariant(QStringLiteral("2013-02-03 10:00:00")) << QVariant(1.0) << false;
    QTest::newRow("journal: date as number")
        << "shouzhi" << QVariant(qint64(20130203)) << QVariant(1.0) << false;
    QTest::newRow("journal: null date") << "shouzhi" << QVariant() << QVariant(1.0) << false;
    QTest::newRow("journal: amount abc") << "shouzhi" << day << QVariant(QStringLiteral("abc")) << false;
    // SQLite turns text into a number only when the whole text is one, so 12元 stays text and must
    // be refused, not cut to 12.
    QTest::newRow("journal: amount 12元") << "shouzhi" << day << QVariant(QStringLiteral("12元")) << false;
    QTest::newRow("journal: empty amount") << "shouzhi" << day << QVariant(QString()) << false;
    QTest::newRow("journal: null amount") << "shouzhi" << day << QVariant() << false;
    // An infinity is a real to SQLite, so a test of the type alone would accept it.
    QTest::newRow("journal: infinite amount") << "shouzhi" << day << QVariant(qInf()) << false;
    QTest::newRow("opening: real amount") << "chushijine" << day << QVariant(100.0) << true;
    // Only the opening row may lack its date and amount; the journal refuses either as null.
    QTest::newRow("opening: nulls allowed") << "chushijine" << QVariant() << QVariant() << true;
    QTest::newRow("opening: no such day")
        << "chushijine" << QVariant(QStringLiteral("2013-02-30")) << QVariant(1.0) << false;
    QTest::newRow("opening: amount abc") << "chushijine" << day << QVariant(QStringLiteral("abc")) << false;
}

void LedgerTest::checksRefuseWhatTheColumnsCannotHold()
{
    QFETCH(QString, table);
    QFETCH(QVariant, date);
    QFETCH(QVariant, amount);
    QFETCH(bool, accepted);

    Ledger* ledger = m_sharedLedger.get();
    const QString countSql = QStringLiteral("SELECT count(*) FROM %1").arg(table);
    // Accepted rows stay in the shared ledger, so each data row compares with its own count and
    // not with a fixed number.
    const int before = LedgerFixture::rows(*ledger, countSql).at(0).at(0).toInt();
    const QString sql =
        table == QLatin1String("shouzhi")
            ? QStringLiteral("INSERT INTO shouzhi (日期, 方向, 项目, 金额) VALUES (?, '支', '餐饮', ?)")
            : QStringLiteral("INSERT INTO chushijine (日期, 初始金额) VALUES (?, ?)");
    const QString error = insertError(*ledger, sql, {date, amount});
    const int after = LedgerFixture::rows(*ledger, countSql).at(0).at(0).toInt();
    if (accepted) {
        QCOMPARE(error, QString());
        QCOMPARE(after, before + 1);
        // Whatever number was given, the column holds a real.
        const QString column =
            table == QLatin1String("shouzhi") ? QStringLiteral("金额") : QStringLiteral("初始金额");
        const auto stored = LedgerFixture::rows(
            *ledger,
            QStringLiteral("SELECT typeof(%1) FROM %2 ORDER BY rowid DESC LIMIT 1").arg(column, table));
        // A whole number such as 100 is turned into 100.0 by the REAL column, while a null stays
        // null.
        QCOMPARE(stored.at(0).at(0).toString(),
                 amount.isValid() ? QStringLiteral("real") : QStringLiteral("null"));
    } else {
        // The text is checked so that a mistake in the SQL cannot pass for a refusal.
        QVERIFY2(error.contains(QLatin1String("CHECK constraint failed")), qPrintable(error));
        QCOMPARE(after, before);
    }
}

void LedgerTest::openFailsWithTheEngineTextAndCreatesNothing_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("expected"); // part of the error text; empty: any text

    // The first word of each damage value picks the branch in the test, and the word after
    // "truncate" or "drop" is read there as its argument.
    QTest::newRow("missing file") << "missing"
                                  << "unable to open database file";
    QTest::newRow("wrong key") << "wrong key"
                               << "not a database";
    QTest::newRow("empty key") << "empty key"
                               << "";
    QTest::newRow("random bytes") << "random"
                                  << "not a database";
    QTest::newRow("first 1024 bytes") << "truncate 1024"
                                      << "";
    QTest::newRow("first half") << "truncate half"
                                << "";
    QTest::newRow("table chushijine missing") << "drop chushijine"
                                              << "no such table: chushijine";
    QTest::newRow("table shouzhi missing") << "drop shouzhi"
                                           << "no such table: shouzhi";
}

void LedgerTest::openFailsWithTheEngineTextAndCreatesNothing()
{
    QFETCH(QString, damage);
    QFETCH(QString, expected);

    LedgerFixture fixture;
    QVERIFY(fixture.isValid());
    QString path = fixture.ledgerPath();
    QByteArray key = LedgerFixture::kKey;
    if (damage == QLatin1String("missing")) {
        path = fixture.filePath(QStringLiteral("elsewhere/kvt.dll"));
        // The folder is made, so that only the file is missing and anything open() might create
        // would show in it.
        QVERIFY(QDir(fixture.dir()).mkpath(QStringLiteral("elsewhere")));
    } else if (damage == QLatin1String("wrong key")) {
        // As long as the real key, so the two differ in content alone.
        key = QByteArrayLiteral("Wr0ngKey");
    } else if (damage == QLatin1String("empty key")) {
        key.clear();
    } else if (damage == QLatin1String("random")) {
        QByteArray noise(8192, Qt::Uninitialized);
        // The fixed seed gives the same noise on every run; 8192 bytes are 2048 values of four
        // bytes.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QVERIFY(QFile::remove(path));
        QVERIFY(writeBytes(path, noise));
    } else if (damage.startsWith(QLatin1String("truncate"))) {
        {
            // The inner block closes the connection before the file is read and cut.
            auto ledger = fixture.open();
            ledger->exec(QStringLiteral("BEGIN"));
            for (int i = 0; i < 400; ++i)
                LedgerFixture::addEntry(*ledger, QStringLiteral("2013-02-03"), QStringLiteral("支"), 1.5 + i,
                                        QStringLiteral("项目%1").arg(i), QStringLiteral("成员"),
                                        QStringLiteral("备注备注备注备注备注%1").arg(i));
            ledger->exec(QStringLiteral("COMMIT"));
        }
        const QByteArray whole = fileBytes(path);
        const int keep = damage.endsWith(QLatin1String("1024")) ? 1024 : int(whole.size() / 2);
        // The file must be well above 4 KiB, so that both cuts really take pages away; the half
        // then still keeps more than 2048 bytes.
        QVERIFY(whole.size() > 4 * 1024);
        QVERIFY(QFile::remove(path));
        QVERIFY(writeBytes(path, whole.left(keep)));
    } else if (damage.startsWith(QLatin1String("drop"))) {
        auto ledger = fixture.open();
        // mid(5) drops the word and its space, so "drop shouzhi" gives shouzhi. The connection
        // closes at the end of this branch, before the bytes are taken for comparison.
        ledger->exec(QStringLiteral("DROP TABLE %1").arg(damage.mid(5)));
    }
    const QByteArray before = fileBytes(path);
    const QStringList filesBefore = QDir(fixture.dir()).entryList(QDir::Files);

    QString error;
    try {
        Ledger::open(path, key);
        // Reached only when open() did not throw; QFAIL then returns from the test.
        QFAIL("the ledger opened");
    } catch (const LedgerError& e) {
        error = e.text();
    }
    QVERIFY(!error.isEmpty());
    if (!expected.isEmpty())
        QVERIFY2(error.contains(expected), qPrintable(error));
    // Neither the ledger's key nor the one given may show up in the message. An empty key is left
    // out below, because every text contains the empty string.
    QVERIFY2(!error.contains(QLatin1String(LedgerFixture::kKey)), qPrintable(error));
    if (!key.isEmpty())
        QVERIFY2(!error.contains(QLatin1String(key)), qPrintable(error));

    if (damage == QLatin1String("missing"))
        QVERIFY(QDir(fixture.filePath(QStringLiteral("elsewhere"))).isEmpty());
    else
        QCOMPARE(fileBytes(path), before);
    // A journal or other side file left by the failed open would lengthen this list.
    QCOMPARE(QDir(fixture.dir()).entryList(QDir::Files), filesBefore);
}

void LedgerTest::openWorksFromASecondConnectionWhileOneIsOpen()
{
    LedgerFixture fixture;
    QVERIFY(fixture.isValid());
    auto first = fixture.open();
    // Opened before the entry is written, so the second connection has to notice a change made
    // after its own opening.
    auto second = fixture.open();
    LedgerFixture::addEntry(*first, QStringLiteral("2013-02-03"), QStringLiteral("收"), 20.5);
    QCOMPARE(LedgerFixture::rows(*second, QStringLiteral("SELECT 金额 FROM shouzhi")),
             (QList<QVariantList>{{QVariant(20.5)}}));
}

void LedgerTest::balanceSumsAndJournalOrderUseTheIndexes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("unwanted");

    // The wanted and unwanted texts are the engine's own plan wording, which may differ between
    // SQLite versions. A covering index means the sum never goes to the table.
    QTest::newRow("expense sum") << QStringLiteral(
                                        "select sum(金额) as 支 from shouzhi where 方向='支' and 日期>=:a")
                                 << "USING COVERING INDEX"
                                 << "SCAN TABLE";
    QTest::newRow("income sum") << QStringLiteral(
                                       "select sum(金额) as 收 from shouzhi where 方向='收' and 日期>=:b")
                                << "USING COVERING INDEX"
                                << "SCAN TABLE";
    // The tie-break on 编号 (the rowid, last in every index) needs no sorting either.
    QTest::newRow("journal order") << TDataModule2::kJournalSql << "USING INDEX shouzhi_riqi"
                                   << "USE TEMP B-TREE";
}

void LedgerTest::balanceSumsAndJournalOrderUseTheIndexes()
{
    QFETCH(QString, sql);
    QFETCH(QString, wanted);
    QFETCH(QString, unwanted);

    const QString plan = planOf(*m_sharedLedger, sql);
    QVERIFY2(plan.contains(wanted), qPrintable(plan));
    // An index can be named in a plan that still scans or sorts elsewhere, so the unwanted step is
    // ruled out separately.
    QVERIFY2(!plan.contains(unwanted), qPrintable(plan));
}

void LedgerTest::dataModuleAddsMissingIndexes()
{
    // A ledger made elsewhere, with the three tables alone.
    LedgerFixture fixture(LedgerShapes::Shape::TablesOnly);
    QVERIFY(fixture.isValid());
    {
        // Shows first that the plan has no index to use, or the checks below would prove nothing.
        // The block closes this connection before the data module opens the file.
        auto ledger = fixture.open();
        QVERIFY(!planOf(*ledger, TDataModule2::kJournalSql).contains(QLatin1String("USING INDEX")));
    }
    // Constructing the data module is what must bring the indexes in; the test makes no other call
    // to add them.
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    const QString journal = planOf(data.ledger(), TDataModule2::kJournalSql);
    // A temporary B-tree in the plan would mean that the journal is still sorted on each read.
    QVERIFY2(!journal.contains(QLatin1String("USE TEMP B-TREE")), qPrintable(journal));
    const QString sum =
        planOf(data.ledger(), QStringLiteral("select sum(金额) from shouzhi where 方向='支' and 日期>=:a"));
    QVERIFY2(sum.contains(QLatin1String("USING COVERING INDEX")), qPrintable(sum));
}
