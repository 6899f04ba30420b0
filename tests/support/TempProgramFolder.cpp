/*
 * Makes a program folder by copying a template that is built once per password and layout, then
 * writing the three list files into the copy. The helpers that add or change rows go through one
 * connection, opened on first use and held until closeLedger() or the end of the object. A folder
 * that cannot be set up throws LedgerError, so a test does not go on with a half-made one.
 */
#include "TempProgramFolder.h"

#include "KeySlots.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "PasswordForm.h"
#include "RecoveryCode.h"
#include "Schema.h"
#include "Settings.h"

#include <map>
#include <memory>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringEncoder>

namespace {

QByteArray randomKey()
{
    // Sixteen bytes are filled as four 32-bit values (16 / 4); toHex() makes 32 hex digits of
    // them.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes.toHex();
}

[[noreturn]] void fail(const QString& text)
{
    throw LedgerError(QStringLiteral("TempProgramFolder: ") + text);
}

} // namespace

namespace {

// One finished program folder per login password and test program: later folders
// are copies of it, so each test pays neither the ledger's making nor its key
// derivations again. The copies share its key, which is random per run.
struct Template
{
    // Lives as long as the template, because each later folder copies its files from here; the
    // directory is removed with this object.
    QTemporaryDir dir;
    QByteArray key;
    QString recoveryCode;
};

const Template& templateFor(const QString& loginPassword, TempProgramFolder::Layout layout)
{
    static std::map<std::pair<QString, int>, std::unique_ptr<Template>> made;
    // A new pair of password and layout gets a null entry here, which is filled only after the
    // last step. If a step throws, the entry stays null and the next call builds again instead of
    // handing out a half-made template.
    std::unique_ptr<Template>& kept = made[{loginPassword, int(layout)}];
    if (kept)
        return *kept;
    auto made1 = std::make_unique<Template>();
    if (!made1->dir.isValid())
        fail(QStringLiteral("cannot make a temporary folder: ") + made1->dir.errorString());
    // Set before the ledger and the key slots are made, so that the key derivations below already
    // run at the low cost.
    PasswordForm::setStrength(PasswordForm::Strength::Minimum);
    Schema::Seed seed;
    seed.loginPassword = loginPassword;
    const QString folder = made1->dir.path();
    const QString ledgerPath = QDir(folder).filePath(QStringLiteral("kvt.dll"));
    if (layout == TempProgramFolder::Layout::KeyInSettings) {
        made1->key = randomKey();
        Schema::createLedger(ledgerPath, made1->key, seed);
        Settings::write(folder, made1->key, QString());
    } else {
        const SecretBytes key = KeySlots::newDatabaseKey();
        // Copies the key's bytes, as the SecretBytes object ends with this branch while the
        // template keeps the key for later connections.
        made1->key = QByteArray(key.constChars(), key.size());
        made1->recoveryCode = RecoveryCode::generate();
        Schema::createLedger(ledgerPath, made1->key, seed);
        const KeySlots slotFile = KeySlots::seal(key, loginPassword, made1->recoveryCode);
        slotFile.write(KeySlots::pathFor(ledgerPath));
        Settings::write(folder, QByteArray(), QString());
        // userpwd in the form the tool writes: the password slot's verifier.
        const std::unique_ptr<Ledger> ledger = Ledger::open(ledgerPath, made1->key);
        // Declared after the connection and so destroyed before it. Both end with this block, so
        // the ledger is closed before its file is copied.
        Statement set(*ledger, QStringLiteral("UPDATE userpwd SET pwd = ?"));
        set.bind(1, slotFile.openWithPassword(loginPassword)->verifier);
        set.step();
    }
    kept = std::move(made1);
    return *kept;
}

} // namespace

TempProgramFolder::TempProgramFolder(const QString& loginPassword, Layout layout)
{
    if (!m_dir.isValid())
        fail(QStringLiteral("cannot make a temporary folder: ") + m_dir.errorString());
    const Template& made = templateFor(loginPassword, layout);
    m_key = made.key;
    m_recoveryCode = made.recoveryCode;
    for (const char* name : {"kvt.dll", "zhangbu.ini", "kvt.key"}) {
        const QString from = QDir(made.dir.path()).filePath(QLatin1String(name));
        // A template in the KeyInSettings layout has no kvt.key; a file that is absent there is
        // passed over, not treated as a failure.
        if (!QFileInfo::exists(from))
            continue;
        const QString to = QDir(path()).filePath(QLatin1String(name));
        if (!QFile::copy(from, to))
            fail(QStringLiteral("cannot copy %1 into the folder").arg(QLatin1String(name)));
        // Copies are read-only when the source is; the settings file stays owner-only.
        QFile::setPermissions(to, QFile::permissions(from) | QFileDevice::WriteOwner);
    }
    // The lists are not part of the template but written anew into each folder, with CRLF line
    // ends.
    writeList(ListFiles::kExpenseItems, QStringLiteral("餐饮\r\n交通--公交\r\n交通--打车\r\n"));
    writeList(ListFiles::kIncomeItems, QStringLiteral("工资\r\n奖金\r\n"));
    writeList(ListFiles::kMembers, QStringLiteral("爸爸\r\n妈妈\r\n"));
}

TempProgramFolder::~TempProgramFolder() = default;

QString TempProgramFolder::path() const
{
    return m_dir.path();
}

QString TempProgramFolder::keySlotPath() const
{
    return KeySlots::pathFor(ledgerPath());
}

QString TempProgramFolder::ledgerPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("kvt.dll"));
}

std::unique_ptr<Ledger> TempProgramFolder::openLedger() const
{
    return Ledger::open(ledgerPath(), m_key);
}

// After closeLedger() the next call opens a new connection, so a reference taken before it must
// not be used any more.
Ledger& TempProgramFolder::ledger()
{
    if (!m_ledger)
        m_ledger = openLedger();
    return *m_ledger;
}

void TempProgramFolder::closeLedger()
{
    m_ledger.reset();
}

void TempProgramFolder::writeListBytes(const QString& relative, const QByteArray& gbkBytes)
{
    const QString file = ListFiles::listPath(path(), relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    // Comparing the count catches a partial write as well as an error, for which write() returns
    // -1.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(gbkBytes) != gbkBytes.size())
        fail(QStringLiteral("cannot write %1: %2").arg(file, out.errorString()));
}

void TempProgramFolder::writeList(const QString& relative, const QString& text)
{
    QStringEncoder gbk("GBK");
    // The type must be spelled out: encode() returns an object that converts only when it is
    // turned into a QByteArray. With auto, hasError() below would be asked before anything was
    // encoded.
    const QByteArray bytes = gbk.encode(text);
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
    insert.step();
    // The row id belongs to the connection, so it is asked of the same one that ran the insert.
    return db.lastInsertRowId();
}

void TempProgramFolder::setOpening(const QVariant& date, const QVariant& amount, const QVariant& remark)
{
    Statement update(ledger(),
                     QStringLiteral("UPDATE chushijine SET 日期 = :d, 初始金额 = :a, 备注信息 = :r"));
    update.bind(QStringLiteral("d"), date);
    // Whole numbers go in as REAL, as the column's check expects.
    const bool whole = amount.typeId() == QMetaType::Int || amount.typeId() == QMetaType::LongLong ||
                       amount.typeId() == QMetaType::UInt || amount.typeId() == QMetaType::ULongLong;
    // An int 100 is bound as 100.0. Other types, such as text or an invalid QVariant, pass
    // unchanged, so a test can also store values that are not numbers.
    update.bind(QStringLiteral("a"), whole ? QVariant(amount.toDouble()) : amount);
    update.bind(QStringLiteral("r"), remark);
    update.step();
}

// Runs on the same connection as addEntry(), so a BEGIN and COMMIT sent through here enclose the
// entries added between them.
void TempProgramFolder::exec(const QString& sql)
{
    ledger().exec(sql);
}
