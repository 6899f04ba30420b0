#include "Schema.h"

#include "Dataset.h"
#include "ImportedRows.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "LoginPassword.h"
#include "TextRules.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include <sqlcipher/sqlite3.h>

namespace Schema {
namespace {

// A date column holds exactly "yyyy-MM-dd" of a real calendar day. The engine's
// date() echoes "2013-02-30" unchanged; a "+0 days" step makes it normalize the day.
QString dateCheck(const QString& column, bool nullable)
{
    const QString form =
        QStringLiteral("(typeof(%1) = 'text' AND length(%1) = 10 AND date(%1, '+0 days') = %1)").arg(column);
    return nullable ? QStringLiteral("(%1 IS NULL OR %2)").arg(column, form) : form;
}

// An amount column holds a finite number (SQLite turns NaN into NULL). The check
// sees the value before the REAL column converts it, so a whole number passes too.
QString amountCheck(const QString& column, bool nullable)
{
    const QString form = QStringLiteral("(typeof(%1) IN ('real', 'integer') AND "
                                        "%1 BETWEEN -1.7976931348623157e308 AND 1.7976931348623157e308)")
                             .arg(column);
    return nullable ? QStringLiteral("(%1 IS NULL OR %2)").arg(column, form) : form;
}

} // namespace

QString tablesDdl()
{
    return QStringLiteral("CREATE TABLE shouzhi ("
                          "编号 INTEGER PRIMARY KEY AUTOINCREMENT,"
                          "日期 TEXT CHECK %1,"
                          "方向 TEXT,"
                          "项目 TEXT,"
                          "金额 REAL CHECK %2,"
                          "成员 TEXT,"
                          "是否必须 TEXT,"
                          "备注 TEXT);"
                          "CREATE TABLE userpwd (pwd TEXT);"
                          "CREATE TABLE chushijine ("
                          "日期 TEXT CHECK %3,"
                          "初始金额 REAL CHECK %4,"
                          "备注信息 TEXT);")
        .arg(dateCheck(QStringLiteral("日期"), false), amountCheck(QStringLiteral("金额"), false),
             dateCheck(QStringLiteral("日期"), true), amountCheck(QStringLiteral("初始金额"), true));
}

QString indexesDdl()
{
    // (方向, 日期, 金额) covers both balance sums; (日期) serves the journal order
    // and the query page's date range. The last two cover the statistics by item
    // and by member and hand out their rows grouped by day. The engine takes the
    // newest of equally good indexes, so the narrower member index comes last.
    return QStringLiteral(
        "CREATE INDEX IF NOT EXISTS shouzhi_fangxiang_riqi_jine ON shouzhi (方向, 日期, 金额);"
        "CREATE INDEX IF NOT EXISTS shouzhi_riqi ON shouzhi (日期);"
        "CREATE INDEX IF NOT EXISTS shouzhi_fangxiang_xiangmu_riqi_chengyuan_jine "
        "ON shouzhi (方向, 项目, 日期, 成员, 金额);"
        "CREATE INDEX IF NOT EXISTS shouzhi_fangxiang_chengyuan_riqi_jine "
        "ON shouzhi (方向, 成员, 日期, 金额);");
}

namespace {

// The journal's columns that move a kept sum or count of the statistics.
const char* const kSummedColumns = "日期, 方向, 项目, 金额, 成员";

// The three triggers `prefix`_insert, _update, _delete by which any write to
// shouzhi (an update of `updated` columns only, or of any when empty) marks a
// kept figure's state row in `stateTable` stale.
QString staleMarkDdl(const QString& prefix, const QString& stateTable, const QString& updated)
{
    const QString update =
        updated.isEmpty() ? QStringLiteral("UPDATE") : QStringLiteral("UPDATE OF ") + updated;
    QString ddl;
    for (const QString& event : {QStringLiteral("INSERT"), update, QStringLiteral("DELETE")}) {
        ddl += QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_%2 AFTER %3 ON shouzhi "
                              "BEGIN UPDATE %4 SET 有效 = 0 WHERE 有效 <> 0; END;")
                   .arg(prefix, event.section(QLatin1Char(' '), 0, 0).toLower(), event, stateTable);
    }
    return ddl;
}

} // namespace

QString keptTotalsDdl()
{
    // Every write to shouzhi marks the stored totals stale; the program's own
    // writes set them current again in the same transaction. No function of ours
    // runs in a trigger, so any SQLite tool can still write to the file.
    const QString ddl = QStringLiteral("CREATE TABLE IF NOT EXISTS yue ("
                                       "方向 TEXT PRIMARY KEY,"
                                       "起始日期 TEXT NOT NULL,"
                                       "笔数 INTEGER NOT NULL,"
                                       "合计 TEXT NOT NULL,"
                                       "有效 INTEGER NOT NULL);");
    return ddl + staleMarkDdl(QStringLiteral("yue"), QStringLiteral("yue"), QString());
}

QString keptCountDdl()
{
    // Counted from the table as it is now, so the count is exact whoever writes later.
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS hangshu (表名 TEXT PRIMARY KEY, 行数 INTEGER NOT NULL);"
        "CREATE TRIGGER IF NOT EXISTS hangshu_shouzhi_insert AFTER INSERT ON shouzhi BEGIN "
        "UPDATE hangshu SET 行数 = 行数 + 1 WHERE 表名 = 'shouzhi'; END;"
        "CREATE TRIGGER IF NOT EXISTS hangshu_shouzhi_delete AFTER DELETE ON shouzhi BEGIN "
        "UPDATE hangshu SET 行数 = 行数 - 1 WHERE 表名 = 'shouzhi'; END;"
        "INSERT OR REPLACE INTO hangshu (表名, 行数) SELECT 'shouzhi', count(*) FROM shouzhi;");
}

QString importedRowsDdl()
{
    // A batch is one import: its rows in daoru name it, with the fingerprint of
    // their entry as written, so undoing it deletes only what is unchanged.
    // AUTOINCREMENT: a batch's number never comes back for a later import.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS daorupici ("
                          "批次 INTEGER PRIMARY KEY AUTOINCREMENT,"
                          "来源 TEXT NOT NULL,"
                          "文件 TEXT,"
                          "导入时间 TEXT NOT NULL);"
                          "CREATE TABLE IF NOT EXISTS daoru ("
                          "来源 TEXT NOT NULL,"
                          "交易号 TEXT NOT NULL,"
                          "编号 INTEGER NOT NULL,"
                          "导入时间 TEXT NOT NULL,"
                          "批次 INTEGER,"
                          "指纹 TEXT,"
                          "PRIMARY KEY (来源, 交易号));"
                          "CREATE INDEX IF NOT EXISTS daoru_pici ON daoru (批次);");
}

QString recycleBinDdl()
{
    // A deleted entry as it was, field for field with its 编号, and when it was
    // deleted. 序号 tells two binned entries of one 编号 apart (one restored
    // under a new 编号 and deleted again, or written by another tool).
    return QStringLiteral("CREATE TABLE IF NOT EXISTS huishouzhan ("
                          "序号 INTEGER PRIMARY KEY AUTOINCREMENT,"
                          "编号 INTEGER NOT NULL,"
                          "日期 TEXT,"
                          "方向 TEXT,"
                          "项目 TEXT,"
                          "金额 REAL,"
                          "成员 TEXT,"
                          "是否必须 TEXT,"
                          "备注 TEXT,"
                          "删除时间 TEXT NOT NULL);"
                          "CREATE INDEX IF NOT EXISTS huishouzhan_shanchushijian ON huishouzhan (删除时间);");
}

QString plansDdl()
{
    // A rule: the entry it writes, and its schedule. 周期 "月": every 间隔 months
    // on day 日 (the month's last day when 日 is past it), counted from the month
    // of 开始日期; "周": every 间隔 weeks on weekday 日 (1 Monday … 7 Sunday);
    // "年": every year on day 日 of month 月. It ends on 结束日期 or after 次数
    // occurrences (instalments), or never (both NULL). No occurrence on or before
    // 已处理至 is offered (set when a rule's schedule is changed).
    // An occurrence is recorded once, by its rule and date, with what was done:
    // "记账" (the entry's 编号) or "跳过"; the key refuses a second record.
    // A budget: an expense item or "全部支出", a member or "全家", a monthly
    // amount, for every month (月份 NULL) or for the month "yyyy-MM" only.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS dingqi ("
                          "序号 INTEGER PRIMARY KEY AUTOINCREMENT,"
                          "方向 TEXT NOT NULL CHECK (方向 IN ('收', '支')),"
                          "项目 TEXT NOT NULL,"
                          "金额 REAL NOT NULL,"
                          "成员 TEXT NOT NULL,"
                          "是否必须 TEXT NOT NULL,"
                          "备注 TEXT NOT NULL DEFAULT '',"
                          "周期 TEXT NOT NULL CHECK (周期 IN ('月', '周', '年')),"
                          "间隔 INTEGER NOT NULL CHECK (间隔 >= 1),"
                          "日 INTEGER NOT NULL CHECK (日 BETWEEN 1 AND 31),"
                          "月 INTEGER CHECK (月 IS NULL OR 月 BETWEEN 1 AND 12),"
                          "开始日期 TEXT NOT NULL,"
                          "结束日期 TEXT,"
                          "次数 INTEGER CHECK (次数 IS NULL OR 次数 >= 1),"
                          "已处理至 TEXT);"
                          "CREATE TABLE IF NOT EXISTS dingqijilu ("
                          "规则 INTEGER NOT NULL,"
                          "日期 TEXT NOT NULL,"
                          "结果 TEXT NOT NULL CHECK (结果 IN ('记账', '跳过')),"
                          "编号 INTEGER,"
                          "PRIMARY KEY (规则, 日期)) WITHOUT ROWID;"
                          "CREATE TABLE IF NOT EXISTS yusuan ("
                          "序号 INTEGER PRIMARY KEY AUTOINCREMENT,"
                          "项目 TEXT NOT NULL,"
                          "成员 TEXT NOT NULL,"
                          "金额 REAL NOT NULL CHECK (金额 > 0),"
                          "月份 TEXT);");
}

QString monthlySumsDdl()
{
    // A cell per month ("yyyy-MM" as strftime gives it), direction, item and
    // member: its entries, those with an amount, and their exact sum's every
    // digit (ExactSum::exactText, null when no entry has an amount). The three
    // key columns take no type, so each keeps the journal's value as it is.
    // A write that can move a cell marks the table stale, as yue's triggers do.
    const QString ddl =
        QStringLiteral("CREATE TABLE IF NOT EXISTS tongjihuizong ("
                       "月份 TEXT,"
                       "方向,"
                       "项目,"
                       "成员,"
                       "笔数 INTEGER NOT NULL,"
                       "金额笔数 INTEGER NOT NULL,"
                       "合计 TEXT,"
                       "PRIMARY KEY (月份, 方向, 项目, 成员));"
                       "CREATE TABLE IF NOT EXISTS tongjihuizongzhuangtai (有效 INTEGER NOT NULL);"
                       "INSERT INTO tongjihuizongzhuangtai (有效) SELECT 0 "
                       "WHERE NOT EXISTS (SELECT 1 FROM tongjihuizongzhuangtai);");
    return ddl + staleMarkDdl(QStringLiteral("tongjihuizong"), QStringLiteral("tongjihuizongzhuangtai"),
                              QString::fromUtf8(kSummedColumns));
}

QString dailySumsDdl()
{
    // A row per day and direction that has an entry: its entries, those with an
    // amount, their exact sum's every digit (null when none has an amount), and
    // how many groups GROUP BY gives that day by item, by member and by both (a
    // null is a group of its own). The key columns keep the journal's values as
    // they are. A write that can move a row marks the table stale.
    const QString ddl = QStringLiteral("CREATE TABLE IF NOT EXISTS tongjiri ("
                                       "日期,"
                                       "方向,"
                                       "笔数 INTEGER NOT NULL,"
                                       "金额笔数 INTEGER NOT NULL,"
                                       "合计 TEXT,"
                                       "项目数 INTEGER NOT NULL,"
                                       "成员数 INTEGER NOT NULL,"
                                       "组数 INTEGER NOT NULL,"
                                       "PRIMARY KEY (方向, 日期));"
                                       "CREATE TABLE IF NOT EXISTS tongjirizhuangtai (有效 INTEGER NOT NULL);"
                                       "INSERT INTO tongjirizhuangtai (有效) SELECT 0 "
                                       "WHERE NOT EXISTS (SELECT 1 FROM tongjirizhuangtai);");
    return ddl + staleMarkDdl(QStringLiteral("tongjiri"), QStringLiteral("tongjirizhuangtai"),
                              QString::fromUtf8(kSummedColumns));
}

namespace {

struct Step
{
    int version; // the version the ledger has after it
    void (*apply)(Ledger&);
};

bool exists(Ledger& ledger, const char* type, const char* name)
{
    Statement probe(ledger, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = ? AND name = ?"));
    probe.bind(1, QString::fromLatin1(type));
    probe.bind(2, QString::fromUtf8(name));
    return probe.step() && probe.columnInt(0) > 0;
}

bool countTableUsable(Ledger& ledger)
{
    if (!exists(ledger, "table", "hangshu"))
        return false;
    try {
        Statement columns(ledger, QStringLiteral("SELECT 表名, 行数 FROM hangshu LIMIT 0"));
        return true;
    } catch (const LedgerError&) {
        return false;
    }
}

bool keptCountWhole(Ledger& ledger)
{
    return countTableUsable(ledger) && exists(ledger, "trigger", "hangshu_shouzhi_insert") &&
           exists(ledger, "trigger", "hangshu_shouzhi_delete");
}

// The kept row count made anew when its table or a trigger is missing; a table
// of that name without the two columns (made by another tool) is replaced.
// Inside the caller's transaction, so no write falls between count and triggers.
void restoreKeptCount(Ledger& ledger)
{
    if (keptCountWhole(ledger))
        return;
    if (exists(ledger, "table", "hangshu") && !countTableUsable(ledger))
        ledger.exec(QStringLiteral("DROP TABLE hangshu"));
    ledger.exec(keptCountDdl());
}

// The triggers by which a write of any other program marks the kept balance
// totals, the kept monthly sums and the kept daily sums stale, with the tables
// they mark: all present, found in one look at the schema.
bool staleMarksWhole(Ledger& ledger)
{
    const QStringList tables{QStringLiteral("yue"), QStringLiteral("tongjihuizong"),
                             QStringLiteral("tongjihuizongzhuangtai"), QStringLiteral("tongjiri"),
                             QStringLiteral("tongjirizhuangtai")};
    QStringList triggers;
    for (const char* prefix : {"yue", "tongjihuizong", "tongjiri"}) {
        for (const char* event : {"insert", "update", "delete"})
            triggers << QStringLiteral("%1_%2").arg(QLatin1String(prefix), QLatin1String(event));
    }
    const auto list = [](const QStringList& names) {
        return QLatin1Char('\'') + names.join(QStringLiteral("', '")) + QLatin1Char('\'');
    };
    Statement probe(ledger,
                    QStringLiteral("SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name "
                                   "IN (%1)) OR (type = 'trigger' AND name IN (%2))")
                        .arg(list(tables), list(triggers)));
    return probe.step() && probe.columnInt(0) == tables.size() + triggers.size();
}

// A tool that dropped one of them may have written since without a mark: they
// are made again, and every kept figure is built anew from the journal when next read.
void restoreStaleMarks(Ledger& ledger)
{
    if (staleMarksWhole(ledger))
        return;
    ledger.exec(keptTotalsDdl() + monthlySumsDdl() + dailySumsDdl());
    ledger.exec(QStringLiteral("UPDATE yue SET 有效 = 0; UPDATE tongjihuizongzhuangtai SET 有效 = 0; "
                               "UPDATE tongjirizhuangtai SET 有效 = 0;"));
}

// daoru as versions 0 and 1 made it; version 2 makes it anew from this.
const char* const kImportedRowsVersion1 = "CREATE TABLE IF NOT EXISTS daoru ("
                                          "来源 TEXT NOT NULL,"
                                          "交易号 TEXT NOT NULL,"
                                          "编号 INTEGER NOT NULL,"
                                          "导入时间 TEXT NOT NULL,"
                                          "PRIMARY KEY (来源, 交易号));";

// Version 1: what the program of version 0 made piece by piece at each open,
// now made once. A version-0 ledger may hold any of it already (each earlier
// program added what it knew), so every piece is made only when missing.
void toVersion1(Ledger& ledger)
{
    ledger.exec(indexesDdl());
    ledger.exec(keptTotalsDdl());
    restoreKeptCount(ledger);
    ledger.exec(QString::fromUtf8(kImportedRowsVersion1));
}

// Two rows of one import: the import wrote its entries one after another in one
// transaction and recorded each within moments of the one before.
bool sameImport(const QString& source, qint64 key, const QString& time, const QString& lastSource,
                qint64 lastKey, const QString& lastTime)
{
    if (source != lastSource || key != lastKey + 1)
        return false;
    const QString form = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QDateTime at = QDateTime::fromString(time, form);
    const QDateTime before = QDateTime::fromString(lastTime, form);
    if (!at.isValid() || !before.isValid())
        return time == lastTime;
    return qAbs(before.secsTo(at)) <= 60;
}

// The rows recorded before version 2, in the order of their entries, grouped
// into batches of unknown file; each fingerprint is taken from the entry as it
// stands now, since what the import wrote was not kept (an entry changed before
// this step counts as unchanged). A gone entry has none.
void groupEarlierImports(Ledger& ledger, const QString& earlierTable)
{
    Statement rows(ledger, QStringLiteral("SELECT d.来源, d.交易号, d.编号, d.导入时间, s.编号, %1 FROM %2 d "
                                          "LEFT JOIN shouzhi s ON s.编号 = d.编号 "
                                          "ORDER BY d.编号, d.来源, d.交易号")
                               .arg(EntryFingerprints::columns(QStringLiteral("s")), earlierTable));
    Statement batch(ledger,
                    QStringLiteral("INSERT INTO daorupici (来源, 文件, 导入时间) VALUES (?, NULL, ?)"));
    Statement record(ledger, QStringLiteral("INSERT INTO daoru (来源, 交易号, 编号, 导入时间, 批次, 指纹) "
                                            "VALUES (?, ?, ?, ?, ?, ?)"));
    QString lastSource, lastTime;
    qint64 lastKey = 0, batchId = 0;
    while (rows.step()) {
        const QString source = rows.columnText(0);
        const qint64 key = rows.columnInt(2);
        const QString time = rows.columnText(3);
        if (batchId == 0 || !sameImport(source, key, time, lastSource, lastKey, lastTime)) {
            batch.reset();
            batch.bind(1, source);
            batch.bind(2, time);
            batch.step();
            batchId = ledger.lastInsertRowId();
        }
        record.reset();
        record.bind(1, source);
        record.bind(2, rows.columnText(1));
        record.bind(3, key);
        record.bind(4, time);
        record.bind(5, batchId);
        record.bind(6, rows.columnType(4) == SQLITE_NULL ? QVariant()
                                                         : QVariant(EntryFingerprints::ofRow(rows, 5)));
        record.step();
        lastSource = source;
        lastKey = key;
        lastTime = time;
    }
}

// Version 2: the imports as batches (daorupici), and each daoru row with its
// batch and fingerprint, so an import can be undone. The engine adds a column
// only at the end of a table's text, so daoru is made anew, as a new ledger has it.
void toVersion2(Ledger& ledger)
{
    const QString earlier = QStringLiteral("daoru_banben1");
    const bool hadTable = exists(ledger, "table", "daoru");
    // A daoru of version 2 already (its user_version set back by a tool) takes
    // its index along when renamed: the new table gets its own.
    if (hadTable)
        ledger.exec(
            QStringLiteral("ALTER TABLE daoru RENAME TO %1; DROP INDEX IF EXISTS daoru_pici").arg(earlier));
    ledger.exec(importedRowsDdl());
    if (hadTable) {
        groupEarlierImports(ledger, earlier);
        ledger.exec(QStringLiteral("DROP TABLE %1").arg(earlier));
    }
}

// Version 3: the recycle bin, where the journal writer keeps what it deletes.
void toVersion3(Ledger& ledger)
{
    ledger.exec(recycleBinDdl());
}

// Version 4: the recurring entries and the budgets.
void toVersion4(Ledger& ledger)
{
    ledger.exec(plansDdl());
}

// Version 5: the kept monthly sums of the statistics, stale until first read.
void toVersion5(Ledger& ledger)
{
    ledger.exec(monthlySumsDdl());
}

// Version 6: the kept daily sums of the statistics, stale until first read.
void toVersion6(Ledger& ledger)
{
    ledger.exec(dailySumsDdl());
}

// In order; a new step goes at the end, with kVersion raised to its version.
const Step kSteps[] = {{1, &toVersion1}, {2, &toVersion2}, {3, &toVersion3},
                       {4, &toVersion4}, {5, &toVersion5}, {6, &toVersion6}};
static_assert(sizeof(kSteps) / sizeof(kSteps[0]) == kVersion, "one step for every version");

} // namespace

int version(Ledger& ledger)
{
    Statement query(ledger, QStringLiteral("PRAGMA user_version"));
    return query.step() ? int(query.columnInt(0)) : 0;
}

void migrate(Ledger& ledger)
{
    const int found = version(ledger);
    if (found > kVersion)
        throw LedgerError(
            QStringLiteral("这个账簿由更新版本的栎川账簿写过（账簿版本 %1），本程序只能打开账簿版本 "
                           "%2 及以前的。请安装更新版本的程序，再打开它。")
                .arg(found)
                .arg(kVersion));
    if (sqlite3_db_readonly(ledger.handle(), "main") == 1)
        return;
    if (found == kVersion) {
        // Another program may have dropped the kept count or a trigger that marks
        // the kept figures stale since: each is made again, as the migration made it.
        if (!keptCountWhole(ledger) || !staleMarksWhole(ledger)) {
            ledger.inWriteTransaction([&ledger] {
                restoreKeptCount(ledger);
                restoreStaleMarks(ledger);
            });
        }
        return;
    }
    // A journal that lacks a column an index needs is refused without anything
    // written into it.
    ledger.inWriteTransaction([&ledger, found] {
        for (const Step& step : kSteps) {
            if (step.version > found)
                step.apply(ledger);
        }
        ledger.exec(QStringLiteral("PRAGMA user_version = %1").arg(kVersion));
    });
}

void createLedger(const QString& path, const QByteArray& key, const Seed& seed)
{
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw LedgerError(QStringLiteral("%1 已存在，不会覆盖").arg(path));
    if (key.isEmpty())
        throw LedgerError(QStringLiteral("数据库密钥为空"));
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    const int rc =
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString text =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw LedgerError(text);
    }
    auto runAll = [db, &path](const QString& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
            sqlite3_free(message);
            sqlite3_close_v2(db);
            QFile::remove(path);
            throw LedgerError(text);
        }
    };
    try {
        Ledger::prepareConnection(db, key);
    } catch (const LedgerError&) {
        sqlite3_close_v2(db);
        QFile::remove(path);
        throw;
    }
    runAll(QStringLiteral("BEGIN;") + tablesDdl() + indexesDdl() + keptTotalsDdl() + keptCountDdl() +
           importedRowsDdl() + recycleBinDdl() + plansDdl() + monthlySumsDdl() + dailySumsDdl() +
           QStringLiteral("PRAGMA user_version = %1;COMMIT;").arg(kVersion));
    sqlite3_close_v2(db);

    // Seeding the two one-row tables: a failure removes the half-made file.
    try {
        auto ledger = Ledger::open(path, key);
        {
            Dataset passwordQuery(*ledger);
            LoginPassword::set(passwordQuery, seed.loginPassword);
        }
        Statement opening(
            *ledger, QStringLiteral("INSERT INTO chushijine (日期, 初始金额, 备注信息) VALUES (:d, :a, :r)"));
        opening.bind(QStringLiteral("d"), TextRules::dateText(seed.openingDate));
        opening.bind(QStringLiteral("a"), seed.openingAmount);
        opening.bind(QStringLiteral("r"), seed.openingRemark);
        opening.step();
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

} // namespace Schema
