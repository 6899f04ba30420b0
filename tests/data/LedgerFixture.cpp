/*
 * Makes a throwaway ledger for the tests and gives them helpers to fill, read and measure it. Both
 * constructors write the file into the fixture's own temporary folder and set m_valid last, so a
 * test checks isValid() before it opens a connection. The static helpers work on whatever Ledger
 * they are handed and keep no state between calls.
 */
#include "LedgerFixture.h"

#include "BalanceTotals.h"
#include "ExactSum.h"
#include "LedgerError.h"

#include <QTest>
#include <sqlcipher/sqlite3.h>

const QByteArray LedgerFixture::kKey = QByteArrayLiteral("k7Qp2xZa");
const QString LedgerFixture::kPassword = QStringLiteral("家用123");

LedgerFixture::LedgerFixture(const Schema::Seed& seed)
{
    // Without a folder the path stays empty and m_valid false. A ledger that cannot be made throws
    // out of the constructor instead.
    if (!m_dir.isValid())
        return;
    m_path = m_dir.filePath(QStringLiteral("kvt.dll"));
    Schema::createLedger(m_path, kKey, seed);
    m_valid = true;
}

LedgerFixture::LedgerFixture(LedgerShapes::Shape shape)
{
    if (!m_dir.isValid())
        return;
    m_path = m_dir.filePath(QStringLiteral("kvt.dll"));
    LedgerShapes::make(m_path, kKey, shape);
    m_valid = true;
}

Schema::Seed LedgerFixture::defaultSeed()
{
    Schema::Seed seed;
    seed.loginPassword = kPassword;
    seed.openingDate = QDate(2013, 1, 10);
    seed.openingAmount = 100;
    seed.openingRemark = QStringLiteral("上月结余\r\n现金");
    return seed;
}

qint64 LedgerFixture::addEntry(Ledger& ledger, const QString& date, const QString& direction,
                               const QVariant& amount, const QString& item, const QString& member,
                               const QString& remark)
{
    Statement insert(ledger,
                     QStringLiteral("INSERT INTO shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                                    "VALUES (:d, :f, :x, :j, :c, '是', :b)"));
    insert.bind(QStringLiteral("d"), date);
    insert.bind(QStringLiteral("f"), direction);
    insert.bind(QStringLiteral("x"), item);
    insert.bind(QStringLiteral("j"), amount);
    insert.bind(QStringLiteral("c"), member);
    insert.bind(QStringLiteral("b"), remark);
    insert.step();
    // 编号 is an INTEGER PRIMARY KEY and so the rowid itself, which makes this the new entry's 编号.
    return ledger.lastInsertRowId();
}

QList<QVariantList> LedgerFixture::rows(Ledger& ledger, const QString& sql)
{
    QList<QVariantList> result;
    Statement select(ledger, sql);
    while (select.step()) {
        QVariantList row;
        for (int c = 0; c < select.columnCount(); ++c)
            row << select.columnValue(c);
        result << row;
    }
    return result;
}

QString LedgerFixture::faultOf(const std::function<void()>& call)
{
    // Only a LedgerError is turned into text; other exceptions go on to the test.
    try {
        call();
    } catch (const LedgerError& error) {
        return error.text();
    }
    return {};
}

void LedgerFixture::verifyTotalsAsCounted(Ledger& ledger)
{
    // A failed check returns from this helper alone, and the calling test goes on with its next
    // line.
    const QList<QVariantList> kept = LedgerFixture::rows(
        ledger, QStringLiteral("SELECT 方向, 起始日期, 笔数, 合计, 有效 FROM yue ORDER BY 方向"));
    QCOMPARE(kept.size(), 2);
    for (const QVariantList& row : kept) {
        QCOMPARE(row.at(4).toInt(), 1);
        Statement sum(ledger, BalanceTotals::sumStatement());
        sum.bind(QStringLiteral("d"), row.at(0));
        sum.bind(QStringLiteral("a"), row.at(1));
        QVERIFY(sum.step());
        ExactSum counted, stored;
        // Type 5 is SQLite's NULL, which a sum over no rows gives; counted then keeps its starting
        // value.
        QVERIFY(sum.columnType(0) == 5 || counted.addDecimal(sum.columnText(0)));
        QVERIFY(stored.addDecimal(row.at(3).toString()));
        QCOMPARE(stored.text(), counted.text());
        QCOMPARE(row.at(2).toLongLong(), sum.columnInt(1));
    }
}

void LedgerFixture::addSpreadEntries(Ledger& ledger)
{
    // Each value follows from i, so every run gets the same rows. Entry 5 is 2013-01-06, 收, 项目5,
    // 5.25, 成员1; one in five is 收, and the .25 is exact in binary.
    ledger.exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                       "INSERT INTO shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                       "SELECT date('2013-01-01', '+' || (i % 1096) || ' days'), "
                       "CASE WHEN i % 5 = 0 THEN '收' ELSE '支' END, '项目' || (i % 40), "
                       "(i % 997) + 0.25, '成员' || (i % 7 % 4), '是', '' FROM n"));
    // Counting on 编号 1 to 40000, as in a journal that was empty before, this clears 方向 in 8 rows,
    // 项目 in 79 and 成员 in 132.
    ledger.exec(QStringLiteral("UPDATE shouzhi SET 方向 = NULL WHERE 编号 % 4999 = 0"));
    ledger.exec(QStringLiteral("UPDATE shouzhi SET 项目 = NULL WHERE 编号 % 503 = 0"));
    ledger.exec(QStringLiteral("UPDATE shouzhi SET 成员 = NULL WHERE 编号 % 301 = 0"));
}

qint64 LedgerFixture::enginePeakDuring(Ledger& ledger, const std::function<void()>& call)
{
    // A negative size is in KiB, so the cache is held to 256 KiB, and stays so on this connection
    // after the call.
    ledger.exec(QStringLiteral("PRAGMA cache_size = -256"));
    const sqlite3_int64 before = sqlite3_memory_used();
    // Resets the peak to the present use, so that it covers the call alone. The counter is the
    // whole process's, so other open connections count too.
    sqlite3_memory_highwater(1);
    call();
    return qint64(sqlite3_memory_highwater(0) - before);
}
