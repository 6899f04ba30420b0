/*
 * Builds ledger files in their earlier forms by running stored SQL through the SQLite interface
 * directly. The statements are kept in steps, each resting on those before it, and make() strings
 * together the steps up to the wanted Shape, adds the seed rows and runs the whole text as one
 * transaction. This depends on the Shape values standing in order of age.
 */
#include "LedgerShapes.h"

#include "Ledger.h"
#include "LedgerError.h"
#include "Schema.h"

#include <QFile>
#include <sqlcipher/sqlite3.h>

namespace LedgerShapes {
namespace {

// The '+0 days' makes SQLite normalise the date, so 2013-02-30 becomes 2013-03-02, differs from
// what was given and is refused. The typeof tests also turn away NULL, which a bare comparison
// would let through, since a CHECK fails only on false. The BETWEEN shuts out infinities.
// chushijine allows NULL explicitly.
const char* const kTables =
    "CREATE TABLE shouzhi (编号 INTEGER PRIMARY KEY AUTOINCREMENT,"
    "日期 TEXT CHECK (typeof(日期) = 'text' AND length(日期) = 10 AND date(日期, '+0 days') = 日期),"
    "方向 TEXT, 项目 TEXT,"
    "金额 REAL CHECK (typeof(金额) IN ('real', 'integer') AND "
    "金额 BETWEEN -1.7976931348623157e308 AND 1.7976931348623157e308),"
    "成员 TEXT, 是否必须 TEXT, 备注 TEXT);"
    "CREATE TABLE userpwd (pwd TEXT);"
    "CREATE TABLE chushijine ("
    "日期 TEXT CHECK (日期 IS NULL OR (typeof(日期) = 'text' AND length(日期) = 10 AND "
    "date(日期, '+0 days') = 日期)),"
    "初始金额 REAL CHECK (初始金额 IS NULL OR (typeof(初始金额) IN ('real', 'integer') AND "
    "初始金额 BETWEEN -1.7976931348623157e308 AND 1.7976931348623157e308)),"
    "备注信息 TEXT);";

// The first index holds all that a sum of 金额 by 方向 and 日期 needs, so the table itself need not be
// read.
const char* const kFirstIndexes =
    "CREATE INDEX IF NOT EXISTS shouzhi_fangxiang_riqi_jine ON shouzhi (方向, 日期, 金额);"
    "CREATE INDEX IF NOT EXISTS shouzhi_riqi ON shouzhi (日期);";

// The primary key allows one row for each pair of 来源 and 交易号.
const char* const kImports = "CREATE TABLE IF NOT EXISTS daoru (来源 TEXT NOT NULL, 交易号 TEXT NOT NULL, "
                             "编号 INTEGER NOT NULL, 导入时间 TEXT NOT NULL, PRIMARY KEY (来源, 交易号));";

// The triggers do not adjust the sums; any write to shouzhi marks them out of date. The WHERE
// leaves rows already at 0 alone, so only the first write after a count changes yue.
const char* const kTotals = "CREATE TABLE IF NOT EXISTS yue (方向 TEXT PRIMARY KEY, 起始日期 TEXT NOT NULL, "
                            "笔数 INTEGER NOT NULL, 合计 TEXT NOT NULL, 有效 INTEGER NOT NULL);"
                            "CREATE TRIGGER IF NOT EXISTS yue_insert AFTER INSERT ON shouzhi "
                            "BEGIN UPDATE yue SET 有效 = 0 WHERE 有效 <> 0; END;"
                            "CREATE TRIGGER IF NOT EXISTS yue_update AFTER UPDATE ON shouzhi "
                            "BEGIN UPDATE yue SET 有效 = 0 WHERE 有效 <> 0; END;"
                            "CREATE TRIGGER IF NOT EXISTS yue_delete AFTER DELETE ON shouzhi "
                            "BEGIN UPDATE yue SET 有效 = 0 WHERE 有效 <> 0; END;";

const char* const kCoveringIndexes =
    "CREATE INDEX IF NOT EXISTS shouzhi_fangxiang_xiangmu_riqi_chengyuan_jine "
    "ON shouzhi (方向, 项目, 日期, 成员, 金额);"
    "CREATE INDEX IF NOT EXISTS shouzhi_fangxiang_chengyuan_riqi_jine "
    "ON shouzhi (方向, 成员, 日期, 金额);";

// The last statement counts the rows already there, and from then on the triggers add or take one
// for each row.
const char* const kRowCount =
    "CREATE TABLE IF NOT EXISTS hangshu (表名 TEXT PRIMARY KEY, 行数 INTEGER NOT NULL);"
    "CREATE TRIGGER IF NOT EXISTS \"hangshu_shouzhi_insert\" AFTER INSERT ON \"shouzhi\" BEGIN "
    "UPDATE hangshu SET 行数 = 行数 + 1 WHERE 表名 = 'shouzhi'; END;"
    "CREATE TRIGGER IF NOT EXISTS \"hangshu_shouzhi_delete\" AFTER DELETE ON \"shouzhi\" BEGIN "
    "UPDATE hangshu SET 行数 = 行数 - 1 WHERE 表名 = 'shouzhi'; END;"
    "INSERT OR REPLACE INTO hangshu (表名, 行数) SELECT 'shouzhi', count(*) FROM \"shouzhi\";";

// daoru and daorupici as version 2 made them, in place of version 1's daoru.
const char* const kImportBatches =
    "DROP TABLE daoru;"
    "CREATE TABLE IF NOT EXISTS daorupici (批次 INTEGER PRIMARY KEY AUTOINCREMENT, 来源 TEXT NOT NULL, "
    "文件 TEXT, 导入时间 TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS daoru (来源 TEXT NOT NULL, 交易号 TEXT NOT NULL, 编号 INTEGER NOT NULL, "
    "导入时间 TEXT NOT NULL, 批次 INTEGER, 指纹 TEXT, PRIMARY KEY (来源, 交易号));"
    "CREATE INDEX IF NOT EXISTS daoru_pici ON daoru (批次);"
    "PRAGMA user_version = 2;";

// The recycle bin as version 3 made it.
const char* const kRecycleBin =
    "CREATE TABLE IF NOT EXISTS huishouzhan (序号 INTEGER PRIMARY KEY AUTOINCREMENT, 编号 INTEGER NOT NULL, "
    "日期 TEXT, 方向 TEXT, 项目 TEXT, 金额 REAL, 成员 TEXT, 是否必须 TEXT, 备注 TEXT, 删除时间 TEXT NOT "
    "NULL);"
    "CREATE INDEX IF NOT EXISTS huishouzhan_shanchushijian ON huishouzhan (删除时间);"
    "PRAGMA user_version = 3;";

} // namespace

void make(const QString& path, const QByteArray& key, Shape shape)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and it has to be closed
        // as well.
        sqlite3_close_v2(db);
        throw LedgerError(QStringLiteral("cannot create %1").arg(path));
    }
    // SQLCipher needs the key before the first statement that touches the file.
    Ledger::prepareConnection(db, key);
    // With one transaction, a failing statement leaves none of the tables behind: sqlite3_exec
    // stops there and closing the connection rolls back.
    QByteArray sql = QByteArray("BEGIN;") + kTables;
    if (shape >= Shape::FirstIndexes)
        sql += kFirstIndexes;
    if (shape >= Shape::WithImports)
        sql += kImports;
    if (shape >= Shape::WithTotals)
        sql += kTotals;
    if (shape >= Shape::CoveringIndexes)
        sql += kCoveringIndexes;
    if (shape >= Shape::WithRowCount)
        sql += kRowCount;
    // Below Version1 user_version stays 0. Later steps set it again, so Version3 passes through 1
    // and 2 and ends at 3.
    if (shape >= Shape::Version1)
        sql += "PRAGMA user_version = 1;";
    if (shape >= Shape::Version2)
        sql += kImportBatches;
    if (shape >= Shape::Version3)
        sql += kRecycleBin;
    // The tables of versions 4 and 5 come from Schema, so a change to its statements changes these
    // shapes too.
    if (shape >= Shape::Version4)
        sql += Schema::plansDdl().toUtf8() + "PRAGMA user_version = 4;";
    if (shape >= Shape::Version5)
        sql += Schema::monthlySumsDdl().toUtf8() + "PRAGMA user_version = 5;";
    sql += "INSERT INTO userpwd VALUES ('x');"
           "INSERT INTO chushijine VALUES ('2013-01-10', 100, '上月结余');"
           "COMMIT;";
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message);
    // Copied before the message is freed; it is null on success. The throw waits until message and
    // connection are both released.
    const QString text = QString::fromUtf8(message ? message : "");
    sqlite3_free(message);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK)
        throw LedgerError(text);
}

} // namespace LedgerShapes
