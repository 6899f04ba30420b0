/*
 * Runs the statements of StatsQueries on a temporary ledger and compares column names and shown
 * cell texts with sums worked out by hand. The layout and comparison tests share one ledger,
 * filled once before the first test, and only read it; each run replaces the result in the dataset
 * that stats() returns. The last two tests fill folders of their own, since their entries would
 * change the shared sums. The unit parser is checked on text alone.
 */
#include "Dataset.h"
#include "ExactSum.h"
#include "LedgerError.h"
#include "StatsQueries.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"

#include <memory>
#include <QTest>

using StatsQueries::Layout;
using StatsQueries::Unit;
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(std::optional<Unit>)

// The statistics statements on a small invented ledger: which rows and columns
// each layout and unit gives, the comparison of both directions, exact sums and
// a statement the engine refuses.
class TestStatsQueries : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // Declared after the folder so that it is destroyed first, while the ledger file it has open
    // still exists.
    std::unique_ptr<TDataModule2> m_data;

    Dataset& stats() { return m_data->ADOQuery_tongji(); }

    // Lists the names in result order, so a check also catches columns that have changed places.
    static QStringList columns(const Dataset& result)
    {
        QStringList names;
        for (int c = 0; c < result.fieldCount(); ++c)
            names << result.fieldName(c);
        return names;
    }
    // Each row as its shown texts joined by "|".
    static QStringList rows(const Dataset& result)
    {
        // Uses the display texts and not the raw values, so number formatting is part of what the
        // rows check: a sum of 20 has to show as "20".
        QStringList texts;
        for (int r = 0; r < result.recordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < result.fieldCount(); ++c)
                cells << result.displayText(r, c);
            texts << cells.join(QLatin1Char('|'));
        }
        return texts;
    }
    // The folder must outlive the returned module, which works on the ledger file inside it.
    static std::unique_ptr<TDataModule2> open(const TempProgramFolder& folder)
    {
        return std::make_unique<TDataModule2>(folder.ledgerPath(), folder.key());
    }

private slots:
    void initTestCase()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        const auto add = [this](const char* date, const char* direction, const char* item, double amount,
                                const char* member) {
            m_folder->addEntry(QString::fromUtf8(date), QString::fromUtf8(direction), QString::fromUtf8(item),
                               amount, QString::fromUtf8(member));
        };
        // This entry and the third share day, item and member, so they must merge into 12.5 + 7.5
        // = 20 although another entry was added between them.
        add("2013-01-05", "支", "餐饮", 12.5, "爸爸");
        add("2013-01-20", "支", "交通", 3, "妈妈");
        add("2013-01-05", "支", "餐饮", 7.5, "爸爸");
        add("2013-01-20", "收", "工资", 5000, "爸爸");
        // February's expenses add up to 0.1 + 0.2, which is not exactly 0.3 in doubles.
        add("2013-02-03", "支", "餐饮", 0.1, "妈妈");
        add("2013-02-14", "支", "餐饮", 0.2, "妈妈");
        add("2013-02-14", "收", "奖金", 800, "妈妈");
        // The last day of a year, next to entries from January, shows that month and year groups
        // split at the right place.
        add("2012-12-31", "支", "交通", 10, "爸爸");
        add("2012-06-01", "收", "工资", 4000, "爸爸");
        m_data = open(*m_folder);
    }
    void cleanupTestCase()
    {
        // The module lets go of the ledger before the folder that holds it is removed.
        m_data.reset();
        m_folder.reset();
    }

    void unitOfTrimmedText_data()
    {
        QTest::addColumn<QString>("text");
        // An empty optional means that the text names no unit.
        QTest::addColumn<std::optional<Unit>>("unit");
        QTest::newRow("日") << "日" << std::optional(Unit::Day);
        QTest::newRow("月") << "月" << std::optional(Unit::Month);
        QTest::newRow("年") << "年" << std::optional(Unit::Year);
        QTest::newRow("blanks around") << " 月 " << std::optional(Unit::Month);
        QTest::newRow("control characters around") << "\t年\r\n" << std::optional(Unit::Year);
        QTest::newRow("empty") << "" << std::optional<Unit>();
        // U+3000 counts as a space for QString::trimmed(), so that function alone would turn this
        // text into 月. The parser must strip fewer characters than that.
        QTest::newRow("full-width blank stays") << "\u3000月" << std::optional<Unit>();
        QTest::newRow("longer text") << "月份" << std::optional<Unit>();
        QTest::newRow("blank inside") << "月 月" << std::optional<Unit>();
    }
    void unitOfTrimmedText()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<Unit>, unit);
        QCOMPARE(StatsQueries::unitOf(text), unit);
    }

    void layoutGivesGroupedSums_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<Unit>("unit");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("rows");

        // Rows run from the newest period to the oldest. 2013-01-05 shows 20 because its two
        // entries fall into one group.
        QTest::newRow("amount by day")
            << Layout::Amount << Unit::Day << "支" << QStringList{"日期", "收支金额"}
            << QStringList{"2013-02-14|0.2", "2013-02-03|0.1", "2013-01-20|3", "2013-01-05|20",
                           "2012-12-31|10"};
        // January is 12.5 + 3 + 7.5 = 23 and February 0.1 + 0.2 = 0.3; the income entries of the
        // same months must stay out.
        QTest::newRow("amount by month")
            << Layout::Amount << Unit::Month << "支" << QStringList{"月份", "收支金额"}
            << QStringList{"2013-02|0.3", "2013-01|23", "2012-12|10"};
        QTest::newRow("income by year")
            << Layout::Amount << Unit::Year << "收" << QStringList{"年份", "收支金额"}
            << QStringList{"2013|5800", "2012|4000"};
        // The whole of 2013 is 23 + 0.3 = 23.3.
        QTest::newRow("expense by year is exact")
            << Layout::Amount << Unit::Year << "支" << QStringList{"年份", "收支金额"}
            << QStringList{"2013|23.3", "2012|10"};
        // Within one period the groups are expected in ascending code point order, so 妈妈 (U+5988)
        // comes before 爸爸 (U+7238). The items follow the same rule: 交通 (U+4EA4) before 餐饮
        // (U+9910).
        QTest::newRow("member by month")
            << Layout::Member << Unit::Month << "支" << QStringList{"月份", "成员", "收支金额"}
            << QStringList{"2013-02|妈妈|0.3", "2013-01|妈妈|3", "2013-01|爸爸|20", "2012-12|爸爸|10"};
        QTest::newRow("member by day")
            << Layout::Member << Unit::Day << "支" << QStringList{"日期", "成员", "收支金额"}
            << QStringList{"2013-02-14|妈妈|0.2", "2013-02-03|妈妈|0.1", "2013-01-20|妈妈|3",
                           "2013-01-05|爸爸|20", "2012-12-31|爸爸|10"};
        QTest::newRow("member by year")
            << Layout::Member << Unit::Year << "收" << QStringList{"年份", "成员", "收支金额"}
            << QStringList{"2013|妈妈|800", "2013|爸爸|5000", "2012|爸爸|4000"};
        QTest::newRow("item by day") << Layout::Item << Unit::Day << "支"
                                     << QStringList{"日期", "项目", "收支金额"}
                                     << QStringList{"2013-02-14|餐饮|0.2", "2013-02-03|餐饮|0.1",
                                                    "2013-01-20|交通|3", "2013-01-05|餐饮|20",
                                                    "2012-12-31|交通|10"};
        QTest::newRow("item by month")
            << Layout::Item << Unit::Month << "支" << QStringList{"月份", "项目", "收支金额"}
            << QStringList{"2013-02|餐饮|0.3", "2013-01|交通|3", "2013-01|餐饮|20", "2012-12|交通|10"};
        QTest::newRow("item by year")
            << Layout::Item << Unit::Year << "收" << QStringList{"年份", "项目", "收支金额"}
            << QStringList{"2013|奖金|800", "2013|工资|5000", "2012|工资|4000"};
        QTest::newRow("item and member by month")
            << Layout::ItemMember << Unit::Month << "支" << QStringList{"月份", "项目", "成员", "收支金额"}
            << QStringList{"2013-02|餐饮|妈妈|0.3", "2013-01|交通|妈妈|3", "2013-01|餐饮|爸爸|20",
                           "2012-12|交通|爸爸|10"};
        QTest::newRow("item and member by day")
            << Layout::ItemMember << Unit::Day << "收" << QStringList{"日期", "项目", "成员", "收支金额"}
            << QStringList{"2013-02-14|奖金|妈妈|800", "2013-01-20|工资|爸爸|5000",
                           "2012-06-01|工资|爸爸|4000"};
        // The three rows of 2013 split the yearly 23.3 into 3 + 0.3 + 20, so no entry is lost or
        // counted twice by the finer grouping.
        QTest::newRow("item and member by year")
            << Layout::ItemMember << Unit::Year << "支" << QStringList{"年份", "项目", "成员", "收支金额"}
            << QStringList{"2013|交通|妈妈|3", "2013|餐饮|妈妈|0.3", "2013|餐饮|爸爸|20",
                           "2012|交通|爸爸|10"};
        // The direction is trimmed before it is compared, as the unit text is.
        QTest::newRow("direction with blanks around")
            << Layout::Amount << Unit::Year << " \t收 " << QStringList{"年份", "收支金额"}
            << QStringList{"2013|5800", "2012|4000"};
        // Pasted into the SQL, this text would make the condition true for every entry. No rows
        // come back because it is compared as one plain value.
        QTest::newRow("direction with a quote matches nothing")
            << Layout::Amount << Unit::Month << "支' or 'a'='a" << QStringList{"月份", "收支金额"}
            << QStringList{};
        // 全 is no wildcard: it is compared like any direction, and no entry carries it.
        QTest::newRow("direction 全 matches nothing")
            << Layout::Member << Unit::Day << "全" << QStringList{"日期", "成员", "收支金额"}
            << QStringList{};
    }
    void layoutGivesGroupedSums()
    {
        QFETCH(Layout, layout);
        QFETCH(Unit, unit);
        QFETCH(QString, direction);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, rows);
        StatsQueries::runLayout(stats(), layout, unit, direction);
        // A result without rows still counts as open, unlike the result of a refused statement.
        QVERIFY(stats().isOpen());
        // QFETCH has declared locals named columns and rows, which hide the static functions, so
        // these need the class name.
        QCOMPARE(TestStatsQueries::columns(stats()), columns);
        QCOMPARE(TestStatsQueries::rows(stats()), rows);
        // A new result puts the current row on the first record, or on -1 when there is none.
        QCOMPARE(stats().currentRow(), rows.isEmpty() ? -1 : 0);
        // The sums are numbers, shown right-aligned in the general number form.
        if (!rows.isEmpty()) {
            // The sum is the last column in every layout, however many group columns come before
            // it.
            const QModelIndex sum = stats().index(0, columns.size() - 1);
            QCOMPARE(stats().value(0, columns.size() - 1).typeId(), QMetaType::Double);
            QVERIFY(Qt::Alignment(stats().data(sum, Qt::TextAlignmentRole).toInt()) & Qt::AlignRight);
        }
    }

    void comparisonPutsBothDirectionsSideBySide_data()
    {
        QTest::addColumn<Unit>("unit");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("rows");
        // By day the first column is called 日期, while month and year use 时间. A period with one
        // direction only, such as 2013-02-03, gives a single row and no zero row for the other.
        QTest::newRow("day") << Unit::Day << QStringList{"日期", "方向", "收支金额"}
                             << QStringList{"2013-02-14|支|0.2", "2013-02-14|收|800",  "2013-02-03|支|0.1",
                                            "2013-01-20|支|3",   "2013-01-20|收|5000", "2013-01-05|支|20",
                                            "2012-12-31|支|10",  "2012-06-01|收|4000"};
        QTest::newRow("month") << Unit::Month << QStringList{"时间", "方向", "收支金额"}
                               << QStringList{"2013-02|支|0.3",  "2013-02|收|800", "2013-01|支|23",
                                              "2013-01|收|5000", "2012-12|支|10",  "2012-06|收|4000"};
        // The yearly figures equal those of the single layouts: 23.3 and 10 for expenses, 5800 and
        // 4000 for income.
        QTest::newRow("year") << Unit::Year << QStringList{"时间", "方向", "收支金额"}
                              << QStringList{"2013|支|23.3", "2013|收|5800", "2012|支|10", "2012|收|4000"};
    }
    void comparisonPutsBothDirectionsSideBySide()
    {
        QFETCH(Unit, unit);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, rows);
        StatsQueries::runComparison(stats(), unit);
        QCOMPARE(TestStatsQueries::columns(stats()), columns);
        QCOMPARE(TestStatsQueries::rows(stats()), rows);
    }

    void manySmallAmountsSumExactly()
    {
        // Sixty times 0.1 added as doubles shows 5.99999999999999.
        TempProgramFolder folder;
        // Each day adds two expenses and one income of 0.1, so the expected sums are 60 * 0.1 = 6
        // and 30 * 0.1 = 3. A tiny error in a short sum could vanish in the shown text; sixty
        // terms make it visible.
        for (int day = 1; day <= 30; ++day) {
            const QString date = QStringLiteral("2014-03-%1").arg(day, 2, 10, QLatin1Char('0'));
            folder.addEntry(date, QStringLiteral("支"), QStringLiteral("零钱"), 0.1, QStringLiteral("妈妈"));
            folder.addEntry(date, QStringLiteral("收"), QStringLiteral("零钱"), 0.1, QStringLiteral("妈妈"));
            folder.addEntry(date, QStringLiteral("支"), QStringLiteral("零钱"), 0.1, QStringLiteral("妈妈"));
        }
        auto data = open(folder);
        Dataset& result = data->ADOQuery_tongji();
        StatsQueries::runLayout(result, Layout::ItemMember, Unit::Month, QStringLiteral("支"));
        QCOMPARE(rows(result), QStringList{"2014-03|零钱|妈妈|6"});
        // Reuses the same dataset for the second statement, which also shows that the income
        // entries were kept apart from the expenses.
        StatsQueries::runComparison(result, Unit::Year);
        QCOMPARE(rows(result), (QStringList{"2014|支|6", "2014|收|3"}));
    }

    void refusedStatementLeavesTheResultEmpty_data()
    {
        // Chooses which of the two statements meets the amount that cannot be summed.
        QTest::addColumn<bool>("comparison");
        QTest::newRow("layout") << false;
        QTest::newRow("comparison") << true;
    }
    void refusedStatementLeavesTheResultEmpty()
    {
        // An amount stored by another program that the exact sum cannot hold.
        QFETCH(bool, comparison);
        TempProgramFolder folder;
        folder.addEntry(QStringLiteral("2013-03-01"), QStringLiteral("收"), QStringLiteral("工资"), 5,
                        QStringLiteral("爸爸"));
        // The returned key is kept because the error text is expected to name the entry at fault.
        const qint64 key = folder.addEntry(QStringLiteral("2013-03-02"), QStringLiteral("支"),
                                           QStringLiteral("餐饮"), 1e300, QStringLiteral("爸爸"));
        auto data = open(folder);
        Dataset& result = data->ADOQuery_tongji();
        // Reads income only, so the huge expense is not summed and the run succeeds. It leaves a
        // row in the dataset, without which the checks for emptiness below would prove nothing.
        StatsQueries::runLayout(result, Layout::Amount, Unit::Day, QStringLiteral("收"));
        QCOMPARE(rows(result), QStringList{"2013-03-01|5"});
        QString text;
        try {
            // Both choices sum the expense of 1e300: the comparison because it covers both
            // directions, the layout because it asks for 支.
            if (comparison)
                StatsQueries::runComparison(result, Unit::Month);
            else
                StatsQueries::runLayout(result, Layout::Amount, Unit::Year, QStringLiteral("支"));
        } catch (const LedgerError& e) {
            // If nothing is thrown the text stays empty and the comparison with the expected
            // message fails.
            text = e.text();
        }
        QCOMPARE(text, ExactSum::cannotHoldText(QString::number(key)));
        // The row of the earlier statement must be gone as well, so that old figures are never
        // shown as the answer to a statement that failed.
        QVERIFY(!result.isOpen());
        QCOMPARE(result.rowCount(), 0);
        QCOMPARE(result.columnCount(), 0);
    }
};

QTEST_MAIN(TestStatsQueries)
#include "tst_statsqueries.moc"
