/*
 * Looks after the table of deleted journal entries: creates it on demand, lists it, clears it and
 * ages it out, while putting entries back is left to the journal writer. The table may be absent,
 * so listing, emptying and purging first look for it and treat its absence as an empty bin.
 */
#include "RecycleBin.h"

#include "JournalWriter.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "Schema.h"
#include "TextRules.h"

#include <sqlcipher/sqlite3.h>

const QString RecycleBin::kTimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

RecycleBin::RecycleBin(Ledger& ledger, JournalWriter& writer) : m_ledger(ledger), m_writer(writer) {}

bool RecycleBin::hasTable(Ledger& ledger)
{
    Statement find(ledger, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                          "name = 'huishouzhan'"));
    return find.step();
}

bool RecycleBin::ensureTable(Ledger& ledger)
{
    if (hasTable(ledger))
        return true;
    if (sqlite3_db_readonly(ledger.handle(), "main") == 1)
        return false;
    // The table and its index or neither, also outside a transaction.
    ledger.exec(QStringLiteral("SAVEPOINT huishouzhan_table"));
    // ROLLBACK TO undoes the work but leaves the savepoint open, so the RELEASE after it is needed
    // too. The raw call's result is ignored, which lets the original exception reach the caller.
    try {
        ledger.exec(Schema::recycleBinDdl());
    } catch (...) {
        sqlite3_exec(ledger.handle(), "ROLLBACK TO huishouzhan_table; RELEASE huishouzhan_table", nullptr,
                     nullptr, nullptr);
        throw;
    }
    ledger.exec(QStringLiteral("RELEASE huishouzhan_table"));
    return true;
}

QVector<RecycleBin::Entry> RecycleBin::list()
{
    QVector<Entry> entries;
    if (!hasTable(m_ledger))
        return entries;
    Statement rows(m_ledger,
                   QStringLiteral("SELECT 序号, 编号, 删除时间, 日期, 方向, 项目, 金额, 成员, 是否必须, "
                                  "备注 FROM huishouzhan ORDER BY 删除时间 DESC, 序号 DESC"));
    while (rows.step()) {
        Entry entry;
        entry.binKey = rows.columnInt(0);
        entry.entryKey = rows.columnInt(1);
        entry.deletedAt = rows.columnText(2);
        EntryValues& v = entry.values;
        v.date = TextRules::parseDate(rows.columnText(3));
        v.direction = rows.columnText(4);
        v.item = rows.columnText(5);
        // A NULL amount becomes a null string, since reading it as a double would show it as 0.
        v.amount =
            rows.columnType(6) == SQLITE_NULL ? QString() : TextRules::formatNumber(rows.columnDouble(6));
        v.member = rows.columnText(7);
        v.flag = rows.columnText(8);
        v.remark = rows.columnText(9);
        entries << entry;
    }
    return entries;
}

QVector<qint64> RecycleBin::restore(const QVector<qint64>& binKeys)
{
    return m_writer.restore(binKeys);
}

void RecycleBin::empty()
{
    if (hasTable(m_ledger))
        m_ledger.exec(QStringLiteral("DELETE FROM huishouzhan"));
}

int RecycleBin::purgeOlderThan(int days, const QDateTime& now)
{
    if (!hasTable(m_ledger))
        return 0;
    Statement purge(m_ledger, QStringLiteral("DELETE FROM huishouzhan WHERE 删除时间 < ?"));
    // The fixed-width form makes text order equal time order. With 30 days and now at 2024-03-31
    // 12:00:00 the bound is 2024-03-01 12:00:00, and the strict comparison keeps a row of that
    // very second.
    purge.bind(1, now.addDays(-qint64(days)).toString(kTimeForm));
    purge.step();
    return m_ledger.changes();
}
