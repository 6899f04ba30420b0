#include "ChartData.h"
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

// The statistics read from the kept monthly sums and daily figures, and the
// layouts by day read in blocks, give the journal's statements' rows exactly:
// on seeded random ledgers, after the program's own writes and after another
// program's.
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

    // The rows read from the last one up, then at a few jumps, as a grid's
    // scrolling reads a result that comes in blocks; put back in their order.
    static Result resultReadFromTheEnd(const Dataset& data)
    {
        Result result;
        for (int c = 0; c < data.fieldCount(); ++c)
            result.columns << data.fieldName(c);
        const int count = data.recordCount();
        QRandomGenerator random{quint32(count)};
        for (int i = 0; i < 20 && count > 0; ++i)
            data.value(int(random.bounded(count)), 0);
        for (int r = count - 1; r >= 0; --r) {
            QVariantList row;
            QList<int> types;
            for (int c = 0; c < data.fieldCount(); ++c) {
                row << data.value(r, c);
                types << data.value(r, c).typeId();
            }
            result.rows.prepend(row);
            result.types.prepend(types);
        }
        return result;
    }

    static int keptState(Ledger& ledger, const char* table = "tongjihuizongzhuangtai")
    {
        Statement query(ledger, QStringLiteral("SELECT 有效 FROM %1").arg(QLatin1String(table)));
        return query.step() ? int(query.columnInt(0)) : -2;
    }

    // Every layout by day, month and year for both directions, and every
    // comparison: what the page runs equals the journal's statement, value and
    // type alike, however its rows are read.
    static void compareEveryResultWithTheJournal(TDataModule2& data)
    {
        Dataset journal(data.ledger());
        Dataset& page = data.ADOQuery_tongji();
        int nonEmpty = 0;
        for (const Unit unit : {Unit::Day, Unit::Month, Unit::Year}) {
            for (const Layout layout : {Layout::Amount, Layout::Member, Layout::Item, Layout::ItemMember}) {
                for (const QString& direction : {QStringLiteral("支"), QStringLiteral("收")}) {
                    journal.runQuery(StatsQueries::layoutSql(layout, unit),
                                     QVariantMap{{QStringLiteral("direction"), direction}});
                    StatsQueries::runLayout(page, layout, unit, direction);
                    QCOMPARE(keptState(data.ledger(),
                                       unit == Unit::Day ? "tongjirizhuangtai" : "tongjihuizongzhuangtai"),
                             1);
                    const Result expected = resultOf(journal), actual = resultOf(page);
                    QCOMPARE(actual.columns, expected.columns);
                    QCOMPARE(actual.rows, expected.rows);
                    QCOMPARE(actual.types, expected.types);
                    nonEmpty += expected.rows.isEmpty() ? 0 : 1;
                    if (unit != Unit::Year) {
                        StatsQueries::runLayout(page, layout, unit, direction);
                        const Result fromTheEnd = resultReadFromTheEnd(page);
                        QCOMPARE(fromTheEnd.rows, expected.rows);
                        QCOMPARE(fromTheEnd.types, expected.types);
                    }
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

    // Entries over five years (or the given days) from the seed: both
    // directions, items with and without sub-items, three members, amounts of
    // no, one or two decimals.
    static EntryValues randomEntry(QRandomGenerator& random, int days = 5 * 365)
    {
        static const char* const items[] = {"餐饮--午餐", "餐饮--晚餐", "餐饮", "交通--公交", "工资", "医疗"};
        static const char* const members[] = {"爸爸", "妈妈", "儿子"};
        static const char* const awkward[] = {"0.1", "0.2", "0.01", "0.3", "1.1", "99999999.99"};
        const QDate date = QDate(2011, 1, 1).addDays(random.bounded(days));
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

    static std::unique_ptr<TDataModule2> randomLedger(TempProgramFolder& folder, quint32 seed, int entries,
                                                      int days = 5 * 365)
    {
        auto data = std::make_unique<TDataModule2>(folder.ledgerPath(), folder.key());
        QRandomGenerator random(seed);
        data->writer().addMany(JournalWriter::Rules::Strict, [&](JournalWriter::Batch& batch) {
            for (int i = 0; i < entries; ++i)
                batch.add(randomEntry(random, days));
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
        QTest::addColumn<int>("days");
        QTest::newRow("seed 1") << 1u << 5 * 365;
        QTest::newRow("seed 20260103") << 20260103u << 5 * 365;
        QTest::newRow("seed 77") << 77u << 5 * 365;
        // Every group on every day: blocks of a day layout begin and end inside a day.
        QTest::newRow("seed 9, 30 busy days") << 9u << 30;
    }
    void keptSumsGiveTheJournalsRows()
    {
        QFETCH(quint32, seed);
        QFETCH(int, days);
        TempProgramFolder folder;
        auto data = randomLedger(folder, seed, 3000, days);
        // A new ledger's sums are built at the first statistics read, not at the opening.
        QCOMPARE(keptState(data->ledger()), 0);
        compareEveryResultWithTheJournal(*data);

        // The program's own writes of every kind keep the cells current and right.
        QRandomGenerator random(seed + 1);
        JournalWriter& writer = data->writer();
        QVector<qint64> all = keys(data->ledger());
        for (int i = 0; i < 40; ++i)
            writer.modify(all[random.bounded(int(all.size()))], randomEntry(random, days),
                          JournalWriter::Rules::Typed);
        for (int i = 0; i < 20; ++i)
            writer.add(randomEntry(random, days), JournalWriter::Rules::Typed);
        writer.remove(all[0]);
        writer.removeMany([&all](Ledger&) { return all.mid(10, 50); });
        writer.restore({1, 2, 3});
        QCOMPARE(keptState(data->ledger()), 1);
        QCOMPARE(keptState(data->ledger(), "tongjirizhuangtai"), 1);
        compareEveryResultWithTheJournal(*data);
    }

    // The chart of a layout by day or month and group draws the newest periods
    // from the first rows alone: the rest of a result read in blocks stays
    // unread, and it draws what it draws from the whole result.
    void theChartOfAGroupedLayoutReadsOnlyItsPeriods_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("unit");
        for (const Unit unit : {Unit::Day, Unit::Month}) {
            const char* name = unit == Unit::Day ? "day" : "month";
            QTest::addRow("by %s and member", name) << int(Layout::Member) << int(unit);
            QTest::addRow("by %s and item", name) << int(Layout::Item) << int(unit);
            QTest::addRow("by %s, item and member", name) << int(Layout::ItemMember) << int(unit);
        }
    }
    void theChartOfAGroupedLayoutReadsOnlyItsPeriods()
    {
        QFETCH(int, layout);
        QFETCH(int, unit);
        TempProgramFolder folder;
        // Enough periods that the rows past the newest ones fill more than a block or two.
        auto data = randomLedger(folder, 3, 3000, Unit(unit) == Unit::Day ? 5 * 365 : 20 * 365);
        const QString direction = QStringLiteral("支");
        Dataset journal(data->ledger());
        journal.runQuery(StatsQueries::layoutSql(Layout(layout), Unit(unit)),
                         QVariantMap{{QStringLiteral("direction"), direction}});
        Dataset& page = data->ADOQuery_tongji();
        StatsQueries::runLayout(page, Layout(layout), Unit(unit), direction);
        QVERIFY(page.readsInBlocks());
        const ChartData shown = ChartData::fromDataset(page);
        QVERIFY(page.readsInBlocks());
        const ChartData whole = ChartData::fromDataset(journal);
        QCOMPARE(shown.categories().size(), ChartData::kMaxPeriods);
        QCOMPARE(shown.categories(), whole.categories());
        QCOMPARE(shown.series().size(), whole.series().size());
        for (qsizetype i = 0; i < whole.series().size(); ++i) {
            QCOMPARE(shown.series()[i].name, whole.series()[i].name);
            QCOMPARE(shown.series()[i].values, whole.series()[i].values);
        }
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
        QCOMPARE(keptState(data->ledger(), "tongjirizhuangtai"), 0);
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
