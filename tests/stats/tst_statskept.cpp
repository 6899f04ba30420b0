#include "Dataset.h"
#include "JournalWriter.h"
#include "Ledger.h"
#include "StatsQueries.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"

#include <memory>
#include <QRandomGenerator>
#include <QTest>

using StatsQueries::Layout;
using StatsQueries::Unit;

// The statistics by month and year read from the kept monthly sums give the
// journal's statements' rows exactly: on seeded random ledgers, after the
// program's own writes and after another program's.
class TestStatsKept : public QObject
{
    Q_OBJECT

    struct Result
    {
        QStringList columns;
        QList<QVariantList> rows;
        QList<QList<int>> types;
    };

    static Result resultOf(const Dataset& data)
    {
        Result result;
        for (int c = 0; c < data.fieldCount(); ++c)
            result.columns << data.fieldName(c);
        for (int r = 0; r < data.recordCount(); ++r) {
            QVariantList row;
            QList<int> types;
            for (int c = 0; c < data.fieldCount(); ++c) {
                row << data.value(r, c);
                types << data.value(r, c).typeId();
            }
            result.rows << row;
            result.types << types;
        }
        return result;
    }

    static int keptState(Ledger& ledger)
    {
        Statement query(ledger, QStringLiteral("SELECT 有效 FROM tongjihuizongzhuangtai"));
        return query.step() ? int(query.columnInt(0)) : -2;
    }

    // Every layout by month and year for both directions, and both comparisons:
    // what the page runs equals the journal's statement, value and type alike.
    static void compareEveryResultWithTheJournal(TDataModule2& data)
    {
        Dataset journal(data.ledger());
        Dataset& page = data.ADOQuery_tongji();
        int nonEmpty = 0;
        for (const Unit unit : {Unit::Month, Unit::Year}) {
            for (const Layout layout : {Layout::Amount, Layout::Member, Layout::Item, Layout::ItemMember}) {
                for (const QString& direction : {QStringLiteral("支"), QStringLiteral("收")}) {
                    journal.runQuery(StatsQueries::layoutSql(layout, unit),
                                     QVariantMap{{QStringLiteral("direction"), direction}});
                    StatsQueries::runLayout(page, layout, unit, direction);
                    QCOMPARE(keptState(data.ledger()), 1);
                    const Result expected = resultOf(journal), actual = resultOf(page);
                    QCOMPARE(actual.columns, expected.columns);
                    QCOMPARE(actual.rows, expected.rows);
                    QCOMPARE(actual.types, expected.types);
                    nonEmpty += expected.rows.isEmpty() ? 0 : 1;
                }
            }
            journal.runQuery(StatsQueries::comparisonSql(unit));
            StatsQueries::runComparison(page, unit);
            const Result expected = resultOf(journal), actual = resultOf(page);
            QCOMPARE(actual.columns, expected.columns);
            QCOMPARE(actual.rows, expected.rows);
            QCOMPARE(actual.types, expected.types);
        }
        QVERIFY(nonEmpty > 0);
    }

    // Entries over five years from the seed: both directions, items with and
    // without sub-items, three members, amounts of no, one or two decimals.
    static EntryValues randomEntry(QRandomGenerator& random)
    {
        static const char* const items[] = {"餐饮--午餐", "餐饮--晚餐", "餐饮", "交通--公交", "工资", "医疗"};
        static const char* const members[] = {"爸爸", "妈妈", "儿子"};
        static const char* const awkward[] = {"0.1", "0.2", "0.01", "0.3", "1.1", "99999999.99"};
        const QDate date = QDate(2011, 1, 1).addDays(random.bounded(5 * 365));
        QString amount;
        switch (random.bounded(4)) {
        case 0:
            amount = QString::number(random.bounded(1, 5000));
            break;
        case 1:
            amount = QStringLiteral("%1.%2").arg(random.bounded(0, 300)).arg(random.bounded(1, 10));
            break;
        case 2:
            amount = QStringLiteral("%1.%2")
                         .arg(random.bounded(0, 300))
                         .arg(random.bounded(0, 100), 2, 10, QLatin1Char('0'));
            break;
        default:
            amount = QString::fromUtf8(awkward[random.bounded(6)]);
            break;
        }
        return {date,
                random.bounded(3) == 0 ? QStringLiteral("收") : QStringLiteral("支"),
                QString::fromUtf8(items[random.bounded(6)]),
                amount,
                QString::fromUtf8(members[random.bounded(3)]),
                QStringLiteral("是"),
                QString()};
    }

    static std::unique_ptr<TDataModule2> randomLedger(TempProgramFolder& folder, quint32 seed, int entries)
    {
        auto data = std::make_unique<TDataModule2>(folder.ledgerPath(), folder.key());
        QRandomGenerator random(seed);
        data->writer().addMany(JournalWriter::Rules::Strict, [&](JournalWriter::Batch& batch) {
            for (int i = 0; i < entries; ++i)
                batch.add(randomEntry(random));
            return true;
        });
        return data;
    }

    static QVector<qint64> keys(Ledger& ledger)
    {
        QVector<qint64> all;
        Statement query(ledger, QStringLiteral("SELECT 编号 FROM shouzhi ORDER BY 编号"));
        while (query.step())
            all << query.columnInt(0);
        return all;
    }

private slots:
    void keptSumsGiveTheJournalsRows_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 1") << 1u;
        QTest::newRow("seed 20260103") << 20260103u;
        QTest::newRow("seed 77") << 77u;
    }
    void keptSumsGiveTheJournalsRows()
    {
        QFETCH(quint32, seed);
        TempProgramFolder folder;
        auto data = randomLedger(folder, seed, 3000);
        // A new ledger's sums are built at the first statistics read, not at the opening.
        QCOMPARE(keptState(data->ledger()), 0);
        compareEveryResultWithTheJournal(*data);

        // The program's own writes of every kind keep the cells current and right.
        QRandomGenerator random(seed + 1);
        JournalWriter& writer = data->writer();
        QVector<qint64> all = keys(data->ledger());
        for (int i = 0; i < 40; ++i)
            writer.modify(all[random.bounded(int(all.size()))], randomEntry(random),
                          JournalWriter::Rules::Typed);
        for (int i = 0; i < 20; ++i)
            writer.add(randomEntry(random), JournalWriter::Rules::Typed);
        writer.remove(all[0]);
        writer.removeMany([&all](Ledger&) { return all.mid(10, 50); });
        writer.restore({1, 2, 3});
        QCOMPARE(keptState(data->ledger()), 1);
        compareEveryResultWithTheJournal(*data);
    }

    void anotherProgramsWriteIsReadAgain_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("insert")
            << "INSERT INTO shouzhi (日期, 方向, 项目, 金额, 成员) VALUES ('2016-01-01', '支', "
               "'餐饮', 0.07, '爸爸')";
        QTest::newRow("insert without a member") << "INSERT INTO shouzhi (日期, 方向, 项目, 金额, 成员) "
                                                    "VALUES ('2013-05-05', '支', '餐饮', 3, NULL)";
        QTest::newRow("update") << "UPDATE shouzhi SET 项目 = '其他', 金额 = 金额 * 2 WHERE 编号 % 7 = 0";
        QTest::newRow("delete") << "DELETE FROM shouzhi WHERE 编号 % 3 = 0";
    }
    void anotherProgramsWriteIsReadAgain()
    {
        QFETCH(QString, sql);
        TempProgramFolder folder;
        auto data = randomLedger(folder, 5, 500);
        compareEveryResultWithTheJournal(*data);
        folder.exec(sql);
        QCOMPARE(keptState(data->ledger()), 0);
        compareEveryResultWithTheJournal(*data);
        // Then the program's own write moves the rebuilt cells.
        QRandomGenerator random(6);
        data->writer().add(randomEntry(random), JournalWriter::Rules::Typed);
        QCOMPARE(keptState(data->ledger()), 1);
        compareEveryResultWithTheJournal(*data);
    }
};

QTEST_MAIN(TestStatsKept)
#include "tst_statskept.moc"
