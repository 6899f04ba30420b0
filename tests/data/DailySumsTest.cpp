/*
 * Checks that the totals per day and direction in tongjiri stay equal to what grouping the journal
 * table shouzhi gives. Most tests fill a fixture ledger with plain SQL, let
 * DailySums::ensureCurrent() build the rows, then write through a JournalWriter that was handed
 * the DailySums, or through a second connection. After that they read the stored state and compare
 * the kept rows with the journal's own grouping, and in places with a fresh build. Sums are
 * brought to one number form before any comparison, since equal sums may be spelt differently.
 */
#include "DailySumsTest.h"

#include "DailySums.h"
#include "ExactSum.h"
#include "JournalWriter.h"
#include "LedgerFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>
#include <sqlcipher/sqlite3.h>

namespace {

using Rules = JournalWriter::Rules;

// Each sum in the general number form: a row moved by writes may keep finer
// places ("1000E-2") than a build gives ("10E0") for the same sum.
QList<QVariantList> normalized(QList<QVariantList> rows)
{
    // Index 4 is the sum (合计) in the column order that kept() and grouped() share. A null there
    // stays null, so a group without a sum still compares unequal to one whose sum is zero.
    for (QVariantList& row : rows) {
        if (row[4].isNull())
            continue;
        // Parsing the text into a fresh sum and writing it out again makes equal values equal
        // texts. One text that cannot be parsed empties the whole list, so a comparison with rows
        // that did parse fails.
        ExactSum sum;
        if (!sum.addDecimal(row[4].toString()))
            return {};
        row[4] = sum.text();
    }
    return rows;
}

QList<QVariantList> kept(Ledger& ledger)
{
    // The column order must match the final SELECT of grouped(), because QCOMPARE goes by
    // position. The ORDER BY is needed for the same reason.
    return normalized(LedgerFixture::rows(
        ledger, QStringLiteral("SELECT 方向, 日期, 笔数, 金额笔数, 合计, 项目数, 成员数, 组数 FROM tongjiri "
                               "ORDER BY 方向, 日期")));
}

// What the journal's own grouped statements give per day and direction.
QList<QVariantList> grouped(Ledger& ledger)
{
    // Counts the distinct values of %2 per day and direction: the inner GROUP BY leaves one row
    // for each, the outer one counts them. Null forms a group of its own, so 餐饮, 餐饮 and null give
    // 2, where count(DISTINCT ...) would give 1.
    const QString groups =
        QStringLiteral("%1 AS (SELECT 方向, 日期, count(*) AS n FROM (SELECT 方向, 日期 FROM "
                       "shouzhi GROUP BY 日期, 方向, %2) GROUP BY 方向, 日期)");
    // IS also matches null with null, so a group without a day or direction would not drop out of
    // the join as it would with =.
    const QString join = QStringLiteral(" JOIN %1 ON %1.方向 IS d.方向 AND %1.日期 IS d.日期");
    // count(*) takes in all entries of the group, count(金额) only those with an amount. Three
    // entries, one of them without amount, give n = 3 and a = 2.
    return normalized(LedgerFixture::rows(
        ledger, QStringLiteral("WITH d AS (SELECT 方向, 日期, count(*) AS n, count(金额) AS a, "
                               "exact_sum_text(金额, 编号) AS s FROM shouzhi GROUP BY 日期, 方向), ") +
                    groups.arg(QStringLiteral("i"), QStringLiteral("项目")) + QStringLiteral(", ") +
                    groups.arg(QStringLiteral("m"), QStringLiteral("成员")) + QStringLiteral(", ") +
                    groups.arg(QStringLiteral("g"), QStringLiteral("项目, 成员")) +
                    QStringLiteral(" SELECT d.方向, d.日期, d.n, d.a, d.s, i.n, m.n, g.n FROM d") +
                    join.arg(QStringLiteral("i")) + join.arg(QStringLiteral("m")) +
                    join.arg(QStringLiteral("g")) + QStringLiteral(" ORDER BY 1, 2")));
}

// Reads the flag as it is stored in the file, not through DailySums. The tests expect 1 for
// current rows, 0 for stale or not yet built ones and -1 after a build that failed on an amount.
int state(Ledger& ledger)
{
    return LedgerFixture::rows(ledger, QStringLiteral("SELECT 有效 FROM tongjirizhuangtai"))
        .at(0)
        .at(0)
        .toInt();
}

// The rows as a build from the journal makes them now; the state is left current.
QList<QVariantList> built(Ledger& ledger)
{
    // Clearing the flag makes ensureCurrent() build anew instead of accepting the rows the writes
    // have kept. A separate DailySums does it, so nothing the tested one may hold in memory takes
    // part.
    ledger.exec(QStringLiteral("UPDATE tongjirizhuangtai SET 有效 = 0"));
    DailySums fresh(ledger);
    // A failed build gives an empty list, which the caller's comparison reports whenever the
    // journal has entries.
    if (!fresh.ensureCurrent())
        return {};
    return kept(ledger);
}

// Few items and members, so a day's groups collide, and a few days past the
// seeded ones, so writes make and empty days.
const char* const kItems[] = {"餐饮", "交通", "医疗"};
const char* const kMembers[] = {"爸爸", "妈妈"};
// seed() draws days 0 to 29, randomEntry() days 0 to 34, so written entries can land on five days
// that seeding leaves empty.
constexpr int kSeededDays = 30;

// Day 0 is 2013-03-01, so day 30 gives "2013-03-31". This is the text form the journal's 日期 column
// is compared with in the SQL below.
QString dayText(int day)
{
    return QDate(2013, 3, 1).addDays(day).toString(Qt::ISODate);
}

EntryValues randomEntry(QRandomGenerator& random)
{
    // A braced list is evaluated from left to right, so the random draws come in a fixed order and
    // the same seed gives the same entry. The upper bound is exclusive: amounts run from "0.01" to
    // "999.99".
    return {QDate(2013, 3, 1).addDays(random.bounded(kSeededDays + 5)),
            random.bounded(3) == 0 ? QStringLiteral("收") : QStringLiteral("支"),
            QString::fromUtf8(kItems[random.bounded(3)]),
            QString::number(random.bounded(1, 100000) / 100.0, 'f', 2),
            QString::fromUtf8(kMembers[random.bounded(2)]),
            QStringLiteral("是"),
            QString()};
}

// Another program's entries: some without item, member or amount (stored as
// null; the journal's CHECK refuses a null amount, that program skipped it).
void seed(Ledger& ledger, QRandomGenerator& random, int count)
{
    ledger.exec(QStringLiteral("PRAGMA ignore_check_constraints = 1"));
    Statement insert(ledger,
                     QStringLiteral("INSERT INTO shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                                    "VALUES (?, ?, ?, ?, ?, '否', '')"));
    // One transaction holds all the inserts; otherwise each would commit on its own, up to 3000
    // times.
    ledger.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < count; ++i) {
        // SQLite takes new bindings only after a stepped statement has been reset.
        insert.reset();
        insert.bind(1, dayText(random.bounded(kSeededDays)));
        insert.bind(2, random.bounded(3) == 0 ? QStringLiteral("收") : QStringLiteral("支"));
        // Draws 0 to 3 while kItems has three names: 3 stands for a null item, about one entry in
        // four. The member below works alike, with 2 for null, about one in three.
        const int item = random.bounded(4);
        insert.bind(3, item == 3 ? QVariant() : QVariant(QString::fromUtf8(kItems[item])));
        insert.bind(4, random.bounded(10) == 0 ? QVariant() : QVariant(random.bounded(1, 100000) / 100.0));
        const int member = random.bounded(3);
        insert.bind(5, member == 2 ? QVariant() : QVariant(QString::fromUtf8(kMembers[member])));
        insert.step();
    }
    ledger.exec(QStringLiteral("COMMIT"));
    // The journal's CHECK applies again for the writes the tests make on this connection.
    ledger.exec(QStringLiteral("PRAGMA ignore_check_constraints = 0"));
}

QVector<qint64> keysOf(Ledger& ledger, const QString& sql)
{
    QVector<qint64> keys;
    for (const QVariantList& row : LedgerFixture::rows(ledger, sql))
        keys << row.at(0).toLongLong();
    return keys;
}

// The key must exist, as at(0) needs a row. A null item or member comes back as an empty text and
// a null amount as "1", since the writer refuses an empty amount. Writing the values back may
// therefore leave a row different from the one read.
EntryValues valuesOf(Ledger& ledger, qint64 key)
{
    const QVariantList row =
        LedgerFixture::rows(ledger, QStringLiteral("SELECT 日期, 方向, 项目, 金额, 成员 FROM "
                                                   "shouzhi WHERE 编号 = %1")
                                        .arg(key))
            .at(0);
    return {QDate::fromString(row[0].toString(), Qt::ISODate),
            row[1].toString(),
            row[2].toString(),
            row[3].isNull() ? QStringLiteral("1") : QString::number(row[3].toDouble(), 'f', 2),
            row[4].toString(),
            QStringLiteral("是"),
            QString()};
}

} // namespace

void DailySumsTest::everyWriteKeepsTheDaysAsTheJournalGroupsThem_data()
{
    // 150 entries over 30 days make about 5 a day in both directions together, 3000 make about
    // 100. Each name must equal one of the branches in the test, or the round ends in QFAIL.
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("entries");
    for (const char* write :
         {"add", "modify the day", "modify the direction", "modify the item", "modify the member",
          "modify the amount", "modify an entry without amount", "modify every field", "undo a modify",
          "remove", "remove a whole day", "remove many", "restore", "add many", "remove all"}) {
        // Sparse: groups of one entry are common; dense: every day holds many.
        QTest::newRow(qPrintable(QStringLiteral("%1, sparse").arg(QLatin1String(write))))
            << QString::fromUtf8(write) << 150;
        QTest::newRow(qPrintable(QStringLiteral("%1, dense").arg(QLatin1String(write))))
            << QString::fromUtf8(write) << 3000;
    }
}

// After each write the kept rows are current and equal both a build and the
// journal's own grouped statements.
void DailySumsTest::everyWriteKeepsTheDaysAsTheJournalGroupsThem()
{
    QFETCH(QString, write);
    QFETCH(int, entries);
    LedgerFixture fixture;
    auto ledger = fixture.open();
    // The seed mixes the write's name and the entry count, so the data rows do not all work on the
    // same journal.
    QRandomGenerator random(quint32(qHash(write) ^ uint(entries)));
    seed(*ledger, random, entries);
    // Enough entries without amount for every round that modifies one.
    if (write == "modify an entry without amount")
        ledger->exec(QStringLiteral("PRAGMA ignore_check_constraints = 1; UPDATE shouzhi SET 金额 = NULL "
                                    "WHERE 编号 % 8 = 0; PRAGMA ignore_check_constraints = 0"));
    // Declared before the writer, which gets a pointer to it, and so destroyed after it.
    DailySums days(*ledger);
    JournalWriter writer(*ledger, nullptr, nullptr, &days);
    // Seeding goes past the writer, so the rows are not current until ensureCurrent() has built
    // them.
    QCOMPARE(state(*ledger), 0);
    QVERIFY(days.ensureCurrent());
    QCOMPARE(kept(*ledger), grouped(*ledger));

    // Picks a random key among the matching entries. Sorting by key makes the pick depend only on
    // the generator and the journal's content. With no match it returns 0.
    const auto anyKey = [&](const QString& where = QStringLiteral("1")) {
        const QVector<qint64> keys =
            keysOf(*ledger, QStringLiteral("SELECT 编号 FROM shouzhi WHERE %1 ORDER BY 编号").arg(where));
        return keys.isEmpty() ? qint64(0) : keys.at(random.bounded(int(keys.size())));
    };
    // Reads the entry, changes what the caller wants and writes all its fields back, so a null
    // item or member turns into an empty text along the way.
    const auto modified = [&](qint64 key, const std::function<void(EntryValues&)>& change) {
        EntryValues values = valuesOf(*ledger, key);
        change(values);
        writer.modify(key, values, Rules::Typed);
    };
    // All twelve rounds work on the same journal, so later writes meet what earlier ones left,
    // such as emptied days or days added past the seeded ones.
    for (int round = 0; round < 12; ++round) {
        const EntryValues other = randomEntry(random);
        if (write == "add") {
            writer.add(other, Rules::Typed);
        } else if (write == "modify the day") {
            modified(anyKey(), [&](EntryValues& v) { v.date = other.date; });
        } else if (write == "modify the direction") {
            modified(anyKey(), [&](EntryValues& v) {
                v.direction =
                    v.direction == QStringLiteral("收") ? QStringLiteral("支") : QStringLiteral("收");
            });
        } else if (write == "modify the item") {
            modified(anyKey(), [&](EntryValues& v) { v.item = other.item; });
        } else if (write == "modify the member") {
            modified(anyKey(), [&](EntryValues& v) { v.member = other.member; });
        } else if (write == "modify the amount") {
            modified(anyKey(), [&](EntryValues& v) { v.amount = other.amount; });
        } else if (write == "modify an entry without amount") {
            // Each round gives one such entry an amount and so uses it up. Of 150 consecutive keys
            // at least 18 are multiples of 8, which is enough for twelve rounds.
            const qint64 key = anyKey(QStringLiteral("金额 IS NULL"));
            QVERIFY(key > 0);
            // Item and member as the entry has them: a null becomes an empty text.
            modified(key, [&](EntryValues& v) { v.amount = other.amount; });
        } else if (write == "modify every field") {
            writer.modify(anyKey(), other, Rules::Typed);
        } else if (write == "undo a modify") {
            const qint64 key = anyKey();
            // The second modify brings these values back, but nulls have become texts by then. The
            // result is therefore compared with the journal as it is, not with rows saved before.
            const EntryValues before = valuesOf(*ledger, key);
            writer.modify(key, other, Rules::Typed);
            QCOMPARE(kept(*ledger), grouped(*ledger));
            writer.modify(key, before, Rules::Typed);
        } else if (write == "remove") {
            writer.remove(anyKey());
        } else if (write == "remove a whole day") {
            // Rounds 0 to 11 clear the expenses of 2013-03-01 to 2013-03-12, all of them seeded
            // days. The key 999999 belongs to no entry and must not disturb the removal.
            const QString day = dayText(round);
            writer.removeMany([&](Ledger& l) {
                return keysOf(l, QStringLiteral("SELECT 编号 FROM shouzhi WHERE 日期 = '%1' AND 方向 = '支'")
                                     .arg(day))
                       << 999999;
            });
            // A day that lost its last entry must lose its row too; one left with a count of 0
            // would not match the grouping, which gives no row at all.
            QVERIFY(
                LedgerFixture::rows(*ledger, QStringLiteral("SELECT 1 FROM tongjiri WHERE 日期 = '%1' AND "
                                                            "方向 = '支'")
                                                 .arg(day))
                    .isEmpty());
        } else if (write == "remove many") {
            // Round 4 takes 交通 and the keys with remainder 1. Rounds 3 to 11 repeat the choices of
            // rounds 0 to 2, whose entries are gone, so removeMany() also meets empty lists. The
            // blank in "% 3" keeps QString::arg() from taking it for a place marker.
            const QString item = QString::fromUtf8(kItems[round % 3]);
            writer.removeMany([&](Ledger& l) {
                return keysOf(l,
                              QStringLiteral("SELECT 编号 FROM shouzhi WHERE 项目 IS '%1' AND 编号 % 3 = %2")
                                  .arg(item)
                                  .arg(round % 3));
            });
        } else if (write == "restore") {
            // Entries with a null item or member come back as they were.
            writer.remove(anyKey(QStringLiteral("(项目 IS NULL OR 成员 IS NULL) AND 金额 IS NOT NULL")));
            writer.remove(anyKey(QStringLiteral("金额 IS NOT NULL")));
            writer.remove(anyKey(QStringLiteral("金额 IS NOT NULL")));
            // Three entries go into the bin and two come back, so it grows by one each round. The
            // unknown key 999999 must not count in the result. Entries without amount are left out
            // above because the journal's CHECK refuses them.
            const QVector<qint64> bin = keysOf(*ledger, QStringLiteral("SELECT 序号 FROM huishouzhan"));
            QCOMPARE(writer.restore(bin.mid(0, 2) << 999999).size(), 2);
        } else if (write == "add many") {
            // Forty random entries in one batch, so several can fall on the same day and
            // direction.
            writer.addMany(Rules::Strict, [&](JournalWriter::Batch& batch) {
                for (int i = 0; i < 40; ++i)
                    batch.add(randomEntry(random));
                return true;
            });
        } else if (write == "remove all") {
            // Even rounds empty the journal, odd ones fill it again for the next. The refill goes
            // past the writer, so it leaves the rows stale and they must be built before the
            // checks below.
            if (round % 2 == 0) {
                writer.removeAll();
                QVERIFY(kept(*ledger).isEmpty());
            } else {
                seed(*ledger, random, 50);
                QCOMPARE(state(*ledger), 0);
                QVERIFY(days.ensureCurrent());
            }
        } else {
            QFAIL("unknown write");
        }
        QCOMPARE(state(*ledger), 1);
        // Read before built() runs, because that replaces the kept rows by freshly built ones.
        // Each round thus starts from a new build, and the checks here see the effect of a single
        // round.
        const QList<QVariantList> rows = kept(*ledger);
        QCOMPARE(rows, grouped(*ledger));
        QCOMPARE(rows, built(*ledger));
    }
}

void DailySumsTest::anotherProgramsWriteMarksThemStale_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("stateAfter");
    // 新项目 is an item no seeded entry has, added on a day within the seeded range.
    QTest::newRow("insert")
        << "INSERT INTO shouzhi (日期, 方向, 项目, 金额, 成员) VALUES ('2013-03-02', '支', "
           "'新项目', 8, '爸爸')"
        << 0;
    QTest::newRow("update of an amount")
        << "UPDATE shouzhi SET 金额 = 金额 + 1 WHERE 金额 IS NOT NULL AND 编号 % 7 = 0" << 0;
    // The day lies before all the seeded ones, so every income moves into a single new group and
    // the old income rows must go.
    QTest::newRow("update of a day") << "UPDATE shouzhi SET 日期 = '2012-12-31' WHERE 方向 = '收'" << 0;
    QTest::newRow("update of an item") << "UPDATE shouzhi SET 项目 = NULL WHERE 编号 % 5 = 0" << 0;
    // 儿子 is not among the seeded members, so the update makes new member groups.
    QTest::newRow("update of a member") << "UPDATE shouzhi SET 成员 = '儿子' WHERE 编号 % 5 = 1" << 0;
    QTest::newRow("delete") << "DELETE FROM shouzhi WHERE 项目 = '交通'" << 0;
    // A remark is in no row: the sums stay current.
    QTest::newRow("update of a remark") << "UPDATE shouzhi SET 备注 = '改过'" << 1;
}

void DailySumsTest::anotherProgramsWriteMarksThemStale()
{
    QFETCH(QString, sql);
    QFETCH(int, stateAfter);
    LedgerFixture fixture;
    auto ledger = fixture.open();
    QRandomGenerator random(7);
    seed(*ledger, random, 300);
    DailySums days(*ledger);
    JournalWriter writer(*ledger, nullptr, nullptr, &days);
    QVERIFY(days.ensureCurrent());
    const QList<QVariantList> before = kept(*ledger);

    // A second connection to the same file. Its write is not handed to days or writer, so only the
    // state stored in the file can tell of it.
    auto other = fixture.open();
    other->exec(sql);
    QCOMPARE(state(*ledger), stateAfter);
    QVERIFY(days.ensureCurrent());
    QCOMPARE(state(*ledger), 1);
    // Rows that differ from the earlier ones show that the build read the changed journal. For the
    // remark nothing may be concluded, as its rows stay the same.
    if (stateAfter == 0)
        QVERIFY(kept(*ledger) != before);
    QCOMPARE(kept(*ledger), grouped(*ledger));
    // A write of the program's own on stale rows leaves them stale.
    other->exec(QStringLiteral("DELETE FROM shouzhi WHERE 金额 > 900"));
    // Adding one entry to totals that still contain the deleted ones would give wrong rows that
    // pass as current, so the state has to stay 0 until a build.
    writer.add(randomEntry(random), Rules::Typed);
    QCOMPARE(state(*ledger), 0);
    QVERIFY(days.ensureCurrent());
    QCOMPARE(kept(*ledger), grouped(*ledger));
}

void DailySumsTest::anAmountNoSumHoldsLeavesThemToTheJournal()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    QRandomGenerator random(11);
    seed(*ledger, random, 100);
    DailySums days(*ledger);
    JournalWriter writer(*ledger, nullptr, nullptr, &days);
    auto other = fixture.open();
    other->exec(QStringLiteral("PRAGMA ignore_check_constraints = 1"));
    // The amount goes in through the other connection, whose CHECK is switched off above. It is
    // far beyond what the build can sum, so one entry is enough to make the whole build fail.
    const qint64 bad =
        LedgerFixture::addEntry(*other, QStringLiteral("2013-03-02"), QStringLiteral("支"), 1e300);
    QVERIFY(!days.ensureCurrent());
    // Not tried again while the journal stays as it is.
    QCOMPARE(state(*ledger), -1);
    QVERIFY(!days.ensureCurrent());
    // A failed build leaves no rows behind, not even for the days it could have summed.
    QVERIFY(kept(*ledger).isEmpty());
    // Any write marks them stale; once the amount is gone they are built again.
    writer.add(randomEntry(random), Rules::Typed);
    QCOMPARE(state(*ledger), 0);
    // The large amount is still in the journal, so the new attempt fails as well; only its removal
    // below lets a build succeed.
    QVERIFY(!days.ensureCurrent());
    writer.remove(bad);
    QVERIFY(days.ensureCurrent());
    QCOMPARE(kept(*ledger), grouped(*ledger));
}

void DailySumsTest::aReadOnlyFileIsLeftAsItIs()
{
    LedgerFixture fixture;
    {
        // The block closes the seeding connection before the permissions change, so the ledger
        // opened below meets a read-only file from the start.
        auto ledger = fixture.open();
        QRandomGenerator random(3);
        seed(*ledger, random, 50);
    }
    QFile::setPermissions(fixture.ledgerPath(), QFileDevice::ReadOwner);
    // Root may write whatever the permission bits say, and then there is nothing to test.
    if (QFileInfo(fixture.ledgerPath()).isWritable())
        QSKIP("the file stays writable (running as root)");
    auto ledger = fixture.open();
    DailySums days(*ledger);
    // The build cannot store its rows and reports that by returning false. The state stays 0
    // rather than -1, because the journal's content is not what stopped it.
    QVERIFY(!days.ensureCurrent());
    QCOMPARE(state(*ledger), 0);
    QVERIFY(kept(*ledger).isEmpty());
}

void DailySumsTest::aBuildSortsNothing()
{
    LedgerFixture fixture;
    auto ledger = fixture.open();
    LedgerFixture::addSpreadEntries(*ledger);
    // Grouped before the measurement, so the memory this query takes for its own sorting does not
    // count towards the peak.
    const QList<QVariantList> whole = grouped(*ledger);
    DailySums days(*ledger);
    // Checked after the measurement, because QVERIFY inside the lambda would leave only the lambda
    // and not the test.
    bool built = false;
    const qint64 peak = LedgerFixture::enginePeakDuring(*ledger, [&] { built = days.ensureCurrent(); });
    QVERIFY(built);
    // Sorting all 40 000 entries at once takes about 3 MB.
    QVERIFY2(peak < 1024 * 1024, qPrintable(QStringLiteral("the build held %1 bytes").arg(peak)));
    QCOMPARE(kept(*ledger), whole);
}
