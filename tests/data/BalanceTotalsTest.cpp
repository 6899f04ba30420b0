/*
 * Checks that the totals kept in the table yue, one for 支 and one for 收 from an opening date on,
 * equal a sum counted afresh over the journal shouzhi. The helper kept() reads them through
 * BalanceTotals, onDemand() counts in SQL, and storedState() looks at the stored flag without
 * changing it. Reading brings stale totals up to date, so a test that wants to see them stale has
 * to ask storedState() before kept(). Entries are written both through the program's own journal
 * and through separate connections to the same file.
 */
#include "BalanceTotalsTest.h"

#include "BalanceSummary.h"
#include "BalanceTotals.h"
#include "JournalEntry.h"
#include "LedgerError.h"
#include "LedgerFixture.h"
#include "TDataModule2.h"
#include "TextRules.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Entries on this day count, earlier ones do not; the tests place their dates on both sides of it.
const QDate kOpening(2013, 1, 10);

EntryValues entry(const QDate& date, const QString& direction, const QString& amount)
{
    return {date, direction, QStringLiteral("餐饮"), amount, QStringLiteral("爸爸"), QStringLiteral("是"),
            {}};
}

// The sums as the balance line showed them before there were kept totals:
// exact_sum over the journal, null for a direction without entries.
QStringList onDemand(Ledger& ledger, const QDate& from)
{
    QStringList sums;
    // Expense comes before income, the same order as in kept(), so the two lists can be compared
    // directly.
    for (const QString& direction : {QStringLiteral("支"), QStringLiteral("收")}) {
        Statement sum(
            ledger, QStringLiteral("SELECT exact_sum(金额, 编号) FROM shouzhi WHERE 方向 = ? AND 日期 >= ?"));
        sum.bind(1, direction);
        sum.bind(2, TextRules::dateText(from));
        sum.step();
        // 5 is SQLite's type code for NULL, which the sum returns when no row matches. The
        // aggregate still yields one row, so a single step is enough.
        sums << (sum.columnType(0) == 5 ? QStringLiteral("null")
                                        : TextRules::formatNumber(sum.columnDouble(0)));
    }
    return sums;
}

QStringList kept(BalanceTotals& totals, const QDate& from)
{
    const BalanceTotals::Sums sums = totals.read(from);
    const auto text = [](const std::optional<ExactSum>& sum) {
        // A missing sum and a sum of zero stay distinct, and the exact sum becomes a double only
        // here, for display.
        return sum ? TextRules::formatNumber(sum->toDouble()) : QStringLiteral("null");
    };
    return {text(sums.expense), text(sums.income)};
}

// 1: the stored totals are current; 0: stale; -1: none stored.
int storedState(Ledger& ledger)
{
    // One stale row is enough to make the minimum 0. With no rows the minimum is NULL, so the
    // count is looked at first.
    Statement state(ledger, QStringLiteral("SELECT min(有效), count(*) FROM yue"));
    state.step();
    return state.columnInt(1) == 0 ? -1 : int(state.columnInt(0));
}

// Works on whole cents to keep the text exact: 700 gives 7, 705 gives 7.05 and 750 gives 7.50.
QString centsText(quint32 cents)
{
    return cents % 100 == 0
               ? QString::number(cents / 100)
               : QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

void BalanceTotalsTest::ownWritesKeepTheTotalsCurrent()
{
    LedgerFixture fixture;
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    Ledger& ledger = data.ledger();
    QCOMPARE(kept(data.balanceTotals(), kOpening), (QStringList{"null", "null"}));
    // Totals without a single entry are stored as current too.
    QCOMPARE(storedState(ledger), 1);

    const qint64 key = JournalEntry::add(
        data.journal(), entry(QDate(2013, 2, 1), QStringLiteral("支"), QStringLiteral("0.1")));
    JournalEntry::add(data.journal(), entry(QDate(2013, 2, 2), QStringLiteral("支"), QStringLiteral("0.2")));
    // One day before the opening date, so income stays null below.
    JournalEntry::add(data.journal(), entry(QDate(2013, 1, 9), QStringLiteral("收"), QStringLiteral("50")));
    // Every own write leaves them current: the balance line reads one row.
    QCOMPARE(storedState(ledger), 1);
    // Added as doubles, 0.1 + 0.2 gives 0.30000000000000004; the kept sum must come out as 0.3.
    QCOMPARE(kept(data.balanceTotals(), kOpening), (QStringList{"0.3", "null"}));

    // Moved to the other direction, then before the opening date, then deleted.
    JournalEntry::modify(data.journal(), key,
                         entry(QDate(2013, 2, 1), QStringLiteral("收"), QStringLiteral("7.25")));
    QCOMPARE(storedState(ledger), 1);
    QCOMPARE(kept(data.balanceTotals(), kOpening), (QStringList{"0.2", "7.25"}));
    JournalEntry::modify(data.journal(), key,
                         entry(QDate(2013, 1, 1), QStringLiteral("收"), QStringLiteral("7.25")));
    // Only the date has moved, to before the opening. The direction has no counted entry left and
    // must return to null, not to 0.
    QCOMPARE(kept(data.balanceTotals(), kOpening), (QStringList{"0.2", "null"}));
    data.ADOQuery1().first();
    JournalEntry::removeCurrent(data.journal()); // the newest: 2013-02-02, 支 0.2
    QCOMPARE(storedState(ledger), 1);
    // The 50 of 9 January is still in the journal but lies before the opening date, so both sums
    // are null.
    QCOMPARE(kept(data.balanceTotals(), kOpening), (QStringList{"null", "null"}));
    QCOMPARE(kept(data.balanceTotals(), kOpening), onDemand(ledger, kOpening));
}

void BalanceTotalsTest::randomWritesFromBothSidesMatchTheOnDemandSum()
{
    LedgerFixture fixture;
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    auto other = fixture.open();
    // A fixed seed repeats the same sequence of writes in every run, so a failing step can be
    // reproduced.
    QRandomGenerator random(20261216);
    // Gives offsets from -20 to 39 days, that is 2012-12-21 to 2013-02-18, so entries fall on both
    // sides of the opening date.
    const auto randomDate = [&random] { return kOpening.addDays(qint64(random.bounded(60)) - 20); };
    const auto randomDirection = [&random] {
        return random.bounded(2) ? QStringLiteral("收") : QStringLiteral("支");
    };
    for (int step = 0; step < 400; ++step) {
        const quint32 action = random.bounded(10);
        Dataset& journal = data.ADOQuery1();
        // Out of ten actions four add, two modify, two remove and two write from outside. An empty
        // journal always gets an entry, since the other branches need a row to pick or may leave
        // it empty.
        if (action < 4 || journal.recordCount() == 0) {
            JournalEntry::add(data.journal(),
                              entry(randomDate(), randomDirection(), centsText(random.bounded(1u, 100000u))));
        } else if (action < 6) {
            journal.setCurrentRow(int(random.bounded(quint32(journal.recordCount()))));
            JournalEntry::modify(
                data.journal(), journal.fieldKey(),
                entry(randomDate(), randomDirection(), centsText(random.bounded(1u, 100000u))));
        } else if (action < 8) {
            journal.setCurrentRow(int(random.bounded(quint32(journal.recordCount()))));
            JournalEntry::removeCurrent(data.journal());
        } else {
            // Another program on the same file.
            LedgerFixture::addEntry(*other, TextRules::dateText(randomDate()), randomDirection(),
                                    double(random.bounded(1u, 100000u)) / 100);
            // Brings the outside entry into the program's journal, so later steps can pick it for
            // a change or removal.
            data.journalReload();
        }
        // Every fiftieth step, eight times in all, asks from another date, and the step after it
        // returns to the usual one. Both switches must give correct sums.
        const QDate from = step % 50 == 49 ? randomDate() : kOpening;
        QCOMPARE(kept(data.balanceTotals(), from), onDemand(data.ledger(), from));
    }
}

// One statement for each kind of write; each changes the sums of the two entries the test starts
// with.
void BalanceTotalsTest::otherWritersMarkTheTotalsStale_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("insert") << "INSERT INTO shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                               "VALUES ('2013-03-01', '支', '餐饮', 3.5, '妈妈', '是', '')";
    QTest::newRow("update") << "UPDATE shouzhi SET 金额 = 9 WHERE 方向 = '支'";
    QTest::newRow("delete") << "DELETE FROM shouzhi WHERE 方向 = '收'";
}

void BalanceTotalsTest::otherWritersMarkTheTotalsStale()
{
    QFETCH(QString, sql);
    LedgerFixture fixture;
    {
        auto ledger = fixture.open();
        LedgerFixture::addEntry(*ledger, QStringLiteral("2013-02-01"), QStringLiteral("支"), 1.5);
        LedgerFixture::addEntry(*ledger, QStringLiteral("2013-02-01"), QStringLiteral("收"), 2.5);
    }
    {
        TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
        // Called for its effect: the totals are stored as current before the module closes, so the
        // later 0 can only come from the outside write.
        kept(data.balanceTotals(), kOpening);
        QCOMPARE(storedState(data.ledger()), 1);
    }
    // The program is closed: only the trigger can tell.
    {
        auto ledger = fixture.open();
        ledger->exec(sql);
        // Checked on the bare connection before any read, which would set the flag right again.
        QCOMPARE(storedState(*ledger), 0);
    }
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    // For the update row, for example, expense becomes 9 and income stays 2.5.
    QCOMPARE(kept(data.balanceTotals(), kOpening), onDemand(data.ledger(), kOpening));
    QCOMPARE(storedState(data.ledger()), 1);
}

void BalanceTotalsTest::aNewOpeningDateCountsAgain()
{
    LedgerFixture fixture;
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    JournalEntry::add(data.journal(), entry(QDate(2013, 1, 5), QStringLiteral("支"), QStringLiteral("4")));
    JournalEntry::add(data.journal(), entry(QDate(2013, 1, 20), QStringLiteral("支"), QStringLiteral("6")));
    QCOMPARE(kept(data.balanceTotals(), kOpening), (QStringList{"6", "null"}));
    // The earlier date takes in the 4 of 5 January: 4 + 6 = 10.
    QCOMPARE(kept(data.balanceTotals(), QDate(2013, 1, 1)), (QStringList{"10", "null"}));
    JournalEntry::add(data.journal(), entry(QDate(2013, 1, 2), QStringLiteral("支"), QStringLiteral("1")));
    // The entry of 2 January counts from the date asked last, 10 + 1 = 11, and drops out again
    // with the 4 when the later date returns.
    QCOMPARE(kept(data.balanceTotals(), QDate(2013, 1, 1)), (QStringList{"11", "null"}));
    QCOMPARE(kept(data.balanceTotals(), kOpening), (QStringList{"6", "null"}));
}

void BalanceTotalsTest::aFailedTotalsUpdateWritesNoEntry()
{
    LedgerFixture fixture;
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    kept(data.balanceTotals(), kOpening);
    // Makes the write of the totals fail while the entry itself is valid. A TEMP trigger exists
    // only on this connection and never reaches the ledger file.
    data.ledger().exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.yue "
                                      "BEGIN SELECT RAISE(ABORT, 'yue refused'); END"));
    QVERIFY(LedgerFixture::faultOf([&] {
                JournalEntry::add(data.journal(),
                                  entry(QDate(2013, 2, 1), QStringLiteral("支"), QStringLiteral("5")));
            }).contains(QStringLiteral("yue refused")));
    // The entry and the totals must succeed or fail together, so the refused update takes the
    // entry back as well.
    QCOMPARE(LedgerFixture::rows(data.ledger(), QStringLiteral("SELECT count(*) FROM shouzhi"))
                 .at(0)
                 .at(0)
                 .toInt(),
             0);
    // The stale mark set by the insert has to be undone with it, leaving the stored totals valid.
    QCOMPARE(storedState(data.ledger()), 1);
    data.ledger().exec(QStringLiteral("DROP TRIGGER temp.refuse"));
    // The same entry goes through once the obstacle is gone, so the failure has not left the
    // ledger in a broken transaction.
    JournalEntry::add(data.journal(), entry(QDate(2013, 2, 1), QStringLiteral("支"), QStringLiteral("5")));
    QCOMPARE(kept(data.balanceTotals(), kOpening), (QStringList{"5", "null"}));
}

void BalanceTotalsTest::aLedgerFromBeforeGetsItsTotals()
{
    LedgerFixture fixture(LedgerShapes::Shape::WithImports);
    {
        auto ledger = fixture.open();
        LedgerFixture::addEntry(*ledger, QStringLiteral("2013-02-01"), QStringLiteral("收"), 12.5);
        // Confirms that this older shape has no totals table, so whatever is found later was made
        // by opening the data module.
        const auto tables = LedgerFixture::rows(
            *ledger, QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE 'yue%'"));
        QVERIFY(tables.isEmpty());
    }
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    const auto made = LedgerFixture::rows(
        data.ledger(), QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE 'yue%' ORDER BY name"));
    QCOMPARE(made.size(), 4); // the table and its three triggers
    // The entry is older than the totals table and must be counted all the same.
    QCOMPARE(kept(data.balanceTotals(), kOpening), (QStringList{"null", "12.5"}));
    // Migrating again on the next start changes nothing.
    Schema::migrate(data.ledger());
    QCOMPARE(storedState(data.ledger()), 1);
}

void BalanceTotalsTest::aStoredAmountItCannotHoldFails()
{
    LedgerFixture fixture;
    TDataModule2 data(fixture.ledgerPath(), LedgerFixture::kKey);
    // Starts from valid, current totals, so the failure below is due to the outside entry alone.
    JournalEntry::add(data.journal(), entry(QDate(2013, 2, 1), QStringLiteral("支"), QStringLiteral("5")));
    kept(data.balanceTotals(), kOpening);
    // Another program writes an amount past the table's check.
    auto other = fixture.open();
    // Applies to this connection only; without it the table's check would refuse the insert.
    other->exec(QStringLiteral("PRAGMA ignore_check_constraints = 1"));
    const qint64 key =
        LedgerFixture::addEntry(*other, QStringLiteral("2013-02-02"), QStringLiteral("支"), 1e300);
    // The read must fail with a message naming the entry's key, not return a sum that leaves the
    // amount out.
    QCOMPARE(LedgerFixture::faultOf([&] { data.balanceTotals().read(kOpening); }),
             ExactSum::cannotHoldText(QString::number(key)));
}
