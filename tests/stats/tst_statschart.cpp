/*
 * Checks the statistics chart at two levels: the data derived from a query result, and the bars,
 * axes and legend drawn from it. A test fills a temporary ledger with a sample journal and runs a
 * statement on the shared statistics dataset, which both ChartData and the chart widget read.
 * Results are turned into lines of text so that one comparison covers names, order and exact
 * values. The last test takes one widget through a series of results and compares it with a widget
 * created for the final result only.
 */
#include "ChartData.h"
#include "Dataset.h"
#include "StatsChart.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"

#include <memory>
#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsScene>
#include <QLegend>
#include <QTest>

// Lets the enum serve as a column type in the test tables. The macro belongs at global scope,
// outside the namespace below.
Q_DECLARE_METATYPE(ChartData::Kind)

namespace {

// The statements the statistics page runs, in the ledger engine's own words.
const QString kComparisonByYear =
    QStringLiteral("select strftime('%Y', 日期) as 时间,方向,exact_sum(金额, 编号) as 收支金额 from shouzhi "
                   "group by 1, 2 order by 1 desc");
// Grouping by period and direction gives up to two rows a month, one for income and one for
// expense; a month with only one direction has a single row. The newest month comes first, while
// the chart shows the oldest first.
const QString kComparisonByMonth = QStringLiteral(
    "select strftime('%Y-%m', 日期) as 时间,方向,exact_sum(金额, 编号) as 收支金额 from shouzhi "
    "group by 1, 2 order by 1 desc");
// The placeholder :d is filled in by run(). The column aliases matter as well: without a group
// column, the amount's alias 收支金额 becomes the name of the only series.
const QString kByMonth =
    QStringLiteral("select strftime('%Y-%m', 日期) as 月份, exact_sum(金额, 编号) as 收支金额 "
                   "from shouzhi where 方向=:d group by 1 order by 1 desc");
const QString kByDay = QStringLiteral("select 日期 as 日期, exact_sum(金额, 编号) as 收支金额 "
                                      "from shouzhi where 方向=:d group by 1 order by 1 desc");
const QString kByMonthAndMember =
    QStringLiteral("select strftime('%Y-%m', 日期) as 月份, 成员, exact_sum(金额, 编号) as 收支金额 "
                   "from shouzhi where 方向=:d group by 1, 2 order by 1 desc");
const QString kByMonthAndItem =
    QStringLiteral("select strftime('%Y-%m', 日期) as 月份, 项目, exact_sum(金额, 编号) as 收支金额 "
                   "from shouzhi where 方向=:d group by 1, 2 order by 1 desc");
const QString kByYearItemAndMember =
    QStringLiteral("select strftime('%Y', 日期) as 年份, 项目, 成员, exact_sum(金额, 编号) as 收支金额 "
                   "from shouzhi where 方向=:d group by 1, 2, 3 order by 1 desc");
// Three grouping columns before the amount: the chart shows period and item, and has to add up the
// members of each item itself.
const QString kByMonthItemAndMember =
    QStringLiteral("select strftime('%Y-%m', 日期) as 月份, 项目, 成员, exact_sum(金额, 编号) as 收支金额 "
                   "from shouzhi where 方向=:d group by 1, 2, 3 order by 1 desc");
// A single sum without a period column, which the chart has nothing to draw from.
const QString kBalanceSum = QStringLiteral("select exact_sum(金额, 编号) as 支 from shouzhi where 方向=:d");

enum class SampleJournal { Quarter, ManyItems, ManyDays };

// A value as its double holds it, so 0.30000000000000004 never passes for 0.3.
QString exact(double value)
{
    // The shortest text that reads back as the same double: 0.3 gives "0.3", while 0.1 + 0.2 added
    // as doubles gives "0.30000000000000004" and fails the comparison.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// One series as a line, such as "餐饮: 200 0 0.3", with one value for each period in the order of
// the categories.
QString describe(const QString& name, const QList<double>& values)
{
    QStringList texts;
    for (const double value : values)
        texts << exact(value);
    return name + QStringLiteral(": ") + texts.join(QLatin1Char(' '));
}

QStringList describe(const ChartData& content)
{
    QStringList lines;
    for (const ChartData::Series& series : content.series())
        lines << describe(series.name, series.values);
    return lines;
}

// Gives the same form as the overload for ChartData, so the drawn bars can be checked against the
// same kind of expected lines as the data.
QStringList describe(const QAbstractBarSeries* bars)
{
    QStringList lines;
    for (const QBarSet* set : bars->barSets()) {
        QList<double> values;
        for (int i = 0; i < set->count(); ++i)
            values << set->at(i);
        lines << describe(set->label(), values);
    }
    return lines;
}

// Everything the chart draws, to compare one chart with another: the kind of
// bars, each set with its colours, the period keys and how they stand, the value
// ticks where they sit, the range and the legend.
QStringList drawing(StatsChart& widget)
{
    // Each part becomes a line of text, so two charts compare as plain lists and a failure names
    // the first line that differs.
    QChart* chart = widget.chart();
    QStringList lines;
    for (QAbstractSeries* series : chart->series()) {
        auto* bars = qobject_cast<QAbstractBarSeries*>(series);
        if (!bars) {
            // A series or axis of an unexpected type still leaves a line, so that it shows up as a
            // difference instead of being passed over.
            lines << QStringLiteral("series of type %1").arg(series->type());
            continue;
        }
        lines << QStringLiteral("bars of type %1, width %2, %3 axes")
                     .arg(bars->type())
                     .arg(bars->barWidth())
                     .arg(bars->attachedAxes().size());
        lines << describe(bars);
        for (QBarSet* set : bars->barSets())
            lines << set->color().name() + QLatin1Char(' ') + set->borderColor().name();
    }
    for (QAbstractAxis* axis : chart->axes()) {
        if (auto* periods = qobject_cast<QBarCategoryAxis*>(axis)) {
            lines << QStringLiteral("periods %1 at %2, %3 px")
                         .arg(periods->categories().join(QLatin1Char(' ')))
                         .arg(periods->labelsAngle())
                         .arg(periods->labelsFont().pixelSize());
        } else if (auto* amounts = qobject_cast<QCategoryAxis*>(axis)) {
            QStringList ticks;
            // A label of this axis belongs to the end value of its category. Writing label and
            // position together catches a tick with the right text in the wrong place.
            for (const QString& label : amounts->categoriesLabels())
                ticks << label + QLatin1Char('@') + exact(amounts->endValue(label));
            lines << QStringLiteral("amounts from %1: %2, range %3 to %4")
                         .arg(exact(amounts->startValue()), ticks.join(QLatin1Char(' ')),
                              exact(amounts->min()), exact(amounts->max()));
        } else {
            lines << QStringLiteral("axis of type %1").arg(axis->type());
        }
    }
    lines << QStringLiteral("legend %1 at %2")
                 .arg(chart->legend()->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                 .arg(int(chart->legend()->alignment()));
    return lines;
}

} // namespace

// The statistics chart on small invented journals: what it draws for each
// result of the statistics dataset, read from the chart data and from the chart.
class TestStatsChart : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<TDataModule2> m_data;

    void add(const char* date, const char* dir, const char* it, double amount, const char* mem)
    {
        m_folder->addEntry(QString::fromUtf8(date), QString::fromUtf8(dir), QString::fromUtf8(it), amount,
                           QString::fromUtf8(mem));
    }

    void fill(SampleJournal journal)
    {
        // The amounts are chosen so that the expected sums can be worked out by hand. In Quarter,
        // January's expenses are 120.5 + 79.5 = 200 and March's are 0.1 + 0.2 + 0.2 = 0.5;
        // February has no income at all.
        switch (journal) {
        case SampleJournal::Quarter:
            add("2013-01-05", "收", "工资", 3000, "张三");
            add("2013-01-09", "支", "餐饮", 120.5, "张三");
            add("2013-01-20", "支", "餐饮", 79.5, "李四");
            add("2013-02-03", "支", "交通", 45, "李四");
            add("2013-03-01", "收", "奖金", 1500, "李四");
            add("2013-03-02", "支", "餐饮", 0.1, "张三");
            add("2013-03-03", "支", "交通", 0.2, "张三");
            add("2013-03-04", "支", "餐饮", 0.2, "李四");
            break;
        case SampleJournal::ManyItems: {
            const char* items[] = {"餐饮", "交通", "房租", "水电", "通讯", "医疗", "教育", "服装"};
            // Eight items from 900 down to 200 in steps of 100 take the eight places. The small 日用
            // and 娱乐 come after them, and the 250 in June is booked on an item that is itself
            // called 其他.
            for (int i = 0; i < 8; ++i)
                add("2014-05-10", "支", items[i], 900 - 100 * i, "张三");
            add("2014-05-11", "支", "日用", 0.1, "张三");
            add("2014-05-12", "支", "娱乐", 0.2, "李四");
            add("2014-06-01", "支", "餐饮", 1, "李四");
            add("2014-06-02", "支", "其他", 250, "李四");
            break;
        }
        case SampleJournal::ManyDays:
            // The amount equals the day of the month, so a value in the result tells which day it
            // came from. The day is padded to two digits to give a proper ISO date.
            for (int day = 1; day <= 30; ++day)
                m_folder->addEntry(QStringLiteral("2015-01-%1").arg(day, 2, 10, QLatin1Char('0')),
                                   QStringLiteral("支"), QStringLiteral("餐饮"), day, QStringLiteral("张三"));
            break;
        }
    }

    // The one dataset that run() fills and that both the chart data and the widgets read; a new
    // statement replaces the result for all of them.
    Dataset& statistics() { return m_data->ADOQuery_tongji(); }

    void run(const QString& sql)
    {
        QVariantMap parameters;
        // The parameter is bound only where the statement names it, and its value is the expense
        // direction. The grouped layouts in these tests therefore never count income.
        if (sql.contains(QLatin1String(":d")))
            parameters.insert(QStringLiteral("d"), QStringLiteral("支"));
        statistics().runQuery(sql, parameters);
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_data = std::make_unique<TDataModule2>(m_folder->ledgerPath(), m_folder->key());
    }

    void cleanup()
    {
        // The data module has the ledger open inside the folder, so it is released first.
        m_data.reset();
        m_folder.reset();
    }

    void content_data()
    {
        QTest::addColumn<SampleJournal>("journal");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<ChartData::Kind>("kind");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QStringList>("series");

        using Kind = ChartData::Kind;
        // Oldest first, although the statements sort the newest first.
        const QStringList quarter{"2013-01", "2013-02", "2013-03"};
        // A month without a row for one direction gets a zero there, so both series have three
        // values: income is 3000 0 1500, as February has only an expense.
        QTest::newRow("comparison, a month of expense only, a month of income and expense")
            << SampleJournal::Quarter << kComparisonByMonth << Kind::Comparison << quarter
            << QStringList{"收入: 3000 0 1500", "支出: 200 45 0.5"};
        QTest::newRow("comparison by year")
            << SampleJournal::Quarter << kComparisonByYear << Kind::Comparison << QStringList{"2013"}
            << QStringList{"收入: 4500", "支出: 245.5"};
        QTest::newRow("months without groups") << SampleJournal::Quarter << kByMonth << Kind::Grouped
                                               << quarter << QStringList{"收支金额: 200 45 0.5"};
        // The order follows the total over all periods: 李四 has 79.5 + 45 + 0.2 = 124.7 and 张三 has
        // 120.5 + 0.3 = 120.8, although 张三 leads in January and March.
        QTest::newRow("months by member, the larger total first")
            << SampleJournal::Quarter << kByMonthAndMember << Kind::Grouped << quarter
            << QStringList{"李四: 79.5 45 0.2", "张三: 120.5 0 0.3"};
        // In March 张三 spends 0.1 and 李四 0.2 on 餐饮. Added as plain doubles they would give
        // 0.30000000000000004, so the expected 0.3 needs an exact sum.
        QTest::newRow("months by item and member: members summed exactly into their item")
            << SampleJournal::Quarter << kByMonthItemAndMember << Kind::Grouped << quarter
            << QStringList{"餐饮: 200 0 0.3", "交通: 0 45 0.2"};
        QTest::newRow("one year by item and member")
            << SampleJournal::Quarter << kByYearItemAndMember << Kind::Grouped << QStringList{"2013"}
            << QStringList{"餐饮: 200.3", "交通: 45.2"};
        // The item 其他 has 250 in total, more than the 200 of 服装, yet it takes none of the eight
        // places. It shares the last series with the rest: 0.1 + 0.2 = 0.3 in May from 日用 and 娱乐,
        // and 250 in June from itself.
        QTest::newRow("more than eight items: the eight largest, the rest and an item named 其他 as 其他")
            << SampleJournal::ManyItems << kByMonthAndItem << Kind::Grouped
            << QStringList{"2014-05", "2014-06"}
            << QStringList{"餐饮: 900 1", "交通: 800 0", "房租: 700 0", "水电: 600 0",  "通讯: 500 0",
                           "医疗: 400 0", "教育: 300 0", "服装: 200 0", "其他: 0.3 250"};

        QStringList days;
        QStringList values;
        // Of days 1 to 30 the newest 24 are kept, so the first one shown is 30 - 24 + 1 = 7.
        for (int day = 7; day <= 30; ++day) {
            days << QStringLiteral("2015-01-%1").arg(day, 2, 10, QLatin1Char('0'));
            values << QString::number(day);
        }
        QTest::newRow("thirty days: the newest 24, oldest first")
            << SampleJournal::ManyDays << kByDay << Kind::Grouped << days
            << QStringList{QStringLiteral("收支金额: ") + values.join(QLatin1Char(' '))};

        QTest::newRow("balance summary's sum")
            << SampleJournal::Quarter << kBalanceSum << Kind::None << QStringList{} << QStringList{};
        QTest::newRow("journal rows") << SampleJournal::Quarter << TDataModule2::kJournalSql << Kind::None
                                      << QStringList{} << QStringList{};
        // No entry has the direction 转, so the result has its columns but no rows. With the
        // placeholder replaced by a literal, run() binds no parameter.
        QTest::newRow("no rows") << SampleJournal::Quarter
                                 << QString(kByMonth).replace(QStringLiteral(":d"), QStringLiteral("'转'"))
                                 << Kind::None << QStringList{} << QStringList{};
        // An empty statement makes the test close the dataset instead of running a query.
        QTest::newRow("closed") << SampleJournal::Quarter << QString() << Kind::None << QStringList{}
                                << QStringList{};
    }

    void content()
    {
        QFETCH(SampleJournal, journal);
        QFETCH(QString, sql);
        QFETCH(ChartData::Kind, kind);
        QFETCH(QStringList, categories);
        QFETCH(QStringList, series);

        fill(journal);
        if (sql.isEmpty())
            statistics().close();
        else
            run(sql);
        // Read straight from the dataset without a widget, so a failure here lies in the data and
        // not in the drawing.
        const ChartData content = ChartData::fromDataset(statistics());
        QCOMPARE(content.kind(), kind);
        QCOMPARE(content.categories(), categories);
        QCOMPARE(describe(content), series);
    }

    void scale_data()
    {
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        QTest::addColumn<QStringList>("labels");

        QTest::newRow("thousands") << 0.0 << 1500.0 << QStringList{"0", "500", "1000", "1500"};
        // The step is a round number and the top tick the first one at or above the highest value:
        // with steps of 250, 1234.56 ends at 1250.
        QTest::newRow("uneven top") << 0.0 << 1234.56
                                    << QStringList{"0", "250", "500", "750", "1000", "1250"};
        QTest::newRow("halves") << 0.0 << 12.5 << QStringList{"0", "2.5", "5", "7.5", "10", "12.5"};
        QTest::newRow("tenths") << 0.0 << 0.5 << QStringList{"0", "0.1", "0.2", "0.3", "0.4", "0.5"};
        // Large amounts keep all their digits; an exponent such as 5e+08 would fail the
        // comparison.
        QTest::newRow("billions") << 0.0 << 2.5e9 << QStringList{"0",          "500000000",  "1000000000",
                                                                 "1500000000", "2000000000", "2500000000"};
        QTest::newRow("ten-thousandths") << 0.0 << 0.0003 << QStringList{"0", "0.0001", "0.0002", "0.0003"};
        // The lowest tick reaches below the lowest value: steps of 250 start at -250 to hold -200,
        // and zero keeps a tick of its own.
        QTest::newRow("below zero") << -200.0 << 1000.0
                                    << QStringList{"-250", "0", "250", "500", "750", "1000"};
        // With only zeros the scale still runs from 0 to 1, so that the axis has a range.
        QTest::newRow("nothing but zero") << 0.0 << 0.0 << QStringList{"0", "0.2", "0.4", "0.6", "0.8", "1"};
    }

    // Round ticks in the general number form, from zero or below up to the highest bar.
    void scale()
    {
        QFETCH(double, lowest);
        QFETCH(double, highest);
        QFETCH(QStringList, labels);

        const ChartData::Scale scale = ChartData::scaleFor(lowest, highest);
        QCOMPARE(scale.labels(), labels);
        // Zero is part of the range even when the values do not reach it, since bars are drawn
        // from there.
        QVERIFY(scale.low <= lowest && scale.low <= 0);
        QVERIFY(scale.high >= highest);
    }

    // The widget redraws from the statistics dataset each time a statement
    // replaces its result, and is empty for a result it does not draw.
    void chartFollowsTheDataset()
    {
        fill(SampleJournal::Quarter);
        // The widget is created before any statement has run, so it has to start empty and pick up
        // each later result from the dataset by itself.
        StatsChart widget(statistics());
        widget.resize(380, 330);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QChart* chart = widget.chart();
        QVERIFY(chart->series().isEmpty());

        run(kComparisonByMonth);
        QCOMPARE(chart->series().size(), 1);
        auto* bars = qobject_cast<QAbstractBarSeries*>(chart->series().first());
        QVERIFY(bars);
        // A comparison puts income and expense side by side, whereas the grouped layouts further
        // down stack their sets.
        QCOMPARE(bars->type(), QAbstractSeries::SeriesTypeBar);
        QCOMPARE(describe(bars), (QStringList{"收入: 3000 0 1500", "支出: 200 45 0.5"}));
        QVERIFY(bars->barSets().at(0)->color() != bars->barSets().at(1)->color());
        QVERIFY(chart->legend()->isVisible());
        QCOMPARE(chart->axes(Qt::Horizontal).size(), 1);
        auto* periods = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).first());
        QVERIFY(periods);
        QCOMPARE(periods->categories(), (QStringList{"2013-01", "2013-02", "2013-03"}));
        QCOMPARE(chart->axes(Qt::Vertical).size(), 1);
        auto* amounts = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Vertical).first());
        QVERIFY(amounts);
        // The axis ends exactly at the highest bar, 3000, as that is already a round tick.
        QCOMPARE(amounts->categoriesLabels(), (QStringList{"0", "1000", "2000", "3000"}));
        QCOMPARE(amounts->min(), 0.0);
        QCOMPARE(amounts->max(), 3000.0);
        // The series must be attached to both the period axis and the amount axis; an axis that is
        // only added to the chart does not scale the bars.
        QCOMPARE(bars->attachedAxes().size(), 2);

        run(kByMonthItemAndMember);
        QCOMPARE(chart->series().size(), 1);
        // Series and axes are looked up again after each change of kind, because the earlier
        // pointers may no longer belong to the chart.
        bars = qobject_cast<QAbstractBarSeries*>(chart->series().first());
        QVERIFY(bars);
        QCOMPARE(bars->type(), QAbstractSeries::SeriesTypeStackedBar);
        QCOMPARE(describe(bars), (QStringList{"餐饮: 200 0 0.3", "交通: 0 45 0.2"}));
        periods = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).first());
        QCOMPARE(periods->categories(), (QStringList{"2013-01", "2013-02", "2013-03"}));
        amounts = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Vertical).first());
        // With stacked bars the scale follows the height of a whole stack. The tallest is January
        // with 200 + 0 = 200, so the ticks go up to 200 in steps of 50.
        QCOMPARE(amounts->categoriesLabels(), (QStringList{"0", "50", "100", "150", "200"}));

        run(kByMonth);
        bars = qobject_cast<QAbstractBarSeries*>(chart->series().first());
        QCOMPARE(bars->type(), QAbstractSeries::SeriesTypeStackedBar);
        QCOMPARE(describe(bars), QStringList{"收支金额: 200 45 0.5"});
        // A single series needs no legend, so it is hidden here and was shown for the comparison.
        QVERIFY(!chart->legend()->isVisible());

        // A result that cannot be drawn must clear the axes along with the bars, or old periods
        // would stay beside an empty chart.
        run(kBalanceSum);
        QVERIFY(chart->series().isEmpty());
        QVERIFY(chart->axes().isEmpty());

        run(kComparisonByYear);
        QCOMPARE(chart->series().size(), 1);
        // Closing the dataset has to empty the chart too, although no new statement runs.
        statistics().close();
        QVERIFY(chart->series().isEmpty());
        QVERIFY(chart->axes().isEmpty());
    }

    void updatedInPlace_data()
    {
        // The statements in "earlier" are run in order on one widget; only the drawing after
        // "last" is compared.
        QTest::addColumn<QStringList>("earlier");
        QTest::addColumn<QString>("last");

        // With all the sample journals together there are more than eight expense items, so the
        // layout by item draws eight of them and 其他, nine sets in all.
        QTest::newRow("nine stacks to one") << QStringList{kByMonthAndItem} << kByMonth;
        QTest::newRow("one stack to nine") << QStringList{kByMonth} << kByMonthAndItem;
        QTest::newRow("fewer periods, fewer stacks") << QStringList{kByMonthAndItem} << kByYearItemAndMember;
        QTest::newRow("stacks, side by side, stacks again")
            << QStringList{kByMonthItemAndMember, kComparisonByMonth} << kByMonthAndMember;
        QTest::newRow("side by side after stacks") << QStringList{kByMonthAndItem} << kComparisonByYear;
        // The result in between empties the chart, so the bars and axes have to come back complete
        // for the one after it.
        QTest::newRow("after a result the chart does not draw")
            << QStringList{kByMonthAndItem, kBalanceSum} << kByMonthAndMember;
        // The number of periods grows from a few months to 24 days, so the period labels have to
        // be fitted again; the next row goes the other way.
        QTest::newRow("thirty days after months") << QStringList{kByMonthAndMember, kByMonth} << kByDay;
        QTest::newRow("months after thirty days") << QStringList{kByDay} << kByMonthAndMember;
        QStringList cycles;
        // Five rounds of five statements, 25 results that switch between stacked and side by side
        // bars and between few and many periods, to bring out anything that piles up.
        for (int i = 0; i < 5; ++i)
            cycles << kByMonthItemAndMember << kByMonth << kComparisonByMonth << kByDay << kByMonthAndItem;
        QTest::newRow("many switches back and forth") << cycles << kByMonthItemAndMember;
    }

    // The chart keeps its bars and axes while the kind of result stays and puts
    // each new result into them: it then draws exactly what a chart made for that
    // result draws, with nothing left of the results before it.
    void updatedInPlace()
    {
        QFETCH(QStringList, earlier);
        QFETCH(QString, last);
        // All three journals go into one ledger, so the expenses cover six months in three
        // different years and the layouts differ clearly in periods and groups.
        fill(SampleJournal::Quarter);
        fill(SampleJournal::ManyItems);
        fill(SampleJournal::ManyDays);
        StatsChart widget(statistics());
        widget.resize(380, 330);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        for (const QString& sql : std::as_const(earlier)) {
            run(sql);
            // Pending events are handled after each result, so that the chart has taken it up
            // before the next one arrives, as it would with a user switching layouts.
            QCoreApplication::processEvents();
        }
        run(last);
        QCoreApplication::processEvents();

        // Made while the dataset already holds the last result, so this chart draws it once, at
        // its creation, and has no earlier state.
        StatsChart fresh(statistics());
        // The same size as the other widget, since the angle and font size of the period labels
        // are compared and can depend on the room there is.
        fresh.resize(380, 330);
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        QCoreApplication::processEvents();
        QCOMPARE(drawing(widget), drawing(fresh));
        // The data behind the drawing must agree as well, not just what the axes show.
        QCOMPARE(widget.content().categories(), fresh.content().categories());
        // Nothing of an earlier result stays in the scene.
        QCOMPARE(widget.chart()->scene()->items().size(), fresh.chart()->scene()->items().size());
    }
};

QTEST_MAIN(TestStatsChart)
#include "tst_statschart.moc"
