#include "Schema.h"

#include "Dataset.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "LoginPassword.h"
#include "TextRules.h"

#include <QFile>
#include <QFileInfo>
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

void ensureIndexes(Ledger& ledger)
{
    if (sqlite3_db_readonly(ledger.handle(), "main") == 1)
        return;
    // All or none: a journal that lacks a column one of them needs is refused
    // without the others written into it.
    ledger.exec(QStringLiteral("BEGIN"));
    try {
        ledger.exec(indexesDdl());
        ledger.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        ledger.rollBackQuietly();
        throw;
    }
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
    runAll(QStringLiteral("BEGIN;") + tablesDdl() + indexesDdl() + QStringLiteral("COMMIT;"));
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
        // Counted from the first entry on, so the journal knows its length at once.
        OrderedRows::ensureCount(*ledger, QStringLiteral("shouzhi"));
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

} // namespace Schema
