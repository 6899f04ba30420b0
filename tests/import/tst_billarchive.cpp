#include "BillArchive.h"
#include "BoundedRun.h"
#include "ImportError.h"
#include "ZipFixtures.h"

#include <algorithm>
#include <functional>
#include <QStringEncoder>
#include <QTest>
#include <zip.h>

using ZipFixtures::Encryption;

// ZIP bills opened in memory: each encryption with its password, wrong passwords,
// entry names, which entries count as bills, and hostile archives (paths leading
// out, bombs, damage, cut-off files). Every archive is written here by libzip.
class BillArchiveTest final : public QObject
{
    Q_OBJECT
private slots:
    void readsEachEncryption_data();
    void readsEachEncryption();
    void refusesWrongPasswords_data();
    void refusesWrongPasswords();
    void refusesTraditionalPasswordsPastTheCheckByte_data();
    void refusesTraditionalPasswordsPastTheCheckByte();
    void decodesNames_data();
    void decodesNames();
    void listsTheBills_data();
    void listsTheBills();
    void refusesHostileArchives_data();
    void refusesHostileArchives();
    void refusesDamagedEntries_data();
    void refusesDamagedEntries();
    void refusesBombsWithoutExpanding_data();
    void refusesBombsWithoutExpanding();
    void reportsProgressAndStops_data();
    void reportsProgressAndStops();
    void outlivesItsBytesAndCopies();
};

Q_DECLARE_METATYPE(ZipFixtures::Encryption)
Q_DECLARE_METATYPE(QVector<ZipFixtures::Entry>)

namespace {

const QString kZipPath = QStringLiteral("/home/用户/下载/支付宝交易明细(20250101-20250331).zip");
const QString kZipName = QStringLiteral("支付宝交易明细(20250101-20250331).zip");
constexpr qint64 kLimit = 1024 * 1024;

// An invented bill, in GBK as Alipay writes it.
QByteArray billBytes()
{
    QStringEncoder gbk("GBK");
    return gbk.encode(QStringLiteral("交易时间,交易分类,交易对方,商品说明,收/支,金额\r\n"
                                     "2025-01-03 08:12:40,餐饮美食,楼下早点铺,豆浆油条,支出,9.50\r\n"
                                     "2025-01-05 19:30:02,日用百货,街角杂货店,洗衣液两瓶,支出,37.80\r\n"));
}

ZipFixtures::Entry entry(const QString& name, const QByteArray& bytes,
                         Encryption encryption = Encryption::None, const QByteArray& password = {},
                         bool compress = true)
{
    ZipFixtures::Entry e;
    e.name = name;
    e.bytes = bytes;
    e.encryption = encryption;
    e.password = password;
    e.compress = compress;
    return e;
}

// Bytes that do not compress, so a stored and a deflated entry are alike in size.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 20250101;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    return bytes;
}

QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ImportError& e) {
        return e.text();
    } catch (const BillArchive::WrongPassword&) {
        return QStringLiteral("(wrong password)");
    }
    return QStringLiteral("(no error)");
}

// The message with the archive's name in it.
QString expected(const QString& message)
{
    return message.contains(QLatin1String("%1")) ? message.arg(kZipName) : message;
}

QStringList namesOf(const BillArchive& archive)
{
    QStringList names;
    for (const BillArchive::Entry& bill : archive.bills())
        names << bill.name;
    return names;
}

} // namespace

void BillArchiveTest::readsEachEncryption_data()
{
    QTest::addColumn<Encryption>("encryption");
    QTest::addColumn<bool>("compress");

    QTest::newRow("stored") << Encryption::None << false;
    QTest::newRow("deflated") << Encryption::None << true;
    QTest::newRow("traditional, stored") << Encryption::Traditional << false;
    QTest::newRow("traditional, deflated") << Encryption::Traditional << true;
    QTest::newRow("AES-128") << Encryption::Aes128 << true;
    QTest::newRow("AES-192") << Encryption::Aes192 << true;
    QTest::newRow("AES-256") << Encryption::Aes256 << true;
    QTest::newRow("AES-256, stored") << Encryption::Aes256 << false;
}

void BillArchiveTest::readsEachEncryption()
{
    QFETCH(Encryption, encryption);
    QFETCH(bool, compress);
    const bool encrypted = encryption != Encryption::None;
    const QByteArray bill = billBytes();
    const QByteArray password = encrypted ? QByteArrayLiteral("204816") : QByteArray();
    const BillArchive archive =
        BillArchive::open(ZipFixtures::zip({entry(QStringLiteral("支付宝交易明细(20250101-20250331).csv"),
                                                  bill, encryption, password, compress)}),
                          kZipPath);

    QCOMPARE(archive.bills().size(), 1);
    const BillArchive::Entry& found = archive.bills().constFirst();
    QCOMPARE(found.name, QStringLiteral("支付宝交易明细(20250101-20250331).csv"));
    QCOMPARE(found.size, bill.size());
    QCOMPARE(found.encrypted, encrypted);
    QCOMPARE(archive.read(found.index, QString::fromLatin1(password), kLimit), bill);
    // An entry that is not encrypted needs no password, and ignores one given.
    if (!encrypted)
        QCOMPARE(archive.read(found.index, QStringLiteral("204816"), kLimit), bill);
}

void BillArchiveTest::refusesWrongPasswords_data()
{
    QTest::addColumn<Encryption>("encryption");
    QTest::addColumn<QString>("password");

    const QList<QPair<const char*, Encryption>> methods{{"traditional", Encryption::Traditional},
                                                        {"AES-128", Encryption::Aes128},
                                                        {"AES-192", Encryption::Aes192},
                                                        {"AES-256", Encryption::Aes256}};
    for (const auto& [name, encryption] : methods) {
        QTest::addRow("%s, another number", name) << encryption << QStringLiteral("204817");
        QTest::addRow("%s, empty", name) << encryption << QString();
        QTest::addRow("%s, the right one and more", name) << encryption << QStringLiteral("2048160");
    }
}

void BillArchiveTest::refusesWrongPasswords()
{
    QFETCH(Encryption, encryption);
    QFETCH(QString, password);
    const BillArchive archive = BillArchive::open(
        ZipFixtures::zip({entry(QStringLiteral("账单.csv"), billBytes(), encryption, "204816")}), kZipPath);
    QCOMPARE(errorOf([&] { archive.read(archive.bills().constFirst().index, password, kLimit); }),
             QStringLiteral("(wrong password)"));
}

void BillArchiveTest::refusesTraditionalPasswordsPastTheCheckByte_data()
{
    QTest::addColumn<bool>("compress");
    QTest::newRow("stored: the checksum fails") << false;
    QTest::newRow("deflated: the data does not inflate or fails the checksum") << true;
}

void BillArchiveTest::refusesTraditionalPasswordsPastTheCheckByte()
{
    QFETCH(bool, compress);
    const QByteArray bytes = ZipFixtures::zip({entry(QStringLiteral("账单.csv"), billBytes().repeated(20),
                                                     Encryption::Traditional, "204816", compress)});
    const BillArchive archive = BillArchive::open(bytes, kZipPath);

    // The traditional method checks one byte, so about one wrong password in 128
    // gets past it; find a few such passwords with libzip itself.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* raw = zip_open_from_source(source, ZIP_RDONLY, &error);
    QVERIFY(raw);
    QStringList passing;
    for (int i = 0; i < 20000 && passing.size() < 3; ++i) {
        const QByteArray candidate = QByteArray::number(100000 + i);
        if (candidate == "204816")
            continue;
        if (zip_file_t* file = zip_fopen_index_encrypted(raw, 0, 0, candidate.constData())) {
            zip_fclose(file);
            passing << QString::fromLatin1(candidate);
        }
    }
    zip_discard(raw);
    zip_error_fini(&error);
    QCOMPARE(passing.size(), 3);

    for (const QString& password : std::as_const(passing))
        QCOMPARE(errorOf([&] { archive.read(0, password, kLimit); }), QStringLiteral("(wrong password)"));
}

void BillArchiveTest::decodesNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("rawName"); // empty: the name written as UTF-8 and flagged

    QStringEncoder gbk("GBK");
    const QString alipay = QStringLiteral("支付宝交易明细(20250101-20250331).csv");
    const QString wechat = QStringLiteral("微信支付账单流水文件(20250101-20250331)_20250402101530.xlsx");
    QTest::newRow("UTF-8, flagged") << wechat << QByteArray();
    QTest::newRow("GBK, not flagged") << alipay << QByteArray(gbk.encode(alipay));
    QTest::newRow("UTF-8, not flagged") << wechat << wechat.toUtf8();
    const QString folder = QStringLiteral("籠账单/2025年一季度.csv"); // 籠 is BB 5C in GBK: no backslash
    QTest::newRow("GBK in a folder, a backslash byte inside a character")
        << folder << QByteArray(gbk.encode(folder));
}

void BillArchiveTest::decodesNames()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, rawName);
    ZipFixtures::Entry e = entry(name, billBytes());
    e.rawName = rawName;
    const BillArchive archive = BillArchive::open(ZipFixtures::zip({e}), kZipPath);
    QCOMPARE(namesOf(archive), QStringList{name});
}

void BillArchiveTest::listsTheBills_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("bills");

    QTest::newRow("several bills in archive order, any case")
        << QStringList{"三月.CSV", "一月.csv", "二月.xlsx", "二月.XLSX"}
        << QStringList{"三月.CSV", "一月.csv", "二月.xlsx", "二月.XLSX"};
    QTest::newRow("folders, other files and __MACOSX/ left out")
        << QStringList{"账单/",         "账单/说明.txt", "__MACOSX/账单/._一月.csv",
                       "账单/一月.csv", "一月.csv.pdf",  "账单/旧.xlsx/",
                       "__MACOSX/"}
        << QStringList{"账单/一月.csv"};
}

void BillArchiveTest::listsTheBills()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, bills);
    QVector<ZipFixtures::Entry> entries;
    for (const QString& name : std::as_const(names))
        entries << entry(name, name.endsWith(QLatin1Char('/')) ? QByteArray() : name.toUtf8() + "的内容");
    const BillArchive archive = BillArchive::open(ZipFixtures::zip(entries), kZipPath);
    QCOMPARE(namesOf(archive), bills);
    // Each index reads its own entry.
    for (const BillArchive::Entry& bill : archive.bills())
        QCOMPARE(archive.read(bill.index, QString(), kLimit), bill.name.toUtf8() + "的内容");
}

void BillArchiveTest::refusesHostileArchives_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // %1: the file's name

    const QString outside = QStringLiteral("文件“%1”中的“%2”指向压缩包以外的位置，无法读取");
    const QStringList unsafe{
        "../x.csv", "/etc/x.csv",       "..\\x.csv",           "C:\\x.csv",
        "c:x.csv",  "账单/../../x.csv", "账单\\..\\..\\x.csv", "\\\\server\\share\\x.csv"};
    for (const QString& name : unsafe)
        QTest::addRow("entry %s", qPrintable(name))
            << ZipFixtures::zip({entry(QStringLiteral("一月.csv"), billBytes()), entry(name, billBytes())})
            << outside.arg(QStringLiteral("%1"), name);
    QTest::newRow("an entry that is no bill leading out")
        << ZipFixtures::zip({entry(QStringLiteral("一月.csv"), billBytes()), entry("../../.bashrc", "echo")})
        << outside.arg(QStringLiteral("%1"), QStringLiteral("../../.bashrc"));
    QTest::newRow("names that only look like parents are inside")
        << ZipFixtures::zip({entry(QStringLiteral("..账单/a..b.csv"), billBytes()),
                             entry(QStringLiteral("账单/.../x"), "x"),
                             entry(QStringLiteral("说明.txt"), "x")})
        << QStringLiteral("(no error)");

    const QByteArray whole = ZipFixtures::zip({entry(QStringLiteral("一月.csv"), billBytes().repeated(30))});
    const QString damaged = QStringLiteral("文件“%1”已损坏或不完整，无法读取");
    QTest::newRow("cut in half") << whole.left(whole.size() / 2) << damaged;
    QTest::newRow("its last byte missing") << whole.chopped(1) << damaged;
    QTest::newRow("only a header's first bytes") << whole.left(10) << damaged;
    QByteArray renamed = whole;
    renamed.replace(renamed.lastIndexOf("一月.csv"), QByteArray("二月").size(), "二月");
    QTest::newRow("central directory naming another entry") << renamed << damaged;

    const QString notZip = QStringLiteral("文件“%1”不是 ZIP 压缩包，无法读取");
    QTest::newRow("a CSV") << billBytes() << notZip;
    QTest::newRow("nothing") << QByteArray() << notZip;

    const QString noBill = QStringLiteral("文件“%1”中没有 .csv 或 .xlsx 账单，无法导入");
    QTest::newRow("no bill") << ZipFixtures::zip({entry(QStringLiteral("说明.txt"), "x"),
                                                  entry(QStringLiteral("账单.pdf"), "x")})
                             << noBill;
    QTest::newRow("no entry at all") << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') << noBill;
}

void BillArchiveTest::refusesHostileArchives()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QCOMPARE(errorOf([&] { BillArchive::open(bytes, kZipPath); }), expected(message));
}

void BillArchiveTest::refusesDamagedEntries_data()
{
    QTest::addColumn<bool>("compress");
    QTest::newRow("stored: the checksum fails") << false;
    QTest::newRow("deflated: the data does not inflate") << true;
}

void BillArchiveTest::refusesDamagedEntries()
{
    QFETCH(bool, compress);
    QByteArray bytes =
        ZipFixtures::zip({entry(QStringLiteral("一月.csv"), noise(4000), Encryption::None, {}, compress)});
    // The data starts after the 30-byte local header and the name.
    const qsizetype data = 30 + QByteArray("一月.csv").size();
    for (qsizetype i = data + 100; i < data + 200; ++i)
        bytes[i] = char(bytes[i] ^ 0x5A);
    const BillArchive archive = BillArchive::open(bytes, kZipPath);
    QCOMPARE(errorOf([&] { archive.read(0, QString(), kLimit); }),
             QStringLiteral("文件“%1”中的“一月.csv”已损坏，无法读取").arg(kZipName));
}

void BillArchiveTest::refusesBombsWithoutExpanding_data()
{
    QTest::addColumn<qint64>("size");     // what the entry inflates to
    QTest::addColumn<qint64>("declared"); // what its headers say, -1: the truth
    QTest::addColumn<QString>("message"); // %1: the file's name

    const qint64 big = qint64(64) * 1024 * 1024;
    const QString tooLarge = QStringLiteral("文件“%1”中的“一月.csv”解压后超过 1 MB，无法导入");
    QTest::newRow("declared larger than the limit") << big << qint64(-1) << tooLarge;
    QTest::newRow("claims 100 bytes, inflates far past the limit") << big << qint64(100) << tooLarge;
    QTest::newRow("claims nothing, inflates far past the limit") << big << qint64(0) << tooLarge;
    QTest::newRow("claims less, within the limit")
        << qint64(500000) << qint64(1000) << QStringLiteral("文件“%1”中的“一月.csv”已损坏，无法读取");
    QTest::newRow("claims more than it holds")
        << qint64(1000) << qint64(500000) << QStringLiteral("文件“%1”中的“一月.csv”已损坏，无法读取");
    QTest::newRow("declares 3 GB, holds little")
        << qint64(1000) << qint64(3) * 1024 * 1024 * 1024 << tooLarge;
    QTest::newRow("exactly the limit") << kLimit << qint64(-1) << QStringLiteral("(no error)");
    QTest::newRow("one byte over the limit") << kLimit + 1 << qint64(-1) << tooLarge;
}

void BillArchiveTest::refusesBombsWithoutExpanding()
{
    QFETCH(qint64, size);
    QFETCH(qint64, declared);
    QFETCH(QString, message);
    ZipFixtures::Entry bomb = entry(QStringLiteral("一月.csv"), QByteArray(qsizetype(size), '0'));
    bomb.declaredSize = declared;
    const QByteArray bytes = ZipFixtures::zip({bomb});
    QVERIFY(bytes.size() < 200 * 1024);

    // In a child bounded in memory: a reader that expands the bomb dies there.
    const BoundedRun::Outcome outcome = BoundedRun::run(
        [&bytes] {
            if (!BoundedRun::resetPeak())
                return QStringLiteral("no peak");
            const qint64 before = BoundedRun::residentBytes();
            const BillArchive archive = BillArchive::open(bytes, kZipPath);
            const QString error = errorOf([&] { archive.read(0, QString(), kLimit); });
            return error + QLatin1Char('\n') + QString::number(BoundedRun::peakBytes() - before);
        },
        20, qint64(256) * 1024 * 1024);
    QVERIFY2(outcome.finished, qPrintable(outcome.why));
    const QStringList lines = outcome.text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), expected(message));
#if !defined(__SANITIZE_ADDRESS__)
    // The result's room and a little: never what the bomb inflates to.
    QVERIFY2(lines.at(1).toLongLong() < 3 * kLimit, qPrintable(lines.at(1)));
#endif
}

void BillArchiveTest::reportsProgressAndStops_data()
{
    QTest::addColumn<bool>("stop");
    QTest::addColumn<Encryption>("encryption");
    QTest::newRow("to the end") << false << Encryption::None;
    QTest::newRow("to the end, AES-256") << false << Encryption::Aes256;
    QTest::newRow("stopped at the first report") << true << Encryption::None;
}

void BillArchiveTest::reportsProgressAndStops()
{
    QFETCH(bool, stop);
    QFETCH(Encryption, encryption);
    const QByteArray bill = noise(2 * 1024 * 1024 + 7);
    const BillArchive archive = BillArchive::open(
        ZipFixtures::zip({entry(QStringLiteral("一月.csv"), bill, encryption, "204816")}), kZipPath);
    QVector<int> told;
    const auto progress = [&](int permille) {
        told << permille;
        return !stop;
    };
    if (stop) {
        QVERIFY_THROWS_EXCEPTION(CsvTable::Stopped,
                                 archive.read(0, QStringLiteral("204816"), 4 * kLimit, progress));
        QCOMPARE(told.size(), 1);
        return;
    }
    QCOMPARE(archive.read(0, QStringLiteral("204816"), 4 * kLimit, progress), bill);
    QVERIFY(told.size() > 2);
    QVERIFY(std::is_sorted(told.cbegin(), told.cend()));
    QVERIFY(told.constFirst() > 0 && told.constFirst() < 1000);
    QCOMPARE(told.constLast(), 1000);
}

void BillArchiveTest::outlivesItsBytesAndCopies()
{
    const QByteArray bill = billBytes();
    QByteArray bytes =
        ZipFixtures::zip({entry(QStringLiteral("一月.csv"), bill, Encryption::Aes256, "204816")});
    BillArchive copy = [&] {
        const BillArchive original = BillArchive::open(bytes, kZipPath);
        return BillArchive(original);
    }();
    // The caller's bytes change and go; the archive keeps its own.
    bytes.fill('\0');
    bytes.clear();
    QCOMPARE(copy.read(copy.bills().constFirst().index, QStringLiteral("204816"), kLimit), bill);
}

QTEST_GUILESS_MAIN(BillArchiveTest)
#include "tst_billarchive.moc"
