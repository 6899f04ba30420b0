/*
 * Checks the storing of recurring rules and the writing of what falls due from them, against a
 * ledger opened in a temporary folder. A test stores rules with RecurringRules::add, asks
 * DueEntries::find what is due up to a given day, turns the answer into choices and passes those
 * to DueEntries::write with the item lists. The outcome is read back with SQL counts on the
 * journal table shouzhi and the records table dingqijilu, or by calling find again. The days are
 * fixed texts, not today's date, so the expected dates can be written out.
 */
#include "DueEntries.h"
#include "JournalWriter.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "RecurringRules.h"
#include "TempProgramFolder.h"
#include "UndoStack.h"

#include <memory>
#include <QTest>

// The rules store, what falls due from it, and the writing of due entries with
// their records: all or nothing, never twice, and one step to undo.
class TestDueEntries : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // The writer is built on a reference to this ledger, and the ledger is opened from m_folder,
    // so the three are created in the order they are declared and released in reverse.
    std::unique_ptr<Ledger> m_ledger;
    std::unique_ptr<JournalWriter> m_writer;
    // The items write accepts. Rules from monthly() use 房贷 unless a test names another item, so 房贷
    // has to stay in here or the writes below would be refused.
    const DueEntries::ItemLists m_lists{{QStringLiteral("工资")},
                                        {QStringLiteral("房贷"), QStringLiteral("餐饮")}};

    // Text that is not an ISO date gives an invalid QDate, not an error, so a typing slip here
    // shows up only in a later comparison.
    static QDate day(const char* text) { return QDate::fromString(QLatin1String(text), Qt::ISODate); }

    // A rule that is valid as it stands, so a test changes just the field it is about. Interval,
    // count and end keep their defaults, which the tests rely on to mean every month without an
    // end: from 2026-01-05 to 2026-06-30 it falls due six times.
    static RecurringRule monthly(const char* start, int dayOf, const QString& item = QStringLiteral("房贷"))
    {
        RecurringRule rule;
        rule.direction = QStringLiteral("支");
        rule.item = item;
        rule.amount = QStringLiteral("3200.5");
        rule.member = QStringLiteral("爸爸");
        rule.schedule.period = Schedule::Period::Month;
        rule.schedule.day = dayOf;
        rule.schedule.start = day(start);
        return rule;
    }
    // -1 stands for a query without a row, which keeps it apart from a true count of 0.
    qint64 count(const QString& sql)
    {
        Statement query(*m_ledger, sql);
        return query.step() ? query.columnInt(0) : -1;
    }
    qint64 entries() { return count(QStringLiteral("SELECT count(*) FROM shouzhi")); }
    qint64 records() { return count(QStringLiteral("SELECT count(*) FROM dingqijilu")); }
    // Each choice holds its own copy of the due entry, so a test can edit or uncheck a choice
    // while the found list stays as find returned it.
    static QVector<DueEntries::Choice> allWritten(const DueEntries::Found& found)
    {
        QVector<DueEntries::Choice> choices;
        for (const DueEntries::Due& due : found.due)
            choices.append({due, true});
        return choices;
    }
    static QStringList dates(const DueEntries::Found& found)
    {
        QStringList texts;
        for (const DueEntries::Due& due : found.due)
            texts << due.values.date.toString(Qt::ISODate);
        return texts;
    }

private slots:
    // QTest calls this before each test function and before each row of a data-driven one, so the
    // counts below start from an empty ledger.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_ledger = m_folder->openLedger();
        m_writer = std::make_unique<JournalWriter>(*m_ledger, nullptr);
    }
    // The writer goes first because it refers to the ledger, and the folder last because the
    // ledger was opened in it.
    void cleanup()
    {
        m_writer.reset();
        m_ledger.reset();
        m_folder.reset();
    }

    // Each row names one field to spoil in an otherwise valid rule. The values are all text;
    // storeRefuses() converts them to a number or date where the field needs it.
    void storeRefuses_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // Two blanks, not an empty text: an item made of spaces alone has to count as empty too.
        QTest::newRow("empty item") << "item"
                                    << "  "
                                    << "项目不能为空";
        QTest::newRow("empty member") << "member"
                                      << ""
                                      << "成员不能为空";
        QTest::newRow("empty amount") << "amount"
                                      << ""
                                      << "金额不能为空";
        QTest::newRow("amount outside the rule") << "amount"
                                                 << "12.3.4"
                                                 << "“12.3.4”不是有效的金额";
        QTest::newRow("negative amount") << "amount"
                                         << "-5"
                                         << "“-5”不是有效的金额";
        QTest::newRow("interval 0") << "interval"
                                    << "0"
                                    << "间隔至少为 1";
        // The rule in storeRefuses() starts on 2026-01-05, so this end lies five days before it.
        QTest::newRow("end before start") << "end"
                                          << "2025-12-31"
                                          << "结束日期不能早于开始日期";
        QTest::newRow("day 32") << "day"
                                << "32"
                                << "日必须在 1 到 31 之间";
        QTest::newRow("direction") << "direction"
                                   << "借"
                                   << "方向必须是“收”或“支”";
    }
    void storeRefuses()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // Valid before the change below, so the message can come only from the field the row
        // spoils.
        RecurringRule rule = monthly("2026-01-05", 5);
        if (field == QLatin1String("item"))
            rule.item = value;
        else if (field == QLatin1String("member"))
            rule.member = value;
        else if (field == QLatin1String("amount"))
            rule.amount = value;
        else if (field == QLatin1String("interval"))
            rule.schedule.interval = value.toInt();
        else if (field == QLatin1String("end"))
            rule.schedule.end = QDate::fromString(value, Qt::ISODate);
        else if (field == QLatin1String("day"))
            rule.schedule.day = value.toInt();
        else
            rule.direction = value;
        try {
            RecurringRules::add(*m_ledger, rule);
            // QFAIL returns from the function, so the count at the end is reached only after a
            // refusal with the right message.
            QFAIL("stored");
        } catch (const LedgerError& error) {
            QCOMPARE(error.text(), message);
        }
        // A refusal must come before anything is stored, or leave nothing behind.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM dingqi")), 0);
    }

    // The remark loses its outer blanks on the way through the store, while the amount comes back
    // as the text that was given. A rule without an end date, and with nothing handled yet, reads
    // back with invalid dates in those two fields.
    void storedRuleReadsBack()
    {
        RecurringRule rule = monthly("2026-01-05", 5);
        rule.schedule.count = 12;
        rule.remark = QStringLiteral(" 房贷 ");
        rule.id = RecurringRules::add(*m_ledger, rule);
        const QVector<RecurringRule> rules = RecurringRules::list(*m_ledger);
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules.first().remark, QStringLiteral("房贷"));
        QCOMPARE(rules.first().amount, QStringLiteral("3200.5"));
        QCOMPARE(rules.first().schedule.count, 12);
        QVERIFY(!rules.first().schedule.end.isValid());
        QVERIFY(!rules.first().handledUpTo.isValid());
    }

    // A changed schedule never offers a date before the latest one handled;
    // a changed amount alone leaves what was handled as it was.
    void changedScheduleStartsAfterWhatWasHandled()
    {
        RecurringRule rule = monthly("2026-01-05", 5);
        // The id has to be kept in the local rule, since update below is given nothing else that
        // tells which stored rule to change.
        rule.id = RecurringRules::add(*m_ledger, rule);
        // Writes 2026-01-05, 02-05 and 03-05, which makes 03-05 the latest date handled.
        DueEntries::write(*m_writer, allWritten(DueEntries::find(*m_ledger, day("2026-03-10"))), m_lists);
        rule.amount = QStringLiteral("3300");
        RecurringRules::update(*m_ledger, rule);
        QVERIFY(!RecurringRules::list(*m_ledger).first().handledUpTo.isValid());
        // Moving the day from 5 to 20 changes the schedule, so the store now notes 2026-03-05 as
        // handled. Without that limit, 01-20 and 02-20 would be new dates without a record and
        // would be offered beside 03-20 and 04-20.
        rule.schedule.day = 20;
        RecurringRules::update(*m_ledger, rule);
        QCOMPARE(RecurringRules::list(*m_ledger).first().handledUpTo, day("2026-03-05"));
        QCOMPARE(dates(DueEntries::find(*m_ledger, day("2026-04-30"))),
                 (QStringList{"2026-03-20", "2026-04-20"}));
    }

    void removedRuleTakesItsRecords()
    {
        const qint64 kept = RecurringRules::add(*m_ledger, monthly("2026-01-05", 5));
        const qint64 gone = RecurringRules::add(*m_ledger, monthly("2026-01-07", 7));
        // Each rule falls due twice up to the end of February, on 01-05 and 02-05 or on 01-07 and
        // 02-07, which gives the four records.
        DueEntries::write(*m_writer, allWritten(DueEntries::find(*m_ledger, day("2026-02-28"))), m_lists);
        QCOMPARE(records(), 4);
        RecurringRules::remove(*m_ledger, gone);
        QCOMPARE(records(), 2);
        // The two records left must be those of the other rule; the total alone would not show
        // that.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM dingqijilu WHERE 规则 = %1").arg(kept)), 2);
        QCOMPARE(entries(), 4); // what was written stays in the journal
    }

    void instalmentRemarkNumbered_data()
    {
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("with a remark")
            << "房贷" << QStringList{"房贷 第 1/12 期", "房贷 第 2/12 期", "房贷 第 3/12 期"};
        // With no remark the numbering stands alone, without a leading blank.
        QTest::newRow("without") << "" << QStringList{"第 1/12 期", "第 2/12 期", "第 3/12 期"};
    }
    // The numbering reads index/count: of twelve instalments, three are due by the end of March,
    // so the remarks run from 1/12 to 3/12.
    void instalmentRemarkNumbered()
    {
        QFETCH(QString, remark);
        QFETCH(QStringList, expected);
        RecurringRule rule = monthly("2026-01-05", 5);
        rule.remark = remark;
        rule.schedule.count = 12;
        RecurringRules::add(*m_ledger, rule);
        QStringList remarks;
        // The loop binds to a member of the temporary that find returns, which keeps the whole
        // temporary alive until the loop ends. A function call on it that returned a reference
        // would not.
        for (const DueEntries::Due& due : DueEntries::find(*m_ledger, day("2026-03-31")).due)
            remarks << due.values.remark;
        QCOMPARE(remarks, expected);
    }

    // Written once, an occurrence is never offered or written again: not at the
    // next start, not from the same list twice, not with the clock set back.
    void writtenOnce()
    {
        RecurringRules::add(*m_ledger, monthly("2026-01-05", 5));
        // Kept for the second write below, which passes the same list again after its occurrences
        // have been recorded.
        const DueEntries::Found found = DueEntries::find(*m_ledger, day("2026-06-30"));
        QCOMPARE(found.due.size(), 6);
        QCOMPARE(DueEntries::write(*m_writer, allWritten(found), m_lists).size(), 6);
        QCOMPARE(entries(), 6);
        QCOMPARE(DueEntries::find(*m_ledger, day("2026-06-30")).due.size(), 0);
        QCOMPARE(DueEntries::find(*m_ledger, day("2026-04-30")).due.size(), 0); // clock set back
        // The stale list is refused with an exception instead of being passed over silently, and
        // the counts after it show that no second set of entries or records was added.
        QVERIFY_THROWS_EXCEPTION(LedgerError, DueEntries::write(*m_writer, allWritten(found), m_lists));
        QCOMPARE(entries(), 6);
        QCOMPARE(records(), 6);
        // The rule itself goes on: the first date after the six written ones is offered as usual.
        QCOMPARE(dates(DueEntries::find(*m_ledger, day("2026-07-05"))), QStringList{"2026-07-05"});
    }

    void skippedNotOfferedAgain()
    {
        RecurringRules::add(*m_ledger, monthly("2026-01-05", 5));
        QVector<DueEntries::Choice> choices = allWritten(DueEntries::find(*m_ledger, day("2026-02-28")));
        // January is unchecked and February stays checked, so one entry is written but both dates
        // get a record.
        choices[0].write = false;
        DueEntries::write(*m_writer, choices, m_lists);
        QCOMPARE(entries(), 1);
        // The record of a skipped date says 跳过 and has no journal number, as there is no entry to
        // point to. It is this record that keeps find from offering the date again.
        QCOMPARE(
            count(QStringLiteral("SELECT count(*) FROM dingqijilu WHERE 结果 = '跳过' AND 编号 IS NULL")), 1);
        QCOMPARE(DueEntries::find(*m_ledger, day("2026-02-28")).due.size(), 0);
    }

    // One row that cannot be written refuses the whole list, naming the row.
    void oneBadRowRefusesAll_data()
    {
        // An empty item means the usual 房贷, and an empty amount leaves the amount of the rule
        // alone, so each row spoils one thing.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("named");
        QTest::newRow("item no longer listed") << "旧项目"
                                               << ""
                                               << "项目“旧项目”已不在收支项目中";
        // The row is named by its place counted from 1, then date, direction and item, so
        // choices[1] is reported as 第 2 行.
        QTest::newRow("amount edited outside the rule") << ""
                                                        << "12.3.4"
                                                        << "第 2 行（2026-01-07 支 房贷）";
    }
    void oneBadRowRefusesAll()
    {
        QFETCH(QString, item);
        QFETCH(QString, amount);
        QFETCH(QString, named);
        // This rule gives the good first row. Without it, zero entries would not show that a
        // writable row is held back together with a bad one.
        RecurringRules::add(*m_ledger, monthly("2026-01-05", 5));
        RecurringRules::add(*m_ledger,
                            monthly("2026-01-07", 7, item.isEmpty() ? QStringLiteral("房贷") : item));
        QVector<DueEntries::Choice> choices = allWritten(DueEntries::find(*m_ledger, day("2026-01-31")));
        QCOMPARE(choices.size(), 2);
        // The edit is made in the choice, not in the rule, as RecurringRules::add would refuse
        // such an amount.
        if (!amount.isEmpty())
            choices[1].due.values.amount = amount;
        try {
            DueEntries::write(*m_writer, choices, m_lists);
            QFAIL("written");
        } catch (const LedgerError& error) {
            QVERIFY2(error.text().contains(named), qPrintable(error.text()));
        }
        QCOMPARE(entries(), 0);
        QCOMPARE(records(), 0);
        // Unchecked, the same row is only recorded as skipped.
        choices[1].write = false;
        // The same bad item or amount no longer matters once its row is not to be written: one
        // entry for the first row, and a record for each of the two.
        DueEntries::write(*m_writer, choices, m_lists);
        QCOMPARE(entries(), 1);
        QCOMPARE(records(), 2);
    }

    // After a long absence only the latest 24 are offered; the earlier ones are
    // counted once and never come back, also after the latest are written.
    void longAbsenceOffersTheLatest24()
    {
        // Only a base to build on; the next two lines turn it into a weekly rule, where day means
        // the weekday.
        RecurringRule rule = monthly("2026-01-05", 1);
        rule.schedule.period = Schedule::Period::Week;
        rule.schedule.day = 1; // Monday; 2026-01-05 is one
        RecurringRules::add(*m_ledger, rule);
        // The start is the first Monday, so 99 weeks later is the 100th.
        const QDate today = day("2026-01-05").addDays(7 * 99); // the 100th Monday
        DueEntries::Found found = DueEntries::find(*m_ledger, today);
        QCOMPARE(found.due.size(), DueEntries::kMostPerRule);
        // 100 occurrences less the 24 offered leaves 76, so the first one offered has index 77 and
        // the last falls on today itself.
        QCOMPARE(found.notOffered, qint64(76));
        QCOMPARE(found.due.first().index, 77);
        QCOMPARE(found.due.last().values.date, today);
        DueEntries::write(*m_writer, allWritten(found), m_lists);
        QCOMPARE(DueEntries::find(*m_ledger, today).due.size(), 0);
        found = DueEntries::find(*m_ledger, today.addDays(7));
        QCOMPARE(dates(found), QStringList{today.addDays(7).toString(Qt::ISODate)});
        // A week on there are 101 occurrences, but the figure stays at 76: the 24 written ones are
        // handled and do not join those that were never offered.
        QCOMPARE(found.notOffered, qint64(76));
    }

    // The day asked for is itself included, so the rule falls due on its start date and not a day
    // earlier.
    void startInTheFutureHasNothingDue()
    {
        RecurringRules::add(*m_ledger, monthly("2027-02-01", 1));
        QCOMPARE(DueEntries::find(*m_ledger, day("2027-01-31")).due.size(), 0);
        QCOMPARE(DueEntries::find(*m_ledger, day("2027-02-01")).due.size(), 1);
    }

    // Undone, the entries and their records go together and the occurrences are
    // offered again; redone, both come back.
    void undoAndRedoTogether()
    {
        UndoStack undo(*m_ledger, *m_writer);
        RecurringRules::add(*m_ledger, monthly("2026-01-05", 5));
        // The keys of the written entries are what the undo stack is given, so the three entries
        // form one step named 3 条.
        const QVector<qint64> keys =
            DueEntries::write(*m_writer, allWritten(DueEntries::find(*m_ledger, day("2026-03-31"))), m_lists);
        undo.dueWritten(keys);
        QCOMPARE(undo.undoText(), QStringLiteral("撤销 定期收支 3 条"));
        undo.undo();
        QCOMPARE(entries(), 0);
        QCOMPARE(records(), 0);
        // An undone entry is not simply gone: the three rows now lie in the table huishouzhan.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM huishouzhan")), 3);
        QCOMPARE(DueEntries::find(*m_ledger, day("2026-03-31")).due.size(), 3);
        QCOMPARE(undo.redoText(), QStringLiteral("重做 定期收支 3 条"));
        undo.redo();
        QCOMPARE(entries(), 3);
        // Counts only records whose number matches an entry in the journal, so redo has to restore
        // the link between the two and not just both row counts.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM dingqijilu d JOIN shouzhi s ON s.编号 = d.编号 "
                                      "WHERE d.结果 = '记账'")),
                 3);
        QCOMPARE(DueEntries::find(*m_ledger, day("2026-03-31")).due.size(), 0);
        // A second undo after the redo shows that the step still finds the entries redo brought
        // back.
        undo.undo();
        QCOMPARE(entries(), 0);
        QCOMPARE(records(), 0);
    }
};

// Needs no widgets, so it runs on a QCoreApplication without a display.
QTEST_GUILESS_MAIN(TestDueEntries)
#include "tst_dueentries.moc"
