#include "Ledger.h"
#include "StatsQueries.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"

#include <memory>
#include <QRegularExpression>
#include <QTest>

using StatsQueries::Layout;
using StatsQueries::Unit;

// The engine's plan for every statistics statement: a layout reads only an
// index, from the entries of its direction on; the entries reach the grouping
// already in group order wherever an index can give that order. Checked on a
// new ledger and on an older one that gets the indexes when it is opened.
class TestStatsPlans final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_newFolder;
    std::unique_ptr<TempProgramFolder> m_olderFolder;
    std::unique_ptr<TDataModule2> m_olderData;

    static QStringList planOf(Ledger& ledger, const QString& sql)
    {
        Statement explain(ledger, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        for (int i = 1; i <= explain.parameterCount(); ++i)
            explain.bind(i, QStringLiteral("支"));
        QStringList details;
        while (explain.step())
            details << explain.columnText(3);
        return details;
    }

    static void checkPlan(Ledger& ledger)
    {
        QFETCH(QString, sql);
        QFETCH(QString, access);
        QFETCH(bool, groupSorted);
        QStringList plan = planOf(ledger, sql);
        QVERIFY(!plan.isEmpty());
        const QString read = plan.takeFirst();
        QVERIFY2(QRegularExpression(access).match(read).hasMatch(), qPrintable(read));
        QStringList sorting;
        if (groupSorted)
            sorting << QStringLiteral("USE TEMP B-TREE FOR GROUP BY");
        sorting << QStringLiteral("USE TEMP B-TREE FOR ORDER BY");
        QCOMPARE(plan, sorting);
    }

private slots:
    void initTestCase()
    {
        m_newFolder = std::make_unique<TempProgramFolder>();
        // A ledger from before the statistics indexes (schema version 0): opening it adds them.
        m_olderFolder = std::make_unique<TempProgramFolder>();
        m_olderFolder->exec(QStringLiteral("DROP INDEX shouzhi_fangxiang_xiangmu_riqi_chengyuan_jine;"
                                           "DROP INDEX shouzhi_fangxiang_chengyuan_riqi_jine;"
                                           "PRAGMA user_version = 0;"));
        m_olderFolder->closeLedger();
        m_olderData = std::make_unique<TDataModule2>(m_olderFolder->ledgerPath(), m_olderFolder->key());
    }
    void cleanupTestCase()
    {
        m_olderData.reset();
        m_olderFolder.reset();
        m_newFolder.reset();
    }

    void plansOfANewLedger_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("access"); // the first line of the plan
        QTest::addColumn<bool>("groupSorted");
        // After the reading line the plan holds only sorting steps, and every
        // statement has "USE TEMP B-TREE FOR ORDER BY": the engine treats GROUP BY
        // as ascending, so newest period first is one more sort. It sorts the
        // grouped rows (one per period and group), not the entries.
        // A GROUP BY on strftime() sorts the entries themselves: the engine cannot
        // index strftime() (non-deterministic functions prohibited in index
        // expressions), so month and year need that sort whatever the indexes.
        const QString search =
            QStringLiteral("^SEARCH TABLE shouzhi USING COVERING INDEX \\S+ \\(方向=\\?\\)$");
        const struct
        {
            Layout layout;
            const char* name;
        } layouts[] = {{Layout::Amount, "amount"},
                       {Layout::Member, "member"},
                       {Layout::Item, "item"},
                       {Layout::ItemMember, "item and member"}};
        const struct
        {
            Unit unit;
            const char* name;
        } units[] = {{Unit::Day, "day"}, {Unit::Month, "month"}, {Unit::Year, "year"}};
        for (const auto& layout : layouts) {
            for (const auto& unit : units) {
                QTest::addRow("%s by %s", layout.name, unit.name)
                    << StatsQueries::layoutSql(layout.layout, unit.unit) << search
                    << (unit.unit != Unit::Day);
            }
        }
        // A comparison sums every entry, so it reads them all; by day the index
        // (方向, 日期, …) gives them grouped.
        QTest::newRow("comparison by day") << StatsQueries::comparisonSql(Unit::Day)
                                           << "^SCAN TABLE shouzhi USING COVERING INDEX \\S+$" << false;
        for (const auto& unit : {units[1], units[2]}) {
            QTest::addRow("comparison by %s", unit.name)
                << StatsQueries::comparisonSql(unit.unit)
                << "^SCAN TABLE shouzhi( USING COVERING INDEX \\S+)?$" << true;
        }
    }
    void plansOfANewLedger() { checkPlan(m_newFolder->ledger()); }

    void plansOfAnOlderLedger_data() { plansOfANewLedger_data(); }
    void plansOfAnOlderLedger()
    {
        checkPlan(m_olderData->ledger());
        if (QTest::currentTestFailed())
            return;
        // The indexes come in the same order, so the engine picks the same ones.
        QFETCH(QString, sql);
        QCOMPARE(planOf(m_olderData->ledger(), sql), planOf(m_newFolder->ledger(), sql));
    }
};

QTEST_MAIN(TestStatsPlans)
#include "tst_statsplans.moc"
