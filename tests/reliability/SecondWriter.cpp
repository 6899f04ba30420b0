// Another program on the same ledger: writes entries through its own SQLCipher
// connection, in bursts that each hold the file for a while, as a second copy
// of the program or a tool would.
//
//   zb_second_writer PROGRAM_DIR ROUNDS BURSTS MAX_HOLD_MS SEED
//
// Each burst begins a transaction (IMMEDIATE: the other side may still read;
// EXCLUSIVE: it may not even read), inserts one to eight entries, holds the
// lock for a random time below MAX_HOLD_MS and commits. After the commit it
// prints each entry ("row", its 编号 and the seven fields) and then
// "burst<tab>ROUND<tab>BURST<tab>HELD_MS<tab>MODE". After BURSTS bursts it prints
// "round<tab>ROUND" and waits for a line on standard input; after the last
// round it prints "end". A failure prints "fail<tab>text" and ends with code 1.

#include "LedgerError.h"
#include "Settings.h"
#include "Workload.h"

#include <cstdio>
#include <iostream>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <sqlcipher/sqlite3.h>
#include <string>

namespace {

// The program's own busy timeout: neither side gives up on the other's bursts.
constexpr int kBusyTimeoutMs = 5000;

void print(const QStringList& fields)
{
    std::fputs((fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

[[noreturn]] void fail(sqlite3* db, const QString& what)
{
    print({QStringLiteral("fail"), what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db))});
    std::fflush(stdout);
    std::exit(1);
}

void run(sqlite3* db, const QString& statement)
{
    QElapsedTimer took;
    took.start();
    if (sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, QStringLiteral("%1 after %2 ms").arg(statement).arg(took.elapsed()));
}

// Mostly short holds, now and then one most of the busy timeout long.
int holdMs(QRandomGenerator& random, int maxHoldMs)
{
    const quint32 kind = random.bounded(20u);
    if (kind < 13)
        return int(random.bounded(300u));
    if (kind < 19)
        return int(random.bounded(300u, 1500u));
    return int(random.bounded(1500u, quint32(std::max(maxHoldMs, 1501))));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fputs("usage: zb_second_writer PROGRAM_DIR ROUNDS BURSTS MAX_HOLD_MS SEED\n", stderr);
        return 2;
    }
    const QString dir = args.at(1);
    const int rounds = args.at(2).toInt();
    const int bursts = args.at(3).toInt();
    const int maxHoldMs = std::min(args.at(4).toInt(), kBusyTimeoutMs - 500);
    QRandomGenerator random(args.at(5).toUInt());

    QByteArray key;
    try {
        key = Settings::load(dir).databaseKey();
    } catch (const LedgerError& e) {
        print({QStringLiteral("fail"), e.text()});
        return 1;
    }
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(QDir(dir).filePath(QStringLiteral("kvt.dll")));
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(db, QStringLiteral("open"));
    // As any SQLCipher tool opens the ledger: the key, then its 4 KiB pages.
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK)
        fail(db, QStringLiteral("key"));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    run(db, QStringLiteral("PRAGMA cipher_page_size = 4096"));
    run(db, QStringLiteral("SELECT count(*) FROM shouzhi"));

    sqlite3_stmt* insert = nullptr;
    const QByteArray insertSql =
        QStringLiteral("INSERT INTO shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)")
            .toUtf8();
    if (sqlite3_prepare_v2(db, insertSql.constData(), -1, &insert, nullptr) != SQLITE_OK)
        fail(db, QStringLiteral("prepare"));

    for (int round = 1; round <= rounds; ++round) {
        for (int burst = 1; burst <= bursts; ++burst) {
            const bool exclusive = random.bounded(2u) == 1;
            const QString mode = exclusive ? QStringLiteral("EXCLUSIVE") : QStringLiteral("IMMEDIATE");
            run(db, QStringLiteral("BEGIN ") + mode);
            QElapsedTimer held;
            held.start();
            const int hold = holdMs(random, maxHoldMs);
            QList<QStringList> rows;
            const int count = int(random.bounded(1u, 9u));
            for (int i = 0; i < count; ++i) {
                const EntryValues values = EntryStore::trimmed(
                    Workload::randomEntry(random, QStringLiteral("乙%1-%2-%3").arg(round).arg(burst).arg(i)));
                const QStringList fields = Workload::entryFields(values);
                for (int column = 0; column < 7; ++column) {
                    const QByteArray text = fields.at(column).toUtf8();
                    const int rc =
                        column == 3 ? sqlite3_bind_double(insert, 4, EntryStore::amountValue(values.amount))
                                    : sqlite3_bind_text(insert, column + 1, text.constData(),
                                                        int(text.size()), SQLITE_TRANSIENT);
                    if (rc != SQLITE_OK)
                        fail(db, QStringLiteral("bind"));
                }
                if (sqlite3_step(insert) != SQLITE_DONE)
                    fail(db, QStringLiteral("insert"));
                sqlite3_reset(insert);
                rows << (QStringList{QStringLiteral("row"), QString::number(sqlite3_last_insert_rowid(db))} +
                         fields);
            }
            const qint64 left = hold - held.elapsed();
            if (left > 0)
                QThread::msleep(quint64(left));
            run(db, QStringLiteral("COMMIT"));
            const qint64 heldMs = held.elapsed();
            for (const QStringList& row : rows)
                print(row);
            print({QStringLiteral("burst"), QString::number(round), QString::number(burst),
                   QString::number(heldMs), mode});
            std::fflush(stdout);
            QThread::msleep(random.bounded(200u));
        }
        print({QStringLiteral("round"), QString::number(round)});
        std::fflush(stdout);
        if (round < rounds) {
            std::string line;
            if (!std::getline(std::cin, line))
                return 1;
        }
    }
    print({QStringLiteral("end")});
    std::fflush(stdout);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return 0;
}
