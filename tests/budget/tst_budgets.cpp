/*
 * Checks the budget functions directly on a ledger, without any window. One temporary folder with
 * a fixed set of entries serves the whole run; the tests only add, change and remove budgets, and
 * these are wiped after each test and data row. The expected sums therefore depend on the entry
 * table in initTestCase(), and changing an entry means working out the affected report rows again.
 * Amounts travel as decimal texts and are compared as such, while the share spent is a double and
 * compared with a tolerance.
 */
#include "Budgets.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "TempProgramFolder.h"

#include <memory>
#include <QTest>

using Budgets::Budget;

namespace {

// Leaves the id at its default, since the store hands out the key when the budget is added.
// Without a month the budget holds for each month; with one such as 2026-04 it holds for that
// month alone.
Budget budget(const QString& item, const QString& member, const QString& amount, const QString& month = {})
{
    Budget b;
    b.item = item;
    b.member = member;
    b.amount = amount;
    b.month = month;
    return b;
}

// Gives the first line with both this item and this member, or null when there is none. The
// pointer leads into the list passed in, so that list must be kept in a variable for as long as
// the line is used; a temporary would be gone after the call.
const Budgets::MonthLine* lineOf(const QList<Budgets::MonthLine>& lines, const QString& item,
                                 const QString& member)
{
    for (const Budgets::MonthLine& line : lines) {
        if (line.budget.item == item && line.budget.member == member)
            return &line;
    }
    return nullptr;
}

} // namespace

// The month report against a ledger of invented entries whose sums were worked
// out by hand, the budgets a month takes, and the store's refusals.
class TestBudgets final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;

    // Usable only between initTestCase() and cleanupTestCase(), as the folder does not exist
    // outside them.
    Ledger& ledger() { return m_folder->ledger(); }

private slots:
    void initTestCase()
    {
        // Built once for all tests, which is possible because none of them touches the entries.
        m_folder = std::make_unique<TempProgramFolder>();
        const struct
        {
            const char* date;
            const char* direction;
            const char* item;
            double amount;
            const char* member;
        } entries[] = {
            // March 2026, its first and last day included
            {"2026-03-01", "支", "餐饮", 12.5, "爸爸"},
            {"2026-03-01", "支", "餐饮--早餐", 8, "妈妈"},
            {"2026-03-05", "支", "餐饮--晚餐", 45.3, "爸爸"},
            {"2026-03-08", "支", "餐饮--晚餐", 60, "妈妈"},
            {"2026-03-10", "支", "交通--地铁", 4, "妈妈"},
            {"2026-03-12", "支", "交通", 30, "爸爸"},
            // Starts like 餐饮 but is no sub-item of it.
            {"2026-03-15", "支", "餐饮早", 100, "爸爸"},
            {"2026-03-18", "收", "工资", 8000, "妈妈"},
            {"2026-03-20", "支", "医疗", 200.01, "妈妈"},
            {"2026-03-22", "支", "医疗", 15.99, "爸爸"},
            // 0.1 + 0.2 is 0.3 exactly, not the double sum.
            {"2026-03-25", "支", "交通--地铁", 0.1, "爸爸"},
            {"2026-03-25", "支", "交通--地铁", 0.2, "爸爸"},
            {"2026-03-28", "支", "交通--打车", 25.5, "妈妈"},
            {"2026-03-31", "支", "餐饮--早餐", 6.2, "爸爸"},
            // Income of an expense item's name never counts.
            {"2026-03-31", "收", "餐饮", 1000, "爸爸"},
            // Just outside March
            {"2026-02-01", "支", "医疗", 300, "妈妈"},
            {"2026-02-28", "支", "餐饮", 99, "爸爸"},
            {"2026-04-01", "支", "餐饮", 77, "爸爸"},
            // April
            {"2026-04-02", "支", "医疗", 50, "爸爸"},
            {"2026-04-10", "支", "餐饮--早餐", 7.5, "爸爸"},
            {"2026-04-15", "支", "交通", 20, "妈妈"},
            {"2026-04-20", "收", "餐饮", 5, "妈妈"},
            {"2026-04-30", "支", "餐饮--晚餐", 33, "妈妈"},
            {"2026-05-01", "支", "交通", 40, "爸爸"},
        };
        // The table holds plain UTF-8 texts, so each is converted here, where the entry is
        // written.
        for (const auto& e : entries)
            m_folder->addEntry(QString::fromUtf8(e.date), QString::fromUtf8(e.direction),
                               QString::fromUtf8(e.item), e.amount, QString::fromUtf8(e.member));
    }
    void cleanupTestCase() { m_folder.reset(); }
    // Also runs after each data row. Without it, the second row of monthReport() would find the 爸爸
    // budget of the first still stored, and adding it again would be refused as a duplicate.
    void cleanup() { m_folder->exec(QStringLiteral("DELETE FROM yusuan")); }

    void monthReport_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("spent");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<double>("share");
        // 12.5 + 8 + 45.3 + 60 + 6.2 = 132, taken from 餐饮 itself and its sub-items for all
        // members. 餐饮早 with its 100 and the income of 1000 stay out. 200 - 132 = 68, and 132 / 200
        // = 0.66.
        QTest::newRow("item and sub-items, whole family") << "2026-03"
                                                          << "餐饮"
                                                          << "全家"
                                                          << "200"
                                                          << "132"
                                                          << "68" << 0.66;
        // Only the entries of 爸爸: 12.5 + 45.3 + 6.2 = 64. An overspent budget is not cut off at
        // its limit: the remainder turns negative, 50 - 64 = -14, and the share passes 1.
        QTest::newRow("item and sub-items, one member, over") << "2026-03"
                                                              << "餐饮"
                                                              << "爸爸"
                                                              << "50"
                                                              << "64"
                                                              << "-14" << 1.28;
        // A budget on a sub-item takes neither its parent's entries nor those of its siblings. The
        // 6.2 of 爸爸 for the same sub-item is left out because of the member.
        QTest::newRow("a sub-item alone") << "2026-03"
                                          << "餐饮--早餐"
                                          << "妈妈"
                                          << "10"
                                          << "8"
                                          << "2" << 0.8;
        // 30 + 0.1 + 0.2 must come out as the text 30.3. Sums of doubles could leave a tail of
        // digits in either text.
        QTest::newRow("exact tenths") << "2026-03"
                                      << "交通"
                                      << "爸爸"
                                      << "40"
                                      << "30.3"
                                      << "9.7" << 0.7575;
        // 4 + 0.1 + 0.2 + 25.5 from two sub-items and 30 from 交通 itself give 59.8.
        QTest::newRow("three sub-items") << "2026-03"
                                         << "交通"
                                         << "全家"
                                         << "100"
                                         << "59.8"
                                         << "40.2" << 0.598;
        // One cent too much has to show as -0.01 and not be rounded away. The 300 of 1 February
        // would swell the sum if the month's start were not respected.
        QTest::newRow("a cent over") << "2026-03"
                                     << "医疗"
                                     << "妈妈"
                                     << "200"
                                     << "200.01"
                                     << "-0.01" << 1.00005;
        // 全部支出 stands for all expenses whatever their item: 132 for 餐饮, 59.8 for 交通, 100 for 餐饮早
        // and 216 for 医疗 make 507.8. The salary of 8000 is income and stays out.
        QTest::newRow("every expense") << "2026-03"
                                       << "全部支出"
                                       << "全家"
                                       << "600"
                                       << "507.8"
                                       << "92.2" << 507.8 / 600;
        // For 妈妈 alone: 8 + 60 + 4 + 200.01 + 25.5 = 297.51.
        QTest::newRow("every expense of a member") << "2026-03"
                                                   << "全部支出"
                                                   << "妈妈"
                                                   << "300"
                                                   << "297.51"
                                                   << "2.49" << 297.51 / 300;
        // 餐饮早 is an item in its own right. A budget used up to the last cent leaves the plain text
        // 0, with a share of exactly 1.
        QTest::newRow("an item that looks like a sub-item") << "2026-03"
                                                            << "餐饮早"
                                                            << "爸爸"
                                                            << "100"
                                                            << "100"
                                                            << "0" << 1.0;
        // A budget without entries still gets its line, with 0 spent, instead of dropping out of
        // the report.
        QTest::newRow("nothing spent") << "2026-03"
                                       << "娱乐"
                                       << "全家"
                                       << "80"
                                       << "0"
                                       << "80" << 0.0;
        // 77 on 1 April, 7.5 on the 10th and 33 on the 30th make 117.5, so both ends of the month
        // count.
        QTest::newRow("April, first day included") << "2026-04"
                                                   << "餐饮"
                                                   << "全家"
                                                   << "200"
                                                   << "117.5"
                                                   << "82.5" << 0.5875;
        // 117.5 for 餐饮, 50 for 医疗 and 20 for 交通 make 187.5; the 40 of 1 May is already outside.
        QTest::newRow("April, every expense") << "2026-04"
                                              << "全部支出"
                                              << "全家"
                                              << "600"
                                              << "187.5"
                                              << "412.5" << 0.3125;
        QTest::newRow("April, nothing for the member") << "2026-04"
                                                       << "交通"
                                                       << "爸爸"
                                                       << "40"
                                                       << "0"
                                                       << "40" << 0.0;
    }
    // Stores the row's budget beside a second one and looks at its line in the report. A data row
    // must not use 全部支出 with 爸爸, since that pair is taken by the second budget.
    void monthReport()
    {
        QFETCH(QString, month);
        QFETCH(QString, item);
        QFETCH(QString, member);
        QFETCH(QString, amount);
        QFETCH(QString, spent);
        QFETCH(QString, remaining);
        QFETCH(double, share);
        // Other budgets beside it must not change its sums.
        Budgets::add(ledger(),
                     budget(QStringLiteral("全部支出"), QStringLiteral("爸爸"), QStringLiteral("999")));
        Budgets::add(ledger(), budget(item, member, amount));
        // The ledger's change counter must stand still across the report, which shows that reading
        // a month writes nothing.
        const qint64 before = ledger().totalChanges();
        const QList<Budgets::MonthLine> lines = Budgets::monthReport(ledger(), month);
        QCOMPARE(ledger().totalChanges(), before);
        // One line for each of the two budgets; neither is merged into the other although their
        // entries overlap.
        QCOMPARE(lines.size(), 2);
        const Budgets::MonthLine* line = lineOf(lines, item, member);
        QVERIFY(line != nullptr);
        QCOMPARE(line->budget.amount, amount);
        QCOMPARE(line->spent, spent);
        QCOMPARE(line->remaining, remaining);
        // The share is a quotient such as 507.8 / 600 with no exact double, so it is allowed a
        // tiny difference. On failure all 17 digits are printed, enough to tell any two doubles
        // apart.
        QVERIFY2(qAbs(line->share - share) < 1e-9, qPrintable(QString::number(line->share, 'g', 17)));
    }

    // The month's sums walk an index on the date range, never every expense entry.
    void monthSumsUseTheDateIndex()
    {
        // Asks SQLite how it would run the very statement the report uses, so the check follows
        // any change to that SQL.
        Statement explain(ledger(), QStringLiteral("EXPLAIN QUERY PLAN ") + Budgets::monthSumsSql());
        // The month is a half-open range: from its first day up to, but without, the first day of
        // the next month. No month length is needed, and 31 March falls inside while 1 April does
        // not.
        explain.bind(1, QStringLiteral("2026-03-01"));
        explain.bind(2, QStringLiteral("2026-04-01"));
        QStringList plan;
        // Column 3 of the plan holds the readable description of a step.
        while (explain.step())
            plan << explain.columnText(3);
        // Checked first because the lines below take the first step, which an empty list does not
        // have.
        QVERIFY(!plan.isEmpty());
        // SQLite names the terms an index lookup uses in the step's text. Both date bounds have to
        // appear there; with only one, the lookup would run on to one end of the ledger.
        QVERIFY2(plan.first().contains(QStringLiteral("日期>? AND 日期<?")), qPrintable(plan.join(u'|')));
        // SEARCH means that only a part of the rows is visited, whereas SCAN would walk through
        // all of them.
        QVERIFY2(plan.first().startsWith(QStringLiteral("SEARCH")), qPrintable(plan.join(u'|')));
    }

    void oneMonthBudgetOverrides_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("amount"); // of the one 餐饮 × 全家 line
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<int>("lines");
        // In April the one-month 150 takes the place of the 200: 150 - 117.5 = 32.5. The two lines
        // are 餐饮 and 交通, each for 全家.
        QTest::newRow("the month of the one-month budget") << "2026-04"
                                                           << "150"
                                                           << "32.5" << 2;
        // March lies outside the one-month budget, so the 200 holds again: 200 - 132 = 68.
        QTest::newRow("another month") << "2026-03"
                                       << "200"
                                       << "68" << 2;
        // May has no 餐饮 expense, so all of the 200 remains. The third line is the 交通 budget of 爸爸,
        // which stands beside the one for 全家 because the member differs.
        QTest::newRow("the month of the other one-month budget") << "2026-05"
                                                                 << "200"
                                                                 << "200" << 3;
    }
    void oneMonthBudgetOverrides()
    {
        QFETCH(QString, month);
        QFETCH(QString, amount);
        QFETCH(QString, remaining);
        QFETCH(int, lines);
        Budgets::add(ledger(), budget(QStringLiteral("餐饮"), QStringLiteral("全家"), QStringLiteral("200")));
        Budgets::add(ledger(), budget(QStringLiteral("交通"), QStringLiteral("全家"), QStringLiteral("90")));
        Budgets::add(ledger(), budget(QStringLiteral("餐饮"), QStringLiteral("全家"), QStringLiteral("150"),
                                      "2026-04"));
        // Another member's one-month budget replaces nothing.
        Budgets::add(ledger(),
                     budget(QStringLiteral("交通"), QStringLiteral("爸爸"), QStringLiteral("60"), "2026-05"));
        const QList<Budgets::MonthLine> report = Budgets::monthReport(ledger(), month);
        QCOMPARE(report.size(), lines);
        // Counts the 餐饮 lines, since checking amounts alone would also pass if no such line came
        // at all. Exactly one proves that the one-month budget replaces the other instead of
        // joining it.
        int dining = 0;
        for (const Budgets::MonthLine& line : report) {
            if (line.budget.item == QStringLiteral("餐饮")) {
                ++dining;
                QCOMPARE(line.budget.amount, amount);
                QCOMPARE(line.remaining, remaining);
            }
        }
        QCOMPARE(dining, 1);
    }

    // Two budgets are already stored when a row is tried: 餐饮 for 全家 in each month, and the same
    // pair for 2026-04 alone. The rows on duplicates build on these two.
    void refusals_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("message"); // empty: accepted
        const QString eat = QStringLiteral("餐饮");
        const QString all = QStringLiteral("全家");
        QTest::newRow("empty amount") << eat << all << ""
                                      << ""
                                      << "请输入预算金额";
        QTest::newRow("zero") << eat << all << "0"
                              << ""
                              << "预算金额必须大于零";
        // Zero is judged by value and not by its text, so 0.00 gets the same message as 0.
        QTest::newRow("zero with decimals") << eat << all << "0.00"
                                            << ""
                                            << "预算金额必须大于零";
        // A minus sign already fails as a malformed amount, so the message differs from the one
        // for zero.
        QTest::newRow("negative") << eat << all << "-5"
                                  << ""
                                  << "“-5”不是有效的金额";
        QTest::newRow("letters") << eat << all << "abc"
                                 << ""
                                 << "“abc”不是有效的金额";
        // Many number parsers would read 1E3 as 1000; an amount has to be written in plain digits.
        QTest::newRow("exponent") << eat << all << "1E3"
                                  << ""
                                  << "“1E3”不是有效的金额";
        QTest::newRow("16 significant digits") << eat << all << "1234567890123456"
                                               << ""
                                               << "“1234567890123456”不是有效的金额";
        QTest::newRow("empty item") << "" << all << "10"
                                    << ""
                                    << "项目不能为空";
        QTest::newRow("empty member") << eat << ""
                                      << "10"
                                      << ""
                                      << "成员不能为空";
        // The right shape is not enough, the month must exist as well. The next row is the reverse
        // case: March is a real month, but it lacks its leading zero.
        QTest::newRow("no such month") << eat << all << "10"
                                       << "2026-13"
                                       << "“2026-13”不是有效的月份";
        QTest::newRow("not a month") << eat << all << "10"
                                     << "2026-3"
                                     << "“2026-3”不是有效的月份";
        // A duplicate means the same item, member and month together, with no month counting as a
        // value of its own. The amount plays no part: 10 is refused although 200 is stored.
        QTest::newRow("every month twice") << eat << all << "10"
                                           << ""
                                           << "“餐饮”和“全家”已有每月的预算";
        QTest::newRow("one month twice") << eat << all << "10"
                                         << "2026-04"
                                         << "“餐饮”和“全家”在2026-04已有仅本月的预算";
        // Differs from the stored budgets in the month only, and that is enough to be accepted.
        // The two rows after it differ in the member only and in the item only.
        QTest::newRow("another month") << eat << all << "10"
                                       << "2026-05"
                                       << "";
        QTest::newRow("another member") << eat << "爸爸"
                                        << "10"
                                        << ""
                                        << "";
        QTest::newRow("a sub-item") << "餐饮--早餐" << all << "0.5"
                                    << ""
                                    << "";
    }
    void refusals()
    {
        QFETCH(QString, item);
        QFETCH(QString, member);
        QFETCH(QString, amount);
        QFETCH(QString, month);
        QFETCH(QString, message);
        Budgets::add(ledger(), budget(QStringLiteral("餐饮"), QStringLiteral("全家"), QStringLiteral("200")));
        Budgets::add(ledger(), budget(QStringLiteral("餐饮"), QStringLiteral("全家"), QStringLiteral("150"),
                                      "2026-04"));
        const Budget candidate = budget(item, member, amount, month);
        // An accepted budget makes three, and the list has to show it last, under the key add()
        // returned.
        if (message.isEmpty()) {
            const qint64 id = Budgets::add(ledger(), candidate);
            QCOMPARE(Budgets::list(ledger()).size(), 3);
            QCOMPARE(Budgets::list(ledger()).last().id, id);
            return;
        }
        try {
            Budgets::add(ledger(), candidate);
            // Reached only if add() did not throw. QFAIL records the failure and returns, so it is
            // not caught below.
            QFAIL("the budget was stored");
        } catch (const LedgerError& e) {
            QCOMPARE(e.text(), message);
            // The kind matters as well as the text: a refusal by the store's own rules has to be
            // told apart from other ledger errors.
            QCOMPARE(e.kind(), LedgerError::Kind::Rule);
        }
        QCOMPARE(Budgets::list(ledger()).size(), 2);
        // A change to the same values is refused alike, and leaves the row as it was.
        Budget changed = candidate;
        // A third, valid budget serves as the one to change. It is given the candidate's values
        // under its own key, so update() must apply the same rules as add(), including the one on
        // duplicates.
        changed.id = Budgets::add(ledger(), budget(QStringLiteral("交通"), QStringLiteral("妈妈"), "7"));
        QVERIFY_THROWS_EXCEPTION(LedgerError, Budgets::update(ledger(), changed));
        // Still 7, so the refused change did not write part of its values.
        QCOMPARE(Budgets::list(ledger()).last().amount, QStringLiteral("7"));
    }

    // Changing a budget keeps its own key, stores the new amount and month; removal takes it away.
    void updateAndRemove()
    {
        Budget b = budget(QStringLiteral("餐饮"), QStringLiteral("全家"), QStringLiteral("200"));
        b.id = Budgets::add(ledger(), b);
        b.amount = QStringLiteral("0.05");
        // Item, member and month are unchanged here, so the search for duplicates must not take
        // the budget for its own double.
        Budgets::update(ledger(), b);
        b.month = QStringLiteral("2026-04");
        // The same budget now moves from each month to one month. It must remain a single row
        // under the old key, which the checks below confirm.
        Budgets::update(ledger(), b);
        const QList<Budget> stored = Budgets::list(ledger());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().id, b.id);
        QCOMPARE(stored.first().amount, QStringLiteral("0.05"));
        QCOMPARE(stored.first().month, QStringLiteral("2026-04"));
        Budgets::remove(ledger(), b.id);
        QVERIFY(Budgets::list(ledger()).isEmpty());
        // With the row gone, changing it is an error and not a silent change of nothing, and it
        // does not bring the budget back.
        QVERIFY_THROWS_EXCEPTION(LedgerError, Budgets::update(ledger(), b));
    }

    // A sub-item is the parent's name, two dashes and a name that is not empty. That is why 餐饮早,
    // 餐饮-早餐 and 餐饮-- all fall outside 餐饮.
    void coveredItems_data()
    {
        QTest::addColumn<QString>("budgetItem");
        QTest::addColumn<QString>("entryItem");
        QTest::addColumn<bool>("covered");
        QTest::newRow("same") << "餐饮"
                              << "餐饮" << true;
        QTest::newRow("sub-item") << "餐饮"
                                  << "餐饮--早餐" << true;
        QTest::newRow("longer name") << "餐饮"
                                     << "餐饮早" << false;
        QTest::newRow("one dash") << "餐饮"
                                  << "餐饮-早餐" << false;
        QTest::newRow("only the separator") << "餐饮"
                                            << "餐饮--" << false;
        // Coverage runs one way only: a budget for 餐饮--早餐 does not take entries booked on 餐饮
        // itself.
        QTest::newRow("parent of a sub-item budget") << "餐饮--早餐"
                                                     << "餐饮" << false;
        QTest::newRow("every expense") << "全部支出"
                                       << "医疗" << true;
    }
    // Works on the two names alone and needs no stored budget. The report rows above depend on the
    // same rule.
    void coveredItems()
    {
        QFETCH(QString, budgetItem);
        QFETCH(QString, entryItem);
        QFETCH(bool, covered);
        QCOMPARE(Budgets::covers(budgetItem, entryItem), covered);
    }
};

// No widgets are involved, so a core application without a graphical display is enough.
QTEST_GUILESS_MAIN(TestBudgets)
#include "tst_budgets.moc"
