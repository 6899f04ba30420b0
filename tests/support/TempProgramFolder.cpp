/*
 * Builds a throwaway program folder: a new ledger under a random key, settings written with that
 * same key, and the three list files. Tests then add or change rows through one connection, which
 * ledger() opens on first use and keeps until closeLedger(). A failure to make the folder or a
 * list file throws LedgerError, so a test does not go on with a half-made folder.
 */
#include "TempProgramFolder.h"

#include "Ledger.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "PasswordForm.h"
#include "Schema.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringEncoder>

namespace {

// Fills 16 bytes as four 32-bit words and returns them as 32 hex digits.
QByteArray randomKey()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes.toHex();
}

[[noreturn]] void fail(const QString& text)
{
    throw LedgerError(QStringLiteral("TempProgramFolder: ") + text);
}

} // namespace

TempProgramFolder::TempProgramFolder(const QString& loginPassword) : m_key(randomKey())
{
    if (!m_dir.isValid())
        fail(QStringLiteral("cannot make a temporary folder: ") + m_dir.errorString());
    PasswordForm::setStrength(PasswordForm::Strength::Minimum);
    Schema::Seed seed;
    seed.loginPassword = loginPassword;
    Schema::createLedger(ledgerPath(), m_key, seed);
    Settings::write(path(), m_key, QString());
    writeList(ListFiles::kExpenseItems, QStringLiteral("餐饮\r\n交通--公交\r\n交通--打车\r\n"));
    writeList(ListFiles::kIncomeItems, QStringLiteral("工资\r\n奖金\r\n"));
    writeList(ListFiles::kMembers, QStringLiteral("爸爸\r\n妈妈\r\n"));
}

TempProgramFolder::~TempProgramFolder() = default;

QString TempProgramFolder::path() const
{
    return m_dir.path();
}

QString TempProgramFolder::ledgerPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("kvt.dll"));
}

// Each call opens a separate connection that the caller owns, independent of the one ledger()
// keeps.
std::unique_ptr<Ledger> TempProgramFolder::openLedger() const
{
    return Ledger::open(ledgerPath(), m_key);
}

Ledger& TempProgramFolder::ledger()
{
    if (!m_ledger)
        m_ledger = openLedger();
    return *m_ledger;
}

void TempProgramFolder::closeLedger()
{
    // References obtained from ledger() end here; the next call opens a new connection.
    m_ledger.reset();
}

void TempProgramFolder::writeListBytes(const QString& relative, const QByteArray& gbkBytes)
{
    const QString file = ListFiles::listPath(path(), relative);
    // The relative name may contain a subfolder, which has to exist before the file can be opened.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    // A short write counts as a failure too, so a cut-off list is not left unnoticed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(gbkBytes) != gbkBytes.size())
        fail(QStringLiteral("cannot write %1: %2").arg(file, out.errorString()));
}

void TempProgramFolder::writeList(const QString& relative, const QString& text)
{
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(text);
    // Asked after encode(), since the encoder notes errors while converting; a character outside
    // GBK would otherwise be replaced silently.
    if (gbk.hasError())
        fail(QStringLiteral("GBK cannot hold the text for %1").arg(relative));
    writeListBytes(relative, bytes);
}

qint64 TempProgramFolder::addEntry(const QString& date, const QString& direction, const QString& item,
                                   double amount, const QString& member, const QString& remark,
                                   const QString& flag)
{
    Ledger& db = ledger();
    Statement insert(db, QStringLiteral("INSERT INTO shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                                        "VALUES (:d, :f, :i, :a, :m, :n, :r)"));
    insert.bind(QStringLiteral("d"), date);
    insert.bind(QStringLiteral("f"), direction);
    insert.bind(QStringLiteral("i"), item);
    insert.bind(QStringLiteral("a"), amount);
    insert.bind(QStringLiteral("m"), member);
    insert.bind(QStringLiteral("n"), flag);
    insert.bind(QStringLiteral("r"), remark);
    // The row id exists only once the insert has run, and it must be read from the same
    // connection.
    insert.step();
    return db.lastInsertRowId();
}

void TempProgramFolder::setOpening(const QVariant& date, const QVariant& amount, const QVariant& remark)
{
    // Without a WHERE clause this changes each row of the table and inserts none, so it needs the
    // opening row to exist already.
    Statement update(ledger(),
                     QStringLiteral("UPDATE chushijine SET 日期 = :d, 初始金额 = :a, 备注信息 = :r"));
    update.bind(QStringLiteral("d"), date);
    // Whole numbers go in as REAL, as the column's check expects.
    const bool whole = amount.typeId() == QMetaType::Int || amount.typeId() == QMetaType::LongLong ||
                       amount.typeId() == QMetaType::UInt || amount.typeId() == QMetaType::ULongLong;
    // An int 100 is bound as 100.0, while a double, a text or a null goes to bind() as given.
    update.bind(QStringLiteral("a"), whole ? QVariant(amount.toDouble()) : amount);
    update.bind(QStringLiteral("r"), remark);
    update.step();
}

void TempProgramFolder::exec(const QString& sql)
{
    ledger().exec(sql);
}
