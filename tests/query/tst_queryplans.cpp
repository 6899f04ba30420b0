#include "JournalQuery.h"
#include "Ledger.h"
#include "TempProgramFolder.h"

#include <memory>
#include <QRegularExpression>
#include <QTest>

// The engine's plan for each kind of statement the query page makes: the date
// range is sought in an index, never by reading the whole table, and the rows
// come out of that index in the result's order, with nothing left to sort.
class TestQueryPlans final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;

    QStringList planOf(const JournalStatement& statement)
    {
        Statement explain(m_folder->ledger(), QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql);
        for (int i = 1; i <= explain.parameterCount(); ++i)
            explain.bind(i, statement.parameters.value(explain.parameterName(i)));
        QStringList details;
        while (explain.step())
            details << explain.columnText(3);
        return details;
    }

private slots:
    void initTestCase() { m_folder = std::make_unique<TempProgramFolder>(); }
    void cleanupTestCase() { m_folder.reset(); }

    void dateRangeIsSoughtInAnIndex_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("it");
        QTest::addColumn<QString>("mem");
        QTest::addColumn<QString>("rem");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // Direction, item, member and remark are matched as "%text%": no index can
        // seek a text by what it contains, so they are tested on the rows the date
        // range gives, and the plan is the same with or without them.
        const QString all = JournalQuery::kAll;
        const QDate first(2024, 3, 1);
        const QDate last(2024, 3, 31);
        QTest::newRow("one month, expenses") << "支" << all << all << "" << first << last;
        QTest::newRow("one month, both directions") << "" << all << all << "" << first << last;
        QTest::newRow("item") << ""
                              << "餐饮" << all << "" << first << last;
        QTest::newRow("cleared item") << "支"
                                      << "" << all << "" << first << last;
        QTest::newRow("member") << "" << all << "妈妈"
                                << "" << first << last;
        QTest::newRow("remark") << "支" << all << all << "打车" << first << last;
        QTest::newRow("every field") << "收"
                                     << "工资"
                                     << "爸爸"
                                     << "三月" << first << last;
        QTest::newRow("every year") << "" << all << all << "" << QDate(1900, 1, 1) << QDate(9999, 12, 31);
        QTest::newRow("start after end") << "支" << all << all << "" << last << first;
    }
    void dateRangeIsSoughtInAnIndex()
    {
        QFETCH(QString, dir);
        QFETCH(QString, it);
        QFETCH(QString, mem);
        QFETCH(QString, rem);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const JournalFilter filter = JournalQuery::trimmed({dir, it, mem, rem, from, to});
        QVERIFY(!JournalQuery::runsNothing(filter));
        const QStringList plan = planOf(JournalQuery::statement(filter));
        // One line: no table scan and no "USE TEMP B-TREE FOR ORDER BY".
        QVERIFY2(plan.size() == 1, qPrintable(plan.join(QStringLiteral(" | "))));
        static const QRegularExpression seek(
            QStringLiteral("^SEARCH TABLE shouzhi USING INDEX \\S+ \\(日期>\\? AND 日期<\\?\\)$"));
        QVERIFY2(seek.match(plan.first()).hasMatch(), qPrintable(plan.first()));
    }
};

QTEST_MAIN(TestQueryPlans)
#include "tst_queryplans.moc"
