/*
 * Turns bills made in memory into import plans and checks how each row is judged, which item,
 * member and remark it gets, and what reaches the journal when the plan is written. A test first
 * puts entries or recorded numbers into the ledger of a temporary folder, then builds a plan,
 * because a plan judges its rows against the ledger as it stands at that moment. Checks and picks
 * are then changed on the plan, and ImportWriter writes the checked rows. The tests read the
 * tables back with SQL, or build a second plan from the same bill to see what a later preview
 * would show.
 */
#include "BalanceTotals.h"
#include "EntryStore.h"
#include "ExactSum.h"
#include "ImportedRows.h"
#include "ImportHistory.h"
#include "ImportPlan.h"
#include "ImportPreviewModel.h"
#include "ImportWriter.h"
#include "JournalWriter.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"
#include "TestEnvironment.h"

#include <memory>
#include <QElapsedTimer>
#include <QTest>

using State = PreviewRow::State;

namespace {

// Rows made by billRow() fall on this day. The tests add their ledger entries with the same day as
// the text "2024-03-05", so changing one without the other would leave no possible duplicates.
const QDate kDay(2024, 3, 5);

// Amounts are passed as text, as the plan takes them. The default counterparty holds 美团, which a
// rule from init() gives an item, so a plain expense row starts out checked. Passing 便利店 instead
// gives a row that no rule of init() matches.
BillRow billRow(const QString& id, const QString& direction, const QString& amount,
                const QString& counterparty = QStringLiteral("美团外卖"), const QString& goods = {})
{
    BillRow row;
    // The refusal texts expected below name 第 10 行, also where the plan words the refusal itself,
    // so this number has to stay in step with them.
    row.line = 10;
    row.transactionId = id;
    row.date = kDay;
    row.direction = direction;
    row.amount = amount;
    row.counterparty = counterparty;
    row.goods = goods;
    row.category = QStringLiteral("餐饮美食");
    return row;
}

// The source decides the key under which transaction numbers are recorded. For this one it is
// "alipay", the word the tests pass to ImportedRows::record() and look for in daoru.
Bill alipay(const QVector<BillRow>& rows)
{
    Bill bill;
    bill.source = Bill::Source::Alipay;
    bill.path = QStringLiteral("/tmp/alipay.csv");
    bill.rows = rows;
    return bill;
}

} // namespace

// Qt Test calls init() before and cleanup() after every test function, and again for each of its
// data rows, so no ledger entry, rule or recorded number is carried from one case into the next.
class TestImportPlan : public QObject
{
    Q_OBJECT

private:
    // Owns the ledger that m_writer refers to. It is declared before m_writer so that the writer
    // is also destroyed first when the test object goes.
    std::unique_ptr<TempProgramFolder> m_folder;
    // Read from the folder once, in init(). A list file written later in a test is not seen here
    // and has to be read again.
    ImportPlan::Lists m_lists;
    // A test may change these rules freely, as init() sets them anew for the next case.
    ImportRules m_rules;

    // Asked of the folder at each use and not kept, since a reference taken before the ledger was
    // closed would not be good afterwards.
    Ledger& ledger() { return m_folder->ledger(); }
    // A journal writer on the folder's own connection as it is now (a test may
    // have closed and opened it again), without kept totals.
    JournalWriter& writer()
    {
        // The assignment destroys the writer made by the previous call, so a reference from an
        // earlier writer() must not be used after a later one.
        m_writer = std::make_unique<JournalWriter>(ledger(), nullptr);
        return *m_writer;
    }
    // Held here only so that the reference writer() returns outlives the call.
    std::unique_ptr<JournalWriter> m_writer;

    // Judges the bill against the ledger as it is now. Entries added afterwards do not change the
    // plan returned, so tests build again to see them. 爸爸 is the chosen member, used for rows
    // whose bill names no member of the list.
    ImportPlan build(const Bill& bill)
    {
        return ImportPlan::build(bill, m_lists, QStringLiteral("爸爸"), m_rules, ledger());
    }

    // Gives the first column of the first row. The result of step() is not looked at, so the query
    // must be one that yields a row even on an empty table, as select count(*) does.
    int count(const QString& sql)
    {
        Statement statement(ledger(), sql);
        statement.step();
        return int(statement.columnInt(0));
    }

    // Each rule pairs a text looked for in the row with the item it gives. Rules are kept by
    // direction, so an expense rule has no say over an income row.
    static ImportRules rules(const QVector<ItemRule>& expense, const QVector<ItemRule>& income = {})
    {
        ImportRules r;
        r.setRules(QStringLiteral("支"), expense);
        r.setRules(QStringLiteral("收"), income);
        return r;
    }

    Bill manyRows(int n, const QString& prefix = QStringLiteral("T"))
    {
        QVector<BillRow> rows;
        for (int i = 0; i < n; ++i) {
            // Row i costs i + 1 and a half: "1.5" for the first row and "120.5" for row 119. No
            // two rows share an amount, so importing one cannot make another a possible duplicate.
            BillRow row =
                billRow(prefix + QString::number(i), QStringLiteral("支"), QString::number(i + 1) + ".5");
            // The dates run over 300 days and then start again, so rows 0, 300, 600 and so on fall
            // on kDay.
            row.date = kDay.addDays(i % 300);
            rows.append(row);
        }
        return alipay(rows);
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_lists = ImportPlan::Lists::read(m_folder->path());
        // 便利店 is left without a rule on purpose: the tests use it for rows that get no item. The
        // default item is not set either, which leaves such rows uncheckable.
        m_rules = rules({{QStringLiteral("美团"), QStringLiteral("餐饮")},
                         {QStringLiteral("滴滴"), QStringLiteral("交通--打车")}},
                        {{QStringLiteral("工资"), QStringLiteral("工资")}});
    }
    void cleanup()
    {
        // The writer refers to the folder's ledger, so it has to go before the folder does.
        m_writer.reset();
        m_folder.reset();
    }

    // Preview states

    void statesFollowTheirPrecedence_data()
    {
        // The first seven columns describe the row and what the ledger already knows of it. The
        // last three are what the plan must make of them.
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<bool>("excluded");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("inLedger");
        QTest::addColumn<QString>("counterparty");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("checkable");

        const QString out = QStringLiteral("支"), in = QStringLiteral("收"),
                      meituan = QStringLiteral("美团外卖");
        const QString refusal = QStringLiteral("文件“alipay.csv”第 10 行：金额“abc”无法读取");
        const QString amt = QStringLiteral("12.00");
        QTest::newRow("new expense") << "" << false << false << out << amt << false << meituan
                                     << int(State::New) << true << true;
        QTest::newRow("new income") << "" << false << false << in << amt << false << "某公司工资"
                                    << int(State::New) << true << true;
        // The row is new, but neither a rule nor a default gives it an item, and a row without an
        // item cannot be checked.
        QTest::newRow("new without item")
            << "" << false << false << out << amt << false << "便利店" << int(State::New) << false << false;
        // The row says "12.00" and the entry was added as the number 12, so the amounts have to be
        // compared by value and not as text.
        QTest::newRow("possible duplicate") << "" << false << false << out << amt << true << meituan
                                            << int(State::PossibleDuplicate) << false << true;
        // A row the bill does not count starts unchecked, but the user may still check it, because
        // it has a direction and an item.
        QTest::newRow("excluded") << "" << false << true << out << amt << false << meituan
                                  << int(State::Excluded) << false << true;
        // With no direction there is nothing to enter the row under, so it cannot be checked by
        // hand either.
        QTest::newRow("excluded without direction")
            << "" << false << true << "" << amt << false << meituan << int(State::Excluded) << false << false;
        // The row also has its like in the ledger. Being excluded decides the state, and so the
        // note gives the bill's reason and not the duplicate.
        QTest::newRow("excluded beats duplicate")
            << "" << false << true << out << amt << true << meituan << int(State::Excluded) << false << true;
        QTest::newRow("imported") << "" << true << false << out << amt << false << meituan
                                  << int(State::Imported) << false << false;
        // Recorded, excluded and present in the journal at once: the recorded number wins, and it
        // also takes away the right to check the row.
        QTest::newRow("imported beats excluded")
            << "" << true << true << out << amt << true << meituan << int(State::Imported) << false << false;
        QTest::newRow("refused") << refusal << false << false << out << amt << false << meituan
                                 << int(State::Refused) << false << false;
        QTest::newRow("refused beats imported") << refusal << true << false << out << amt << false << meituan
                                                << int(State::Refused) << false << false;
        // The bill reader's refusal is empty here and the text is a plain number of sixteen
        // digits. The refusal has to come from the plan, which holds the amount to the ledger's
        // own limits.
        QTest::newRow("amount the ledger refuses")
            << "" << false << false << out << "1000000000000000" << false << meituan << int(State::Refused)
            << false << false;
    }

    void statesFollowTheirPrecedence()
    {
        QFETCH(QString, refusal);
        QFETCH(bool, recorded);
        QFETCH(bool, excluded);
        QFETCH(QString, direction);
        QFETCH(QString, amount);
        QFETCH(bool, inLedger);
        QFETCH(QString, counterparty);
        QFETCH(int, state);
        QFETCH(bool, checked);
        QFETCH(bool, checkable);

        // Near misses are never duplicates: another day, the other direction, another amount.
        const QString same = direction.isEmpty() ? QStringLiteral("支") : direction;
        // A row without a direction still needs entries around it, so 支 stands in for it above and
        // the near misses are made from that.
        const QString other = same == QStringLiteral("支") ? QStringLiteral("收") : QStringLiteral("支");
        m_folder->addEntry(QStringLiteral("2024-03-06"), same, QStringLiteral("餐饮"), 12,
                           QStringLiteral("妈妈"));
        m_folder->addEntry(QStringLiteral("2024-03-05"), other, QStringLiteral("工资"), 12,
                           QStringLiteral("妈妈"));
        m_folder->addEntry(QStringLiteral("2024-03-05"), same, QStringLiteral("餐饮"), 12.01,
                           QStringLiteral("妈妈"));
        if (inLedger)
            m_folder->addEntry(QStringLiteral("2024-03-05"), same, QStringLiteral("餐饮"), 12,
                               QStringLiteral("妈妈"));
        // Comes before the first record(), which needs the table to be there.
        ImportedRows::ensureTable(ledger());
        // The same number from another source is another row.
        ImportedRows::record(ledger(), QStringLiteral("wechat"), QStringLiteral("T1"), 1);
        if (recorded)
            ImportedRows::record(ledger(), QStringLiteral("alipay"), QStringLiteral("T1"), 2);

        BillRow row = billRow(QStringLiteral("T1"), direction, amount, counterparty);
        row.refusal = refusal;
        row.excluded = excluded;
        row.excludedReason = excluded ? QStringLiteral("交易关闭") : QString();
        ImportPlan plan = build(alipay({row}));

        QCOMPARE(int(plan.row(0).state), state);
        QCOMPARE(plan.row(0).checked, checked);
        QCOMPARE(plan.isCheckable(0), checkable);
        // setChecked() tells whether the check changed. It gives false for a row already checked,
        // such as "new expense", and for one that may not be checked, such as "imported", and true
        // for "possible duplicate".
        QCOMPARE(plan.setChecked(0, true), !checked && checkable);
        // After the attempt the check equals checkable: a refused attempt must leave the row
        // unchecked.
        QCOMPARE(plan.row(0).checked, checkable);
        if (state == int(State::Refused)) {
            // For a refused row the remark holds the reason instead of the counterparty and goods,
            // and the note repeats it. It names the line also when the plan refused the amount
            // itself.
            QVERIFY(plan.row(0).entry.remark.contains(QStringLiteral("第 10 行")));
            QCOMPARE(plan.row(0).note, plan.row(0).entry.remark);
        }
        if (state == int(State::Excluded))
            QCOMPARE(plan.row(0).note, QStringLiteral("交易关闭"));
    }

    void entryTakesTheRowsValues()
    {
        BillRow row = billRow(QStringLiteral("T1"), QStringLiteral("支"), QStringLiteral("25.50"),
                              QStringLiteral("美团外卖"), QStringLiteral("黄焖鸡米饭"));
        const ImportPlan plan = build(alipay({row}));
        const EntryValues& e = plan.row(0).entry;
        QCOMPARE(e.date, kDay);
        QCOMPARE(e.direction, QStringLiteral("支"));
        QCOMPARE(e.item, QStringLiteral("餐饮"));
        QCOMPARE(e.amount, QStringLiteral("25.50"));
        QCOMPARE(e.member, QStringLiteral("爸爸"));
        QCOMPARE(e.flag, QStringLiteral("是"));
        QCOMPARE(e.remark, QStringLiteral("美团外卖 黄焖鸡米饭"));
        // The key under which the rows are recorded on import. Were it to change, rows imported
        // earlier would no longer be recognised.
        QCOMPARE(plan.sourceKey(), QStringLiteral("alipay"));
    }

    void listsLeaveOutBlankLines()
    {
        // One of the lines is empty and another holds a single space, and both must go. The lists
        // are read again because m_lists was filled before this file was written.
        m_folder->writeList(ListFiles::kMembers, QStringLiteral("爸爸\r\n\r\n \r\n妈妈\r\n"));
        QCOMPARE(ImportPlan::Lists::read(m_folder->path()).members, QStringList({"爸爸", "妈妈"}));
    }

    void itemAndMemberComeFromTheBillTheRulesOrTheChoice_data()
    {
        // The flag makes the bill a generic CSV, whose rows may bring their own item and member.
        // The last two columns are the member before and after setMember() chooses 妈妈.
        QTest::addColumn<bool>("generic");
        QTest::addColumn<QString>("billItem");
        QTest::addColumn<QString>("billMember");
        QTest::addColumn<QString>("counterparty");
        QTest::addColumn<QString>("defaultItem");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("memberAfterChoice");

        QTest::newRow("rule") << false << ""
                              << ""
                              << "美团外卖"
                              << ""
                              << "餐饮"
                              << "爸爸"
                              << "妈妈";
        // The default item only fills the gap: 便利店 matches no rule, so the row takes 交通--公交.
        QTest::newRow("default item") << false << ""
                                      << ""
                                      << "便利店"
                                      << "交通--公交"
                                      << "交通--公交"
                                      << "爸爸"
                                      << "妈妈";
        QTest::newRow("no rule, no default") << false << ""
                                             << ""
                                             << "便利店"
                                             << ""
                                             << ""
                                             << "爸爸"
                                             << "妈妈";
        // The spaces around the item must not keep it from being found in the list, and the entry
        // takes the list's spelling without them.
        QTest::newRow("csv item of the list beats the rule") << true << " 交通--公交 "
                                                             << ""
                                                             << "美团外卖"
                                                             << ""
                                                             << "交通--公交"
                                                             << "爸爸"
                                                             << "妈妈";
        // 外卖 is no item of the list, so it is passed over and the 美团 rule decides as if the column
        // were empty.
        QTest::newRow("csv item not in the list") << true << "外卖"
                                                  << ""
                                                  << "美团外卖"
                                                  << ""
                                                  << "餐饮"
                                                  << "爸爸"
                                                  << "妈妈";
        QTest::newRow("csv member of the list stays") << true << ""
                                                      << "妈妈"
                                                      << "美团外卖"
                                                      << ""
                                                      << "餐饮"
                                                      << "妈妈"
                                                      << "妈妈";
        // The bill's member happens to equal the one chosen at the start. It must still stay 爸爸
        // after the choice moves to 妈妈, so the plan has to remember where the member came from and
        // not just compare names.
        QTest::newRow("csv member of the list is kept from the choice") << true << ""
                                                                        << "爸爸"
                                                                        << "美团外卖"
                                                                        << ""
                                                                        << "餐饮"
                                                                        << "爸爸"
                                                                        << "爸爸";
        // 小明 is not in the member list, so the row gets the chosen member and follows the choice
        // when it changes.
        QTest::newRow("csv member not in the list") << true << ""
                                                    << "小明"
                                                    << "美团外卖"
                                                    << ""
                                                    << "餐饮"
                                                    << "爸爸"
                                                    << "妈妈";
    }

    void itemAndMemberComeFromTheBillTheRulesOrTheChoice()
    {
        QFETCH(bool, generic);
        QFETCH(QString, billItem);
        QFETCH(QString, billMember);
        QFETCH(QString, counterparty);
        QFETCH(QString, defaultItem);
        QFETCH(QString, item);
        QFETCH(QString, member);
        QFETCH(QString, memberAfterChoice);

        // An empty default, as most of the cases give, means that unmatched rows stay without an
        // item.
        m_rules.setDefaultItem(QStringLiteral("支"), defaultItem);
        BillRow row = billRow(QStringLiteral("T1"), QStringLiteral("支"), QStringLiteral("3"), counterparty);
        row.item = billItem;
        row.member = billMember;
        Bill bill = alipay({row});
        if (generic)
            bill.source = Bill::Source::Csv;
        ImportPlan plan = build(bill);
        QCOMPARE(plan.row(0).entry.item, item);
        QCOMPARE(plan.row(0).entry.member, member);
        plan.setMember(QStringLiteral("妈妈"));
        QCOMPARE(plan.row(0).entry.member, memberAfterChoice);
    }

    void picksStickWhenTheRulesChange()
    {
        // Given an item later, this row would be complete, yet the entry of 9 added next makes it
        // a possible duplicate, so it must not check itself.
        BillRow dup =
            billRow(QStringLiteral("D"), QStringLiteral("支"), QStringLiteral("9"), QStringLiteral("便利店"));
        m_folder->addEntry(QStringLiteral("2024-03-05"), QStringLiteral("支"), QStringLiteral("餐饮"), 9,
                           QStringLiteral("妈妈"));
        const Bill bill = alipay({billRow(QStringLiteral("A"), QStringLiteral("支"), QStringLiteral("1")),
                                  billRow(QStringLiteral("B"), QStringLiteral("支"), QStringLiteral("2"),
                                          QStringLiteral("便利店")),
                                  billRow(QStringLiteral("C"), QStringLiteral("支"), QStringLiteral("3"),
                                          QStringLiteral("滴滴出行")),
                                  dup});
        // At this point rows 0 and 2 have items from the rules and are checked, while rows 1 and 3
        // have none, 便利店 being without a rule.
        ImportPlan plan = build(bill);
        QVERIFY(plan.setItem(0, QStringLiteral("交通--公交")));
        QVERIFY(plan.row(0).checked);
        QVERIFY(plan.setItem(1, QStringLiteral("餐饮")));
        QVERIFY(plan.row(1).checked); // it waited only for an item
        QVERIFY(plan.setItem(3, QStringLiteral("餐饮")));
        QVERIFY(!plan.row(3).checked); // a possible duplicate is checked by hand

        // The new rules would give rows 0, 1 and 3 other items than those picked, which the picks
        // must withstand. There is no rule for 滴滴 any more, so row 2, which was not picked by
        // hand, loses its item and its check.
        plan.applyRules(rules({{QStringLiteral("美团"), QStringLiteral("交通--打车")},
                               {QStringLiteral("便利店"), QStringLiteral("交通--公交")}}));
        QCOMPARE(plan.row(0).entry.item, QStringLiteral("交通--公交"));
        QCOMPARE(plan.row(1).entry.item, QStringLiteral("餐饮"));
        QCOMPARE(plan.row(2).entry.item, QString());
        QVERIFY(!plan.row(2).checked); // no item, no import
        QVERIFY(!plan.isCheckable(2));

        // With its rule back, row 2 gets its item and is checked again by itself, since nobody had
        // unchecked it by hand.
        plan.applyRules(m_rules);
        QCOMPARE(plan.row(2).entry.item, QStringLiteral("交通--打车"));
        QVERIFY(plan.row(2).checked);

        // Judged again (after an import), the same rows keep the picks and checks.
        QVERIFY(plan.setChecked(0, false));
        QVERIFY(plan.setChecked(3, true));
        // A plan built anew knows nothing of the picks. keepChoicesOf() carries over the items and
        // the checks, including row 0 unchecked by hand and the possible duplicate checked by
        // hand.
        ImportPlan again = build(bill);
        again.keepChoicesOf(plan);
        QCOMPARE(again.row(0).entry.item, QStringLiteral("交通--公交"));
        QVERIFY(!again.row(0).checked);
        QCOMPARE(again.row(1).entry.item, QStringLiteral("餐饮"));
        QVERIFY(again.row(1).checked);
        QCOMPARE(again.row(3).entry.item, QStringLiteral("餐饮"));
        QVERIFY(again.row(3).checked);
        // A row the journal now holds the like of starts unchecked, whatever it was.
        m_folder->addEntry(QStringLiteral("2024-03-05"), QStringLiteral("支"), QStringLiteral("餐饮"), 2,
                           QStringLiteral("妈妈"));
        // The entry of 2 just added matches row 1, which was checked in the plan before. Keeping
        // that check would enter the same spending twice without anyone having looked at it.
        ImportPlan third = build(bill);
        third.keepChoicesOf(again);
        QCOMPARE(int(third.row(1).state), int(State::PossibleDuplicate));
        QVERIFY(!third.row(1).checked);
    }

    void checkNewLeavesDuplicatesAndExcludedAlone()
    {
        // Makes the second row, which costs 2, a possible duplicate.
        m_folder->addEntry(QStringLiteral("2024-03-05"), QStringLiteral("支"), QStringLiteral("餐饮"), 2,
                           QStringLiteral("妈妈"));
        BillRow excluded = billRow(QStringLiteral("E"), QStringLiteral("支"), QStringLiteral("3"));
        excluded.excluded = true;
        ImportPlan plan =
            build(alipay({billRow(QStringLiteral("N"), QStringLiteral("支"), QStringLiteral("1")),
                          billRow(QStringLiteral("D"), QStringLiteral("支"), QStringLiteral("2")), excluded,
                          billRow(QStringLiteral("X"), QStringLiteral("支"), QStringLiteral("4"),
                                  QStringLiteral("便利店"))}));
        QVERIFY(plan.setChecked(1, true));
        QVERIFY(plan.setChecked(2, true));
        // The new row was checked from the start and two were checked by hand. The 便利店 row has no
        // item and is not among them.
        QCOMPARE(plan.checkedCount(), 3);
        plan.uncheckAll();
        QCOMPARE(plan.checkedCount(), 0);
        // Brings back the first row only: the duplicate and the excluded row need a check by hand,
        // and the last row is new but lacks an item.
        plan.checkNew();
        QCOMPARE(plan.checkedCount(), 1);
        QVERIFY(plan.row(0).checked);
    }

    void remarkIsShortAndSaysThingsOnce_data()
    {
        QTest::addColumn<QString>("counterparty");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("refunded");
        QTest::addColumn<QString>("expected");

        // Two characters, a space and 37 more make exactly 40, the longest remark expected here to
        // stay uncut.
        const QString forty = QStringLiteral("超市 ") + QString(37, QChar(0x5546));
        QTest::newRow("both") << "美团外卖"
                              << "黄焖鸡米饭"
                              << ""
                              << ""
                              << "美团外卖 黄焖鸡米饭";
        QTest::newRow("goods equal to counterparty") << "美团外卖"
                                                     << "美团外卖"
                                                     << ""
                                                     << ""
                                                     << "美团外卖";
        // A lone slash counts as an empty field, both in the goods and in the remark.
        QTest::newRow("slashes") << "美团外卖"
                                 << "/"
                                 << "/"
                                 << ""
                                 << "美团外卖";
        // When one text holds the other, the longer one alone says it all, so the counterparty is
        // dropped here and the goods in the next case.
        QTest::newRow("goods holding the counterparty") << "星巴克"
                                                        << "星巴克咖啡"
                                                        << ""
                                                        << ""
                                                        << "星巴克咖啡";
        QTest::newRow("counterparty holding the goods") << "滴滴出行"
                                                        << "滴滴"
                                                        << ""
                                                        << ""
                                                        << "滴滴出行";
        QTest::newRow("goods alone") << ""
                                     << "黄焖鸡米饭"
                                     << ""
                                     << ""
                                     << "黄焖鸡米饭";
        QTest::newRow("own remark appended") << "张三"
                                             << "转账"
                                             << "还饭钱"
                                             << ""
                                             << "张三 转账 还饭钱";
        // The remark column is compared with what has been put together so far, and adds nothing
        // when it is already in there.
        QTest::newRow("own remark said already") << "美团外卖"
                                                 << "黄焖鸡"
                                                 << "黄焖鸡"
                                                 << ""
                                                 << "美团外卖 黄焖鸡";
        QTest::newRow("generic csv remark column") << ""
                                                   << ""
                                                   << "午饭"
                                                   << ""
                                                   << "午饭";
        QTest::newRow("white space collapsed") << "  美团\t外卖 "
                                               << "黄焖鸡\r\n米饭"
                                               << ""
                                               << ""
                                               << "美团 外卖 黄焖鸡 米饭";
        QTest::newRow("forty characters stay") << "超市" << QString(37, QChar(0x5546)) << ""
                                               << "" << forty;
        // The full text would be 2 + 1 + 50 = 53 characters. It keeps the first 39 and ends in
        // "…", which makes 40 again.
        QTest::newRow("longer is cut") << "超市" << QString(50, QChar(0x5546)) << ""
                                       << "" << forty.left(39) + "…";
        QTest::newRow("a partial refund is named whole") << "某水果店"
                                                         << "苹果"
                                                         << ""
                                                         << "3.00"
                                                         << "某水果店 苹果（已退款 3.00 元）";
        // The refund note takes 12 characters and is not cut. That leaves 28 of the 40 for the
        // text: 27 characters and the "…".
        QTest::newRow("a partial refund keeps its room in a long remark")
            << "超市" << QString(50, QChar(0x5546)) << ""
            << "3.00" << forty.left(27) + "…（已退款 3.00 元）";
        // The emoji takes two UTF-16 units, at places 39 and 40. Keeping 39 units would leave half
        // of it, so the cut moves back to the 38 letters, and the remark is 39 units long with its
        // "…".
        QTest::newRow("cut never splits a pair")
            << "" << QString(38, QLatin1Char('a')) + QStringLiteral("😀bc") << ""
            << "" << QString(38, QLatin1Char('a')) + "…";
    }

    void remarkIsShortAndSaysThingsOnce()
    {
        QFETCH(QString, counterparty);
        QFETCH(QString, goods);
        QFETCH(QString, remark);
        QFETCH(QString, refunded);
        QFETCH(QString, expected);

        // remarkFor() is static and needs neither plan nor ledger, so a row with just the four
        // texts will do.
        BillRow row;
        row.counterparty = counterparty;
        row.goods = goods;
        row.remark = remark;
        row.refunded = refunded;
        QCOMPARE(ImportPlan::remarkFor(row), expected);
        // size() counts UTF-16 units, the same measure the cut has to respect.
        QVERIFY(expected.size() <= ImportPlan::kRemarkLength);
    }

    void totalsAreExact()
    {
        QVector<BillRow> rows;
        // 0.1 and 0.2 have no exact binary form, so adding a thousand of them as doubles would
        // drift off 100 and 200. Income and expense rows alternate, which puts an income row at 0.
        for (int i = 0; i < 1000; ++i) {
            rows.append(billRow(QStringLiteral("I%1").arg(i), QStringLiteral("收"), QStringLiteral("0.1"),
                                QStringLiteral("工资")));
            rows.append(billRow(QStringLiteral("E%1").arg(i), QStringLiteral("支"), QStringLiteral("0.2")));
        }
        // The rows of a direction all share day and amount, and still they all start checked: rows
        // are compared with the ledger and not with each other.
        ImportPlan plan = build(alipay(rows));
        QCOMPARE(ImportPlan::totalsText(plan.totals()),
                 QStringLiteral("收入 1000 笔，合计 100 元；支出 1000 笔，合计 200 元"));
        // Takes 0.1 out of the income alone, so 999 rows with 99.9 are left. The totals follow the
        // checks and are not fixed when the plan is built.
        QVERIFY(plan.setChecked(0, false));
        QCOMPARE(ImportPlan::totalsText(plan.totals()),
                 QStringLiteral("收入 999 笔，合计 99.9 元；支出 1000 笔，合计 200 元"));
        plan.uncheckAll();
        QCOMPARE(ImportPlan::totalsText(plan.totals()),
                 QStringLiteral("收入 0 笔，合计 0 元；支出 0 笔，合计 0 元"));
    }

    void modelEditsGoThroughThePlan()
    {
        BillRow refused = billRow(QStringLiteral("R"), QStringLiteral("支"), QStringLiteral("1"));
        refused.refusal = QStringLiteral("文件“alipay.csv”第 10 行：日期无法读取");
        ImportPreviewModel model;
        model.setPlan(build(alipay({billRow(QStringLiteral("A"), QStringLiteral("支"), QStringLiteral("1"),
                                            QStringLiteral("便利店")),
                                    refused})));
        const QModelIndex check = model.index(0, ImportPreviewModel::Import);
        const QModelIndex item = model.index(0, ImportPreviewModel::Item);
        // The row has no item yet, so its check box is off limits while the item cell can be
        // edited. Picking an item below is what opens the box.
        QVERIFY(!(model.flags(check) & Qt::ItemIsUserCheckable));
        QVERIFY(model.flags(item) & Qt::ItemIsEditable);
        // The editor is offered the items of the row's own direction, here the expense list.
        QCOMPARE(model.data(item, ImportPreviewModel::ItemsRole).toStringList(), m_lists.expenseItems);
        QVERIFY(!model.setData(item, QStringLiteral("工资"))); // an income item for an expense
        // Setting the item also checks the row, as ImportPlan::setItem() does for a new row that
        // waited only for an item.
        QVERIFY(model.setData(item, QStringLiteral("餐饮")));
        QCOMPARE(model.data(check, Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(model.setData(check, Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(model.data(check, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        const QModelIndex refusedItem = model.index(1, ImportPreviewModel::Item);
        QVERIFY(!(model.flags(refusedItem) & Qt::ItemIsEditable));
        // The model must turn the edit down itself too, as setData() can be called without asking
        // flags() first.
        QVERIFY(!model.setData(model.index(1, ImportPreviewModel::Import), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(model.data(model.index(1, ImportPreviewModel::State)).toString(),
                 QStringLiteral("无法读取"));
        // The remark's tooltip gives the whole reason, where the state column has only 无法读取.
        QCOMPARE(model.data(model.index(1, ImportPreviewModel::Remark), Qt::ToolTipRole).toString(),
                 refused.refusal);
    }

    // Writing

    // The import writes through the journal writer: the kept balance totals move
    // in its transaction and stay current, so the next balance line reads them
    // instead of summing the journal.
    void anImportMovesTheKeptTotals()
    {
        m_folder->setOpening(QStringLiteral("2024-01-01"), 100.0, QStringLiteral("现金"));
        // The data module opens the ledger file on a connection of its own, so the folder's is
        // closed first.
        m_folder->closeLedger();
        TDataModule2 data(m_folder->ledgerPath(), m_folder->key());
        const QDate from(2024, 1, 1);
        data.balanceTotals().read(from); // the totals of the empty journal, stored
        // build() is not used here, because it would go to the folder's connection and not to the
        // one of the data module.
        const ImportPlan plan =
            ImportPlan::build(manyRows(120), m_lists, QStringLiteral("爸爸"), m_rules, data.ledger());
        // This writer belongs to the data module and keeps its totals, unlike the one from
        // writer(), which is made without any.
        QCOMPARE(ImportWriter::write(data.writer(), plan).written, 120);

        // Reads the stored row directly, before read() is called again, so the figures can only
        // have been put there by the import. 有效 at 1 says the totals are still current.
        Statement kept(data.ledger(),
                       QStringLiteral("select 方向, 笔数, 合计, 有效 from yue where 方向 = '支'"));
        QVERIFY(kept.step());
        QCOMPARE(kept.columnInt(1), 120);
        QCOMPARE(kept.columnInt(3), 1);
        ExactSum stored;
        // The stored sum is text and is parsed exactly, so the comparison below does not hang on
        // how the number was written.
        QVERIFY(stored.addDecimal(kept.columnText(2)));
        // 1.5 + 2.5 + … + 120.5
        QCOMPARE(stored.text(), QStringLiteral("7320"));
        const BalanceTotals::Sums sums = data.balanceTotals().read(from);
        // Checked before the next line dereferences it.
        QVERIFY(sums.expense);
        QCOMPARE(sums.expense->text(), QStringLiteral("7320"));
    }

    void writesTheCheckedRowsWithTheirColumns()
    {
        // Its counterparty matches no rule, so the item 工资 is found through the goods text 三月工资.
        BillRow income = billRow(QStringLiteral("C"), QStringLiteral("收"), QStringLiteral("8000.00"),
                                 QStringLiteral("某公司"), QStringLiteral("三月工资"));
        const Bill bill = alipay({billRow(QStringLiteral("A"), QStringLiteral("支"), QStringLiteral("25.50"),
                                          QStringLiteral("美团外卖"), QStringLiteral("黄焖鸡米饭")),
                                  billRow(QStringLiteral("B"), QStringLiteral("支"), QStringLiteral("2"),
                                          QStringLiteral("便利店")),
                                  income});
        const ImportPlan plan = build(bill);
        const ImportWriter::Result result = ImportWriter::write(writer(), plan);
        QCOMPARE(result.written, 2);
        // The 便利店 row has no item and is not checked. It counts neither as written nor as skipped,
        // since skipping concerns checked rows only.
        QCOMPARE(result.skipped, 0);
        QVERIFY(!result.cancelled);

        Statement rows(
            ledger(),
            QStringLiteral("select 日期, 方向, 项目, 金额, 成员, 是否必须, 备注 from shouzhi order by 编号"));
        QStringList written;
        while (rows.step()) {
            QStringList cells;
            for (int c = 0; c < 7; ++c)
                cells << rows.columnText(c);
            // The amount has to be stored as a real number. That is why "25.50" and "8000.00" come
            // back as 25.5 and 8000.0 in the texts below.
            QCOMPARE(rows.columnType(3), 2); // SQLITE_FLOAT
            written << cells.join(QLatin1Char('|'));
        }
        QCOMPARE(written, QStringList({QStringLiteral("2024-03-05|支|餐饮|25.5|爸爸|是|美团外卖 黄焖鸡米饭"),
                                       QStringLiteral("2024-03-05|收|工资|8000.0|爸爸|是|某公司 三月工资")}));
        // The join shows that each recorded number points to an entry that really exists. The
        // count after it shows that nothing was recorded for the row left out.
        QCOMPARE(count(QStringLiteral("select count(*) from daoru d join shouzhi s on s.编号 = d.编号 "
                                      "where d.来源 = 'alipay' and d.交易号 in ('A', 'C')")),
                 2);
        QCOMPARE(count(QStringLiteral("select count(*) from daoru")), 2);

        // The same bill again: every written row is 已导入 and nothing is written.
        const ImportPlan again = build(bill);
        QCOMPARE(again.countOf(State::Imported), 2);
        // The row left out of the first import is still new, but without an item it stays
        // unchecked, so the second write has nothing to do.
        QCOMPARE(int(again.row(1).state), int(State::New));
        QCOMPARE(again.checkedCount(), 0);
        QCOMPARE(ImportWriter::write(writer(), again).written, 0);
        QCOMPARE(count(QStringLiteral("select count(*) from shouzhi")), 2);
    }

    void rowsImportedMeanwhileAreSkipped()
    {
        // Built before the next line imports its middle row, so it still holds that row as new and
        // checked.
        const ImportPlan stale = build(manyRows(3));
        QCOMPARE(ImportWriter::write(writer(), build(alipay({manyRows(3).rows.at(1)}))).written, 1);
        // The writer looks up the recorded numbers again while writing and does not rely on the
        // plan's state. It skips the row imported meanwhile and still writes the other two.
        const ImportWriter::Result result = ImportWriter::write(writer(), stale);
        QCOMPARE(result.written, 2);
        QCOMPARE(result.skipped, 1);
        QCOMPARE(count(QStringLiteral("select count(*) from shouzhi")), 3);
    }

    // An import is one batch named by the bill's file; undone, its rows are new
    // to the next preview. A write that records nothing makes no batch.
    void anImportIsListedAndCanBeUndone()
    {
        const Bill bill = manyRows(3);
        QCOMPARE(ImportWriter::write(writer(), build(bill), QStringLiteral("支付宝账单.zip")).written, 3);
        // The second plan finds all three rows recorded and checks none of them, so the list below
        // must still hold a single import.
        QCOMPARE(ImportWriter::write(writer(), build(bill), QStringLiteral("支付宝账单.zip")).written, 0);
        QVector<ImportHistory::Import> imports = ImportHistory::list(ledger());
        QCOMPARE(imports.size(), 1);
        QCOMPARE(imports.at(0).fileName, QStringLiteral("支付宝账单.zip"));
        QCOMPARE(imports.at(0).entries, 3);

        // Undoing removes the recorded numbers together with the entries. If the numbers stayed,
        // the rebuilt plan would call the rows imported and they could not be brought in again.
        QCOMPARE(ImportHistory::undo(writer(), imports.at(0).id).deleted, 3);
        QCOMPARE(count(QStringLiteral("select count(*) from shouzhi")), 0);
        QCOMPARE(build(bill).countOf(State::New), 3);
        QVERIFY(ImportHistory::list(ledger()).isEmpty());

        // No file name is passed this time, so the import is listed under kUnknownFile.
        QCOMPARE(ImportWriter::write(writer(), build(bill)).written, 3);
        imports = ImportHistory::list(ledger());
        QCOMPARE(imports.size(), 1);
        QCOMPARE(imports.at(0).fileName, ImportHistory::kUnknownFile);
    }

    void aFailureHalfWayWritesNothing()
    {
        const ImportPlan plan = build(manyRows(500));
        // The trigger lets 250 entries in and fails on the next one. Being temporary, it exists
        // only on the connection that made it, which has to be the one writer() writes on.
        m_folder->exec(QStringLiteral("CREATE TEMP TRIGGER stop_at_250 BEFORE INSERT ON main.shouzhi "
                                      "WHEN (SELECT count(*) FROM main.shouzhi) >= 250 "
                                      "BEGIN SELECT RAISE(ABORT, '磁盘已满'); END"));
        try {
            ImportWriter::write(writer(), plan);
            QFAIL("the import did not fail");
        } catch (const LedgerError& e) {
            // The reason given by the database must reach the user inside the error text.
            QVERIFY2(e.text().contains(QStringLiteral("磁盘已满")), qPrintable(e.text()));
        }
        // The 250 entries that did go in, and their recorded numbers, must have been rolled back
        // as one transaction.
        QCOMPARE(count(QStringLiteral("select count(*) from shouzhi")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from daoru")), 0);

        // The connection is left usable: without the fault the same plan is written whole.
        m_folder->exec(QStringLiteral("DROP TRIGGER temp.stop_at_250"));
        QCOMPARE(ImportWriter::write(writer(), plan).written, 500);
        QCOMPARE(count(QStringLiteral("select count(*) from daoru")), 500);
    }

    void progressIsToldAndACancelWritesNothing_data()
    {
        QTest::addColumn<int>("cancelAt"); // -1: never
        QTest::addColumn<QList<int>>("calls");
        QTest::addColumn<int>("written");

        // Progress is told before the first row, after each 200 rows and once more at the end, so
        // 450 rows give 0, 200, 400 and 450.
        QTest::newRow("not cancelled") << -1 << QList<int>{0, 200, 400, 450} << 450;
        QTest::newRow("cancelled at once") << 0 << QList<int>{0} << 0;
        QTest::newRow("cancelled half-way") << 200 << QList<int>{0, 200} << 0;
        // All rows have been inserted by the time of the last call, yet a cancel there still
        // undoes them. The commit must therefore come after that call.
        QTest::newRow("cancelled after the last row") << 450 << QList<int>{0, 200, 400, 450} << 0;
    }

    void progressIsToldAndACancelWritesNothing()
    {
        QFETCH(int, cancelAt);
        QFETCH(QList<int>, calls);
        QFETCH(int, written);

        const ImportPlan plan = build(manyRows(450));
        QList<int> told;
        // Returning false cancels the import. A wrong total gives false too, which stops the
        // import early and makes the comparison of the calls fail.
        const ImportWriter::Result result = ImportWriter::write(writer(), plan, [&](int done, int total) {
            told << done;
            return total == 450 && done != cancelAt;
        });
        QCOMPARE(told, calls);
        QCOMPARE(result.cancelled, cancelAt >= 0);
        QCOMPARE(result.written, written);
        QCOMPARE(count(QStringLiteral("select count(*) from shouzhi")), written);
    }

    // One bill of every state, for the previews compared below.
    Bill everyState()
    {
        // The like of row D, whose amount is written "12.0".
        m_folder->addEntry(QStringLiteral("2024-03-05"), QStringLiteral("支"), QStringLiteral("餐饮"), 12,
                           QStringLiteral("妈妈"));
        ImportedRows::ensureTable(ledger());
        ImportedRows::record(ledger(), QStringLiteral("alipay"), QStringLiteral("I"), 1);
        BillRow excluded = billRow(QStringLiteral("X"), QStringLiteral("支"), QStringLiteral("20"));
        excluded.excluded = true;
        excluded.excludedReason = QStringLiteral("交易关闭");
        BillRow refused = billRow(QStringLiteral("R"), QStringLiteral("支"), QStringLiteral("20"));
        refused.refusal = QStringLiteral("文件“alipay.csv”第 10 行：金额“abc”无法读取");
        // Has the amount and direction of A and B but falls on the next day, so importing those
        // must leave it new.
        BillRow otherDay = billRow(QStringLiteral("O"), QStringLiteral("支"), QStringLiteral("20"));
        otherDay.date = kDay.addDays(1);
        // A and B cost the same, written as "20" and "20.00". Both are new at first, and importing
        // one turns the other into a possible duplicate. C has the amount too, but as income.
        return alipay(
            {billRow(QStringLiteral("A"), QStringLiteral("支"), QStringLiteral("20")),
             billRow(QStringLiteral("B"), QStringLiteral("支"), QStringLiteral("20.00")),
             billRow(QStringLiteral("D"), QStringLiteral("支"), QStringLiteral("12.0")),
             billRow(QStringLiteral("I"), QStringLiteral("支"), QStringLiteral("20")),
             billRow(QStringLiteral("N"), QStringLiteral("支"), QStringLiteral("3"),
                     QStringLiteral("便利店")),
             billRow(QStringLiteral("C"), QStringLiteral("收"), QStringLiteral("20"), QStringLiteral("工资")),
             excluded, refused, otherDay});
    }

    // Puts number, state, note and check of each row into one line, so two plans can be compared
    // at a glance. An empty note leaves two spaces, as in "A 新  ✓".
    static QStringList described(const ImportPlan& plan)
    {
        QStringList rows;
        for (int i = 0; i < plan.size(); ++i) {
            const PreviewRow& r = plan.row(i);
            // All four texts go into one arg() call, so a percent sign inside a note is not taken
            // for a place to fill.
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(r.transactionId, ImportPlan::stateText(r.state), r.note,
                             r.checked ? QStringLiteral("✓") : QStringLiteral("-"));
        }
        return rows;
    }

    void judgingInStepsGivesTheSamePreview_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("a row at a time") << 1;
        QTest::newRow("four rows at a time") << 4;
        QTest::newRow("all at once") << 1000;
    }

    void judgingInStepsGivesTheSamePreview()
    {
        QFETCH(int, step);
        const Bill bill = everyState();
        // The constructor and addRow() only collect the rows. They get their state in judgeNext(),
        // which takes at most the given number of rows per call.
        ImportPlan plan(bill, m_lists, QStringLiteral("爸爸"), m_rules);
        for (const BillRow& r : bill.rows)
            plan.addRow(r);
        int steps = 0;
        while (!plan.isJudged()) {
            plan.judgeNext(ledger(), step);
            // Nine rows at one a time need nine steps. The bound ends the test if judgeNext()
            // stops making progress, where the loop would otherwise run on for good.
            QVERIFY(++steps <= bill.rows.size());
        }
        QCOMPARE(described(plan), described(build(bill)));
        // The lines are also spelled out, since a mistake shared by both ways of judging would
        // pass the comparison above.
        QCOMPARE(described(plan),
                 QStringList({"A 新  ✓", "B 新  ✓", "D 可能重复 账上已有 1 条同日期、同方向、同金额的记录 -",
                              "I 已导入  -", "N 新  -", "C 新  ✓", "X 不计收支 交易关闭 -",
                              "R 无法读取 文件“alipay.csv”第 10 行：金额“abc”无法读取 -", "O 新  ✓"}));
    }

    void importedRowsChangeTheRestAsANewPreviewWould_data()
    {
        QTest::addColumn<QStringList>("written");
        // Writing A must turn B into a possible duplicate, and leave C with its other direction
        // and O with its other day as they were.
        QTest::newRow("one row, another of its amount") << QStringList{"A"};
        QTest::newRow("two rows of one amount") << QStringList{"A", "B"};
        QTest::newRow("a possible duplicate") << QStringList{"D"};
        QTest::newRow("rows like no other") << QStringList{"C", "O"};
        // X costs 20 on the same day as A and B, so importing it by hand makes possible duplicates
        // of both.
        QTest::newRow("a row not counted by the bill") << QStringList{"X"};
    }

    void importedRowsChangeTheRestAsANewPreviewWould()
    {
        QFETCH(QStringList, written);
        const Bill bill = everyState();
        ImportPlan plan = build(bill);
        // Leaves exactly the named rows checked. Calls for rows that cannot be checked change
        // nothing, and the count below makes sure that each named row could be.
        for (int i = 0; i < plan.size(); ++i)
            plan.setChecked(i, written.contains(plan.row(i).transactionId));
        QCOMPARE(plan.checkedCount(), written.size());
        const ImportWriter::Result result = ImportWriter::write(writer(), plan);
        QCOMPARE(result.written, written.size());
        QCOMPARE(result.rows.size(), written.size());
        // Takes the rows the writer reports as written, not the ones that were checked, as some of
        // those may have been skipped.
        plan.markImported(result.rows);

        // Made from what the import changed, the preview is the one judged anew,
        // but for the checks: a row checked before stays so.
        ImportPlan fresh = build(bill);
        // A fresh plan checks the new rows by itself, while here they had been unchecked, so the
        // checks are copied before comparing. setChecked() refuses rows that cannot be checked, so
        // a check left on an imported row would still show up as a difference.
        for (int i = 0; i < fresh.size(); ++i)
            fresh.setChecked(i, plan.row(i).checked);
        QCOMPARE(described(plan), described(fresh));
    }

    void rowsOfOneNumberInAPlanAreNotCalledImportedBefore()
    {
        // A bill read by BillReader never gives two rows one number; a plan made
        // by hand that does is refused whole rather than told half "imported before".
        const ImportPlan plan =
            build(alipay({billRow(QStringLiteral("R1"), QStringLiteral("支"), QStringLiteral("1")),
                          billRow(QStringLiteral("R1"), QStringLiteral("支"), QStringLiteral("2"))}));
        // The plan compares numbers with the recorded ones only, so both rows are new and the
        // clash comes up in the writer.
        QCOMPARE(plan.checkedCount(), 2);
        try {
            const ImportWriter::Result result = ImportWriter::write(writer(), plan);
            QFAIL(
                qPrintable(QStringLiteral("written %1, skipped %2").arg(result.written).arg(result.skipped)));
        } catch (const LedgerError& e) {
            QCOMPARE(e.text(), QStringLiteral("交易号“R1”已经导入过"));
        }
        // The first R1 was written before the second one failed, and has to be rolled back with
        // it.
        QCOMPARE(count(QStringLiteral("select count(*) from shouzhi")), 0);
    }

    void previewOfTenThousandRows()
    {
        {
            // Fills kDay with the amounts 0.5 to 9999.5, so that judging has many entries of one
            // day to look through.
            writer().addMany(JournalWriter::Rules::Strict, [](JournalWriter::Batch& batch) {
                for (int i = 0; i < 10000; ++i)
                    batch.add({QDate(2024, 3, 5), QStringLiteral("支"), QStringLiteral("餐饮"),
                               QString::number(i) + QStringLiteral(".5"), QStringLiteral("妈妈"),
                               QStringLiteral("是"), QString()});
                return true;
            });
        }
        const Bill bill = manyRows(10000);
        QElapsedTimer clock;
        clock.start();
        // Both the build and the totals fall within the measured time. The time is only printed
        // and has no limit, so a slow machine does not fail the test.
        ImportPlan plan = build(bill);
        const ImportPlan::Totals totals = plan.totals();
        qInfo("preview of 10000 rows on a ledger of 10000 entries: %lld ms", clock.elapsed());
        // Only every 300th row falls on kDay, from row 0 to row 9900. These 34 rows, 1.5 to
        // 9901.5, have their like in the ledger and stay out of the totals, which leaves 9966
        // checked expenses.
        QCOMPARE(totals.expenseCount + plan.countOf(State::PossibleDuplicate), 10000);
    }
};

// A QCoreApplication is enough, as the preview model is tested without a view. The exit code is
// the number of failed tests, so 0 means that all passed.
int main(int argc, char** argv)
{
    prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    TestImportPlan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_importplan.moc"
