#pragma once

#include "Ledger.h"
#include "LedgerShapes.h"
#include "Schema.h"

#include <functional>
#include <memory>
#include <QByteArray>
#include <QDate>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

// A temporary folder holding a new ledger made by Schema::createLedger, or one of an earlier shape.
class LedgerFixture final
{
public:
    static const QByteArray kKey;
    static const QString kPassword;

    explicit LedgerFixture(const Schema::Seed& seed = defaultSeed());
    // A ledger as an earlier version of the program left it (version 0, not migrated).
    explicit LedgerFixture(LedgerShapes::Shape shape);

    // Opening date 2013-01-10, opening amount 100, a two-line remark.
    static Schema::Seed defaultSeed();

    bool isValid() const { return m_valid; }
    QString dir() const { return m_dir.path(); }
    QString ledgerPath() const { return m_path; }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    std::unique_ptr<Ledger> open() const { return Ledger::open(m_path, kKey); }

    // Adds one journal entry; the amount is bound as given (a double, a text, null).
    static qint64 addEntry(Ledger& ledger, const QString& date, const QString& direction,
                           const QVariant& amount, const QString& item = QStringLiteral("餐饮"),
                           const QString& member = QStringLiteral("爸爸"), const QString& remark = QString());
    // Every row of a statement, every column, as values; for comparing a table before and after.
    static QList<QVariantList> rows(Ledger& ledger, const QString& sql);
    // Fails the test unless the kept totals (yue) are current and equal a full
    // recount of the journal, each sum compared as an exact decimal.
    static void verifyTotalsAsCounted(Ledger& ledger);
    // The LedgerError text the call throws; empty when it throws none.
    static QString faultOf(const std::function<void()>& call);
    // 40 000 entries over 40 items, 4 members and three years, and a few that
    // another program left without direction, item or member: a journal whose
    // whole sort would show in the engine's memory.
    static void addSpreadEntries(Ledger& ledger);
    // The most memory the engine took for itself while the call ran, with a
    // small page cache, so what shows is any sort or temporary table.
    static qint64 enginePeakDuring(Ledger& ledger, const std::function<void()>& call);

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_valid = false;
};
