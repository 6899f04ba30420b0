#include "BillReader.h"
#include "BoundedRun.h"
#include "ImportError.h"

#include <functional>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// Reading bills: splitting and line numbers, recognising the Alipay and WeChat
// Pay layouts, each row's values and verdicts, whole-file errors, and the
// generic CSV under a column mapping. The sample bills in bills/ are invented.
class BillReaderTest final : public QObject
{
    Q_OBJECT
private slots:
    void splitsRecordsWithTheirLines_data();
    void splitsRecordsWithTheirLines();
    void recognisesBills_data();
    void recognisesBills();
    void readsRows_data();
    void readsRows();
    void refusesUnreadableFiles_data();
    void refusesUnreadableFiles();
    void parsesDates_data();
    void parsesDates();
    void parsesAmounts_data();
    void parsesAmounts();
    void mapsGenericColumns_data();
    void mapsGenericColumns();
    void genericKeysAreStable();
    void refusesIncompleteMappings_data();
    void refusesIncompleteMappings();
    void netsPartialRefunds_data();
    void netsPartialRefunds();
    void tellsRepeatedNumbersApart_data();
    void tellsRepeatedNumbersApart();
    void refusesSpecialAndHugeFiles_data();
    void refusesSpecialAndHugeFiles();
    void holdsABillInLittleMoreThanItsSize_data();
    void holdsABillInLittleMoreThanItsSize();
};

// Lets QVariant carry these types, which addColumn and QFETCH rely on. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Bill::Source)
Q_DECLARE_METATYPE(CsvTable::Encoding)
Q_DECLARE_METATYPE(ColumnMapping)

namespace {

// ZB_BILLS_DIR must be a string literal set by the build, since it is joined with "/" at compile
// time.
QString billPath(const QString& name)
{
    return QStringLiteral(ZB_BILLS_DIR "/") + name;
}

// A missing sample ends the program at once, because an empty array would look like a fault in the
// reader.
QByteArray billBytes(const QString& name)
{
    QFile file(billPath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing sample bill %s", qPrintable(name));
    return file.readAll();
}

// Returns the message of the ImportError the action throws. The marker returned when nothing is
// thrown matches no expected message, so a missing error fails the comparison. Exceptions of other
// types pass through to the caller.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ImportError& e) {
        return e.text();
    }
    return QStringLiteral("(no error)");
}

// Arguments are zero-based column numbers, with -1 for a column the file does not have. Their
// order is fixed and differs from the order in a file: mapping(0, 2, 3, 1, 4, 5, false) describes
// one laid out as date, item, direction, amount, member, remark.
ColumnMapping mapping(int date, int direction, int amount, int item, int member, int remark,
                      bool signedAmount)
{
    ColumnMapping m;
    m.date = date;
    m.direction = direction;
    m.amount = amount;
    m.item = item;
    m.member = member;
    m.remark = remark;
    m.signedAmount = signedAmount;
    return m;
}

// A bank statement's mapping: income and expense in columns of their own.
ColumnMapping twoAmounts(int date, int income, int expense, int remark)
{
    ColumnMapping m = mapping(date, -1, -1, -1, -1, remark, false);
    m.twoAmounts = true;
    m.income = income;
    m.expense = expense;
    return m;
}

const QByteArray kAlipayHeader =
    QByteArrayLiteral("交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/"
                      "付款方式,交易状态,交易订单号,商家订单号,备注,\n");

// An Alipay bill of these rows, each "date|amount|status|number".
QByteArray alipayRows(const QStringList& rows)
{
    QByteArray bytes = "导出信息：\n" + kAlipayHeader;
    for (const QString& row : rows) {
        const QStringList f = row.split(QLatin1Char('|'));
        bytes += QStringLiteral("%1 12:00:00,餐饮美食,楼下小店,,午饭,支出,%2,余额,%3,%4,,,\n")
                     .arg(f.at(0), f.at(1), f.at(2), f.at(3))
                     .toUtf8();
    }
    return bytes;
}

// "line|date|direction|amount|item|member|remark", or "line refusal".
QString describe(const BillRow& row)
{
    // A refused row shows its refusal alone, so the expected text need not say what became of its
    // other fields.
    if (!row.refusal.isEmpty())
        return QString::number(row.line) + QLatin1Char(' ') + row.refusal;
    // Empty fields keep their place: a row without item and member reads
    // "3|2024-03-02|收|100|||退款".
    return QStringList{QString::number(row.line),
                       row.date.toString(Qt::ISODate),
                       row.direction,
                       row.amount,
                       row.item,
                       row.member,
                       row.remark}
        .join(QLatin1Char('|'));
}

} // namespace

void BillReaderTest::splitsRecordsWithTheirLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("records"); // fields joined by "|"
    // The line on which each record starts, counted from 1 over all physical lines, including
    // skipped ones.
    QTest::addColumn<QList<int>>("lines");

    QTest::newRow("LF, last line ended")
        << QByteArray("a,b\nc,d\n") << QStringList{"a|b", "c|d"} << QList<int>{1, 2};
    QTest::newRow("CR LF, last line open")
        << QByteArray("a,b\r\nc,d") << QStringList{"a|b", "c|d"} << QList<int>{1, 2};
    QTest::newRow("lone CR") << QByteArray("a,b\rc,d\r\re,f") << QStringList{"a|b", "c|d", "e|f"}
                             << QList<int>{1, 2, 4};
    QTest::newRow("blank lines skipped, empty fields kept")
        << QByteArray("\n \t\na\n\n,\n") << QStringList{"a", "|"} << QList<int>{3, 5};
    QTest::newRow("quoted line breaks move the next record's line")
        << QByteArray("\"x\ny\",1\n\"p\r\n\r\nq\",2\nz,3") << QStringList{"x\ny|1", "p\r\n\r\nq|2", "z|3"}
        << QList<int>{1, 3, 6};
    // Padding outside the quotes is dropped, but the blank before the closing quote belongs to the
    // field and stays. A doubled quote stands for one.
    QTest::newRow("quoted comma and quote, padding around fields")
        << QByteArray(" a ,\t\"b, \"\"c\"\" \" ,d\n") << QStringList{"a|b, \"c\" |d"} << QList<int>{1};
    // If the mark stayed, it would stick to 日期 and the header name would no longer match.
    QTest::newRow("byte-order mark dropped")
        << QByteArray("\xEF\xBB\xBF日期,金额\n") << QStringList{"日期|金额"} << QList<int>{1};
}

void BillReaderTest::splitsRecordsWithTheirLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, records);
    QFETCH(QList<int>, lines);
    const CsvTable table = CsvTable::fromBytes(bytes, QStringLiteral("t.csv"));
    QStringList joined;
    for (int i = 0; i < table.size(); ++i)
        joined.append(table.record(i).join(QLatin1Char('|')));
    QCOMPARE(joined, records);
    QCOMPARE(table.lines(), lines);
}

void BillReaderTest::recognisesBills_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Bill::Source>("source");
    QTest::addColumn<CsvTable::Encoding>("encoding");
    QTest::addColumn<int>("headerLine");
    // Counts all rows read, so refused and excluded ones are included.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("excluded");

    using S = Bill::Source;
    using E = CsvTable::Encoding;
    QTest::newRow("Alipay, GB18030, CR LF")
        << "alipay.csv" << billBytes("alipay.csv") << S::Alipay << E::Gb18030 << 20 << 8 << 1 << 3;
    QTest::newRow("Alipay older layout with closing block")
        << "alipay-old.csv" << billBytes("alipay-old.csv") << S::AlipayOld << E::Gb18030 << 5 << 8 << 1 << 4;
    QTest::newRow("WeChat Pay with byte-order mark")
        << "wechat.csv" << billBytes("wechat.csv") << S::WeChat << E::Utf8Bom << 17 << 8 << 1 << 3;
    // mid(3) cuts off the three bytes of the mark. Apart from the encoding, the expected values
    // equal those of the row above.
    QTest::newRow("WeChat Pay without byte-order mark")
        << "wechat.csv" << billBytes("wechat.csv").mid(3) << S::WeChat << E::Utf8 << 17 << 8 << 1 << 3;
    // The cut row still counts: three rows, one of them refused.
    QTest::newRow("WeChat Pay cut inside its last row")
        << "truncated.csv" << billBytes("truncated.csv") << S::WeChat << E::Utf8 << 17 << 3 << 1 << 0;
    const QByteArray wechatHeader(
        "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n");
    const QByteArray wechatRow(
        "2024-03-05 08:15:00,商户消费,早餐铺,豆浆,支出,¥2.00,零钱,支付成功,42000001,/,/\n");
    // What follows an empty record decides its meaning. Here a proper row follows, so reading goes
    // on and finds two rows.
    QTest::newRow("an empty record between rows is skipped")
        << "gap.csv" << wechatHeader + wechatRow + ",,,,,,,,,,\n" + wechatRow << S::WeChat << E::Utf8 << 1
        << 2 << 0 << 0;
    // Here the text after the empty record is no row, so reading stops after one. The footer lines
    // are not reported as refused rows either.
    QTest::newRow("an empty record before a footer ends the rows")
        << "footer.csv" << wechatHeader + wechatRow + ",,,,,,,,,,\n合计,1笔\n导出时间：[2024-04-01]\n"
        << S::WeChat << E::Utf8 << 1 << 1 << 0 << 0;
    // The header is found, but there are no rows until mapColumns is told which column is which.
    QTest::newRow("generic CSV waits for a mapping")
        << "generic.csv" << billBytes("generic.csv") << S::Csv << E::Utf8 << 1 << 0 << 0 << 0;
}

void BillReaderTest::recognisesBills()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(Bill::Source, source);
    QFETCH(CsvTable::Encoding, encoding);
    QFETCH(int, headerLine);
    QFETCH(int, rows);
    QFETCH(int, refused);
    QFETCH(int, excluded);

    const CsvTable table = CsvTable::fromBytes(bytes, name);
    QCOMPARE(table.encoding(), encoding);
    const Bill bill = BillReader::recognise(table);
    QCOMPARE(bill.source, source);
    QCOMPARE(bill.headerLine, headerLine);
    QCOMPARE(bill.rows.size(), rows);
    int refusedCount = 0;
    int excludedCount = 0;
    for (const BillRow& row : bill.rows) {
        refusedCount += row.refusal.isEmpty() ? 0 : 1;
        excludedCount += row.excluded ? 1 : 0;
        QCOMPARE(row.excluded, !row.excludedReason.isEmpty());
    }
    QCOMPARE(refusedCount, refused);
    QCOMPARE(excludedCount, excluded);
}

void BillReaderTest::readsRows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("line");
    // date, direction, amount, id, category, counterparty, goods, status, remark, excluded reason, refusal,
    // partial refund
    QTest::addColumn<QStringList>("expected");

    const auto row = [](const char* tag, const char* name, int line, const QStringList& expected) {
        QTest::newRow(tag) << QString::fromUtf8(name) << line << expected;
    };
    row("Alipay expense", "alipay.csv", 21,
        {"2024-03-05", "支", "25.50", "2024030522001400001234", "餐饮美食", "张三的面馆", "牛肉面",
         "交易成功", "", "", "", ""});
    row("Alipay income, remark with a quoted line break", "alipay.csv", 22,
        {"2024-03-06", "收", "5000.00", "2024030622001400001235", "转账红包", "李四", "转账收款", "交易成功",
         "房租\r\n三月", "", "", ""});
    row("Alipay 不计收支", "alipay.csv", 24,
        {"2024-03-07", "", "1200.00", "2024030722001400001236", "投资理财", "余额宝", "余额宝-自动转入",
         "交易成功", "", "不计收支", "", ""});
    row("Alipay closed keeps its direction", "alipay.csv", 25,
        {"2024-03-08", "支", "12.80", "2024030822001400001237", "日用百货", "王五便利店", "纸巾", "交易关闭",
         "", "交易关闭", "", ""});
    row("Alipay refunded", "alipay.csv", 26,
        {"2024-03-09", "", "30.00", "2024030922001400001238", "服饰装扮", "赵六服装店", "退款-衬衫",
         "退款成功", "", "退款成功", "", ""});
    row("Alipay quoted amount with thousands separator", "alipay.csv", 27,
        {"2024-03-10", "支", "1288.00", "2024031022001400001239", "数码电器", "孙七数码", "耳机", "交易成功",
         "", "", "", ""});
    row("Alipay negative amount, time without seconds", "alipay.csv", 28,
        {"2024-03-11", "支", "8.00", "2024031122001400001240", "交通出行", "某某地铁", "地铁票", "交易成功",
         "", "", "", ""});
    row("Alipay day the calendar lacks", "alipay.csv", 29,
        {"", "支", "18.00", "2024022922001400001241", "餐饮美食", "周八咖啡", "拿铁", "交易成功", "", "",
         "文件“alipay.csv”第 29 行：日期“2024-02-30 10:00:00”无法读取", ""});

    row("old Alipay expense, padded", "alipay-old.csv", 6,
        {"2015-03-05", "支", "45.00", "2015030521001004001234", "即时到账交易", "张三的书店", "《示例图书》",
         "交易成功", "", "", "", ""});
    row("old Alipay income", "alipay-old.csv", 7,
        {"2015-03-06", "收", "200.00", "2015030621001004001235", "即时到账交易", "李四", "转账", "交易成功",
         "还款", "", "", ""});
    row("old Alipay empty direction", "alipay-old.csv", 8,
        {"2015-03-07", "", "100.00", "2015030721001004001236", "充值", "张三", "充值-普通充值", "交易成功",
         "", "不计收支", "", ""});
    row("old Alipay 资金转移", "alipay-old.csv", 9,
        {"2015-03-08", "支", "300.00", "2015030821001004001237", "即时到账交易", "余额宝", "转入余额宝",
         "交易成功", "", "资金转移", "", ""});
    row("old Alipay refund 25.50 of 25.5 is full", "alipay-old.csv", 10,
        {"2015-03-09", "支", "25.5", "2015030921001004001238", "担保交易", "王五的杂货铺", "保温杯",
         "交易成功", "", "已全额退款", "", ""});
    row("old Alipay partial refund: the net amount", "alipay-old.csv", 11,
        {"2015-03-10", "支", "70.00", "2015031021001004001239", "担保交易", "赵六的衣橱", "外套两件",
         "交易成功", "退了一件的差价", "", "", "30.00"});
    row("old Alipay closed, no payment time", "alipay-old.csv", 12,
        {"2015-03-11", "支", "59.00", "2015031121001004001240", "担保交易", "孙七数码", "充电器", "交易关闭",
         "", "交易关闭", "", ""});

    row("old Alipay row without 交易号", "alipay-old.csv", 13,
        {"2015-03-12", "支", "3.00", "", "即时到账交易", "周八早点", "豆浆", "交易成功", "", "",
         "文件“alipay-old.csv”第 13 行：交易号为空，无法读取", ""});

    row("WeChat expense, padded id, remark /", "wechat.csv", 18,
        {"2024-03-05", "支", "12.00", "4200001234202403050000000001", "商户消费", "早餐铺", "豆浆油条",
         "支付成功", "", "", "", ""});
    row("WeChat income, goods /", "wechat.csv", 19,
        {"2024-03-06", "收", "88.00", "1000039901202403060000000002", "微信红包", "王五", "", "已存入零钱",
         "", "", "", ""});
    row("WeChat direction /", "wechat.csv", 20,
        {"2024-03-07", "", "50.00", "1000050001202403070000000003", "零钱提现", "招商银行(1234)", "",
         "提现已到账", "", "不计收支", "", ""});
    row("WeChat fully refunded", "wechat.csv", 21,
        {"2024-03-08", "支", "30.00", "4200001234202403080000000004", "商户消费", "赵六小吃", "炒饭",
         "已全额退款", "", "已全额退款", "", ""});
    row("WeChat returned transfer", "wechat.csv", 22,
        {"2024-03-09", "支", "20.00", "1000050001202403090000000005", "转账", "李四", "", "对方已退还", "",
         "对方已退还", "", ""});
    row("WeChat partial refund: the net amount, full-width yen", "wechat.csv", 23,
        {"2024-03-10", "支", "12.45", "4200001234202403100000000006", "商户消费", "孙七水果店", "苹果, 香蕉",
         "已退款(￥3.00)", "午饭\nAA", "", "", "3.00"});
    row("WeChat unreadable amount after a quoted line break", "wechat.csv", 25,
        {"2024-03-11", "支", "", "4200001234202403110000000007", "商户消费", "周八超市", "牛奶", "支付成功",
         "", "", "文件“wechat.csv”第 25 行：金额“¥abc”无法读取", ""});
    row("WeChat last line without line end", "wechat.csv", 26,
        {"2024-03-12", "支", "2.00", "4200001234202403120000000008", "商户消费", "早餐铺", "包子", "支付成功",
         "记得开票", "", "", ""});
    row("row cut short", "truncated.csv", 20,
        {"2024-03-10", "", "", "", "商户消费", "张三的", "", "", "", "",
         "文件“truncated.csv”第 20 行：列数不足，无法读取", ""});
}

void BillReaderTest::readsRows()
{
    QFETCH(QString, name);
    QFETCH(int, line);
    QFETCH(QStringList, expected);

    const Bill bill = BillReader::readFile(billPath(name));
    const auto found = std::find_if(bill.rows.cbegin(), bill.rows.cend(),
                                    [line](const BillRow& r) { return r.line == line; });
    QVERIFY2(found != bill.rows.cend(), "no row starts on that line");
    const BillRow& r = *found;
    const QStringList actual{r.date.toString(Qt::ISODate),
                             r.direction,
                             r.amount,
                             r.transactionId,
                             r.category,
                             r.counterparty,
                             r.goods,
                             r.status,
                             r.remark,
                             r.excludedReason,
                             r.refusal,
                             r.refunded};
    QCOMPARE(actual, expected);
}

void BillReaderTest::refusesUnreadableFiles_data()
{
    QTest::addColumn<QString>("path"); // read from the file when bytes is null
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const QString neither = QStringLiteral("的编码既不是 UTF-8 也不是 GB18030，无法读取");
    QTest::newRow("empty file") << "empty.csv" << QByteArray("") << "文件“empty.csv”是空的";
    QTest::newRow("blank lines only") << "blank.csv" << QByteArray("\r\n \t\r\n") << "文件“blank.csv”是空的";
    QTest::newRow("byte-order mark only") << "bom.csv" << QByteArray("\xEF\xBB\xBF") << "文件“bom.csv”是空的";
    QTest::newRow("UTF-16 LE with byte-order mark")
        << billPath("utf16.csv") << QByteArray() << "文件“utf16.csv”" + neither;
    QTest::newRow("UTF-16 BE with byte-order mark")
        << "be.csv" << QByteArray("\xFE\xFF\0a\0,\0b", 8) << "文件“be.csv”" + neither;
    QTest::newRow("bytes invalid in both")
        << "bad.csv" << QByteArray("日期,金额\n\x80\xFF,1\n") << "文件“bad.csv”" + neither;
    QTest::newRow("quotes never close")
        << "open.csv" << QByteArray("日期,金额\n2024-03-01,1\n\n2024-03-02,\"2\n2024-03-03,3\n")
        << "文件“open.csv”第 4 行：引号没有闭合，无法读取";
    QFile missing(billPath("none.csv"));
    missing.open(QIODevice::ReadOnly);
    QTest::newRow("missing file") << billPath("none.csv") << QByteArray()
                                  << "无法读取文件“none.csv”：" + missing.errorString();
    QTest::newRow("a folder") << QStringLiteral(ZB_BILLS_DIR) << QByteArray()
                              << "无法读取文件“bills”：这是一个文件夹";
    const QString notABill = QStringLiteral("不是账单：其中没有哪一列是日期，也没有哪一列是金额");
    QTest::newRow("two lines of text saved as .csv")
        << "notes.csv" << QByteArray("买菜要记得带袋子\n明天去超市\n") << "文件“notes.csv”" + notABill;
    QTest::newRow("a header and nothing else")
        << "header.csv" << QByteArray("日期,金额,备注\n") << "文件“header.csv”" + notABill;
    QTest::newRow("Alipay header without 金额")
        << "a.csv"
        << QByteArray(
               "导出信息：\n交易时间,交易分类,交易对方,对方账号,商品说明,收/支,收/付款方式,交易状态,"
               "交易订单号,商家订单号,备注,\n2024-03-05 12:00:00,餐饮美食,某店,,面,支出,余额,交易成功,1,,,\n")
        << "文件“a.csv”第 2 行的表头缺少“金额”列";
    QTest::newRow("WeChat header without 交易单号")
        << "w.csv"
        << QByteArray("交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,商户单号,备注\n")
        << "文件“w.csv”第 1 行的表头缺少“交易单号”列";
    QTest::newRow("old Alipay header without 收/支")
        << "o.csv"
        << QByteArray(
               "支付宝交易记录明细查询\n\n交易号 ,商家订单号 ,交易创建时间 ,付款时间 ,最近修改时间 ,"
               "交易来源地 ,类型 ,交易对方 ,商品名称 ,金额（元） ,交易状态 ,服务费（元） ,成功退款（元） ,"
               "备注 ,资金状态 ,\n")
        << "文件“o.csv”第 3 行的表头缺少“收/支”列";
}

void BillReaderTest::refusesUnreadableFiles()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // Splitting runs inside the action as well, because a bad encoding or an open quote is already
    // an error at that stage, before recognise is reached.
    QCOMPARE(errorOf([&] {
                 if (bytes.isNull())
                     BillReader::readFile(path);
                 else
                     BillReader::recognise(CsvTable::fromBytes(bytes, path));
             }),
             message);
}

void BillReaderTest::parsesDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");

    const QDate march5(2024, 3, 5);
    QTest::newRow("dashes, seconds") << "2024-03-05 12:34:56" << march5;
    QTest::newRow("dashes, minutes") << "2024-03-05 12:34" << march5;
    QTest::newRow("slashes, short numbers") << "2024/3/5 12:34" << march5;
    QTest::newRow("slashes, date only") << "2024/03/05" << march5;
    QTest::newRow("dashes, date only, padded") << " 2024-03-05\t" << march5;
    QTest::newRow("Chinese") << "2024年3月5日" << march5;
    QTest::newRow("Chinese with time") << "2024年3月5日 12:34" << march5;
    QTest::newRow("leap day") << "2024-02-29" << QDate(2024, 2, 29);
    // From here on the expected value is the invalid QDate(): a date that does not exist is
    // refused and not moved to 1 March.
    QTest::newRow("no leap day") << "2023-02-29" << QDate();
    QTest::newRow("day 31 of April") << "2024/4/31" << QDate();
    QTest::newRow("month 13") << "2024-13-01" << QDate();
    // Both separators have to be the same character.
    QTest::newRow("mixed separators") << "2024-03/05" << QDate();
    QTest::newRow("two-digit year") << "24-03-05" << QDate();
    QTest::newRow("day first") << "05/03/2024" << QDate();
    QTest::newRow("ISO T") << "2024-03-05T12:34:56" << QDate();
    // The time is thrown away but still checked, so an impossible hour or minute makes the whole
    // text unreadable, as does an hour without minutes.
    QTest::newRow("hour 24") << "2024-03-05 24:00" << QDate();
    QTest::newRow("minute 60") << "2024-03-05 12:60" << QDate();
    QTest::newRow("hour alone") << "2024-03-05 12" << QDate();
    // Only the ASCII digits count, although Unicode classes these as digits too.
    QTest::newRow("full-width digits") << "２０２４-03-05" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void BillReaderTest::parsesDates()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(BillReader::parseDate(text), date);
}

void BillReaderTest::parsesAmounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowSigned");
    QTest::addColumn<QString>("amount");
    // 1 or -1 for an amount that could be read, 0 for one that could not.
    QTest::addColumn<int>("sign");

    QTest::newRow("yen") << "¥12.00" << false << "12.00" << 1;
    QTest::newRow("full-width yen") << "￥12.00" << false << "12.00" << 1;
    QTest::newRow("plain") << "12.00" << false << "12.00" << 1;
    QTest::newRow("thousands") << "1,234.50" << false << "1234.50" << 1;
    QTest::newRow("millions") << "1,234,567" << false << "1234567" << 1;
    // Blanks are removed even between digits.
    QTest::newRow("blanks") << " ¥ 1 234.5\t" << false << "1234.5" << 1;
    // The text is kept as written, with no zero put in front.
    QTest::newRow("point first") << ".5" << false << ".5" << 1;
    // The limit is on digits, not on size: twelve before the point and three after make 15, which
    // is accepted, while one more in front makes 16 and is refused.
    QTest::newRow("15 digits") << "999999999999.999" << false << "999999999999.999" << 1;
    QTest::newRow("16 digits") << "9999999999999.999" << false << "" << 0;
    QTest::newRow("1E15") << "1000000000000000" << false << "" << 0;
    QTest::newRow("exponent") << "1E5" << false << "" << 0;
    // After a comma there must be groups of three digits, so 12,34 is not read as 1234.
    QTest::newRow("misplaced separator") << "12,34" << false << "" << 0;
    QTest::newRow("two points") << "1.2.3" << false << "" << 0;
    QTest::newRow("point alone") << "." << false << "" << 0;
    QTest::newRow("letters") << "abc" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
    // The same text is refused here and accepted in the next row; allowSigned alone makes the
    // difference.
    QTest::newRow("minus not allowed") << "-12.00" << false << "" << 0;
    QTest::newRow("minus") << "-12.00" << true << "12.00" << -1;
    QTest::newRow("plus") << "+100" << true << "100" << 1;
    // A sign may stand on either side of the yen mark, but only once. It is reported apart from
    // the amount.
    QTest::newRow("minus before yen") << "-¥8.00" << true << "8.00" << -1;
    QTest::newRow("minus after yen") << "¥-8.00" << true << "8.00" << -1;
    QTest::newRow("two signs") << "--8" << true << "" << 0;
}

void BillReaderTest::parsesAmounts()
{
    QFETCH(QString, text);
    QFETCH(bool, allowSigned);
    QFETCH(QString, amount);
    QFETCH(int, sign);
    // Filled in by parseAmount through the pointer. It starts at 0, the value the refused rows
    // expect.
    int signFound = 0;
    QCOMPARE(BillReader::parseAmount(text, allowSigned, &signFound), amount);
    QCOMPARE(signFound, sign);
}

void BillReaderTest::mapsGenericColumns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ColumnMapping>("columns");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("direction column, quoted comma and line break")
        << "generic.csv" << billBytes("generic.csv") << mapping(0, 2, 3, 1, 4, 5, false)
        << QStringList{"2|2024-03-01|收|12000.00|工资|张三|三月工资",
                       "3|2024-03-02|支|88.50|超市, 日用品|李四|周末采购\n家庭装",
                       "6|2024-03-03|支|12|早餐|张三|",
                       "7|2024-03-04|支|12|早餐|张三|",
                       "9|2024-03-04|支|12|早餐|张三|",
                       "10 文件“generic.csv”第 10 行：方向“往来”无法识别",
                       "11 文件“generic.csv”第 11 行：日期“2024-13-01”无法读取",
                       "12 文件“generic.csv”第 12 行：列数不足，无法读取"};
    QTest::newRow("signed amounts") << "signed.csv"
                                    << QByteArray(
                                           "时间,金额,说明\n2024-03-01,-12.50,午饭\n2024-03-02,+100,退款\n"
                                           "2024-03-03,¥8,咖啡\n2024-03-04,abc,坏\n")
                                    << mapping(0, -1, 1, -1, -1, 2, true)
                                    << QStringList{"2|2024-03-01|支|12.50|||午饭",
                                                   "3|2024-03-02|收|100|||退款", "4|2024-03-03|收|8|||咖啡",
                                                   "5 文件“signed.csv”第 5 行：金额“abc”无法读取"};
    QTest::newRow("bank statement: income and expense columns")
        << "bank.csv"
        << QByteArray("交易日期,摘要,收入金额,支出金额,余额\n"
                      "2024-03-01,工资,\"8,000.00\",,8000.00\n"
                      "2024-03-02,超市,0.00,126.40,7873.60\n"
                      "2024-03-03,转账,,,7873.60\n"
                      "2024-03-04,冲正,5.00,5.00,7873.60\n"
                      "2024-03-05,手续费,,abc,7873.60\n"
                      "2024-13-06,利息,1.20,,7874.80\n")
        << twoAmounts(0, 2, 3, 1)
        << QStringList{"2|2024-03-01|收|8000.00|||工资",
                       "3|2024-03-02|支|126.40|||超市",
                       "4 文件“bank.csv”第 4 行：收入和支出都是空的",
                       "5 文件“bank.csv”第 5 行：收入“5.00”和支出“5.00”都有金额，无法确定方向",
                       "6 文件“bank.csv”第 6 行：支出“abc”无法读取",
                       "7 文件“bank.csv”第 7 行：日期“2024-13-06”无法读取"};
    QTest::newRow("a negative amount beside a direction column")
        << "neg.csv" << QByteArray("日期,方向,金额\n2024-03-01,支出,-5\n2024-03-02,收,5\n")
        << mapping(0, 1, 2, -1, -1, -1, false)
        << QStringList{"2 文件“neg.csv”第 2 行：金额“-5”无法读取", "3|2024-03-02|收|5|||"};
}

void BillReaderTest::mapsGenericColumns()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(ColumnMapping, columns);
    QFETCH(QStringList, rows);

    const CsvTable table = CsvTable::fromBytes(bytes, name);
    // mapColumns takes its header from this result, so recognition has to come first.
    const Bill recognised = BillReader::recognise(table);
    QCOMPARE(recognised.source, Bill::Source::Csv);
    const Bill bill = BillReader::mapColumns(table, recognised, columns);
    QCOMPARE(bill.source, Bill::Source::Csv);
    QCOMPARE(bill.header, recognised.header);
    QStringList described;
    for (const BillRow& row : bill.rows) {
        described.append(describe(row));
        // The mapping has no columns for these three fields, so they must stay empty.
        QVERIFY(row.counterparty.isEmpty() && row.goods.isEmpty() && row.category.isEmpty());
        // Exclusion depends on the status and direction columns of the known bill layouts; rows of
        // a generic CSV are left in.
        QVERIFY(!row.excluded);
    }
    QCOMPARE(described, rows);
}

void BillReaderTest::genericKeysAreStable()
{
    const QString path = billPath("generic.csv");
    const auto keysOf = [&path](const ColumnMapping& m) {
        const CsvTable table = CsvTable::readFile(path);
        const Bill bill = BillReader::mapColumns(table, BillReader::recognise(table), m);
        QStringList keys;
        for (const BillRow& row : bill.rows)
            keys.append(row.transactionId);
        return keys;
    };
    const QStringList first = keysOf(mapping(0, 2, 3, 1, 4, 5, false));
    QCOMPARE(first.size(), 8);
    QCOMPARE(keysOf(mapping(0, 2, 3, 1, 4, 5, false)), first);
    // The key comes from the row, not from how its columns are mapped.
    QCOMPARE(keysOf(mapping(0, -1, 3, -1, -1, -1, true)), first);
    // Lines 7 and 9 hold the same fields: one key with two occurrences.
    QVERIFY(first[3].endsWith(QLatin1String("#1")));
    QVERIFY(first[4].endsWith(QLatin1String("#2")));
    QCOMPARE(first[3].chopped(2), first[4].chopped(2));
    QCOMPARE(QSet<QString>(first.cbegin(), first.cend()).size(), first.size());
    // Keys worked out when the file is recognised are the keys of the rows themselves.
    const CsvTable table = CsvTable::readFile(path);
    Bill bare = BillReader::recognise(table);
    QCOMPARE(bare.rowKeys.size(), table.size() - 1);
    bare.rowKeys.clear();
    QStringList keys;
    for (const BillRow& row : BillReader::mapColumns(table, bare, mapping(0, 2, 3, 1, 4, 5, false)).rows)
        keys.append(row.transactionId);
    QCOMPARE(keys, first);
}

void BillReaderTest::refusesIncompleteMappings_data()
{
    QTest::addColumn<ColumnMapping>("columns");
    QTest::addColumn<QString>("message");
    const QString incomplete =
        QStringLiteral("文件“generic.csv”的列对应不完整：日期、金额和收支方向（或带符号的金额）各要一列");
    QTest::newRow("no date") << mapping(-1, 2, 3, -1, -1, -1, false) << incomplete;
    QTest::newRow("no direction, unsigned") << mapping(0, -1, 3, -1, -1, -1, false) << incomplete;
    QTest::newRow("no amount") << mapping(0, 2, -1, -1, -1, -1, true) << incomplete;
    QTest::newRow("column past the header")
        << mapping(0, 2, 3, -1, -1, 6, false) << "文件“generic.csv”的表头没有第 7 列";
    QTest::newRow("income column without an expense column") << twoAmounts(0, 3, -1, -1) << incomplete;
    QTest::newRow("expense column past the header")
        << twoAmounts(0, 3, 9, -1) << "文件“generic.csv”的表头没有第 10 列";
}

void BillReaderTest::refusesIncompleteMappings()
{
    QFETCH(ColumnMapping, columns);
    QFETCH(QString, message);
    // Read and recognised outside the action, so that an error at this stage is not taken for the
    // mapping error under test.
    const CsvTable table = CsvTable::readFile(billPath("generic.csv"));
    const Bill recognised = BillReader::recognise(table);
    QCOMPARE(errorOf([&] { BillReader::mapColumns(table, recognised, columns); }), message);
}

void BillReaderTest::netsPartialRefunds_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("status");
    // amount, excluded reason, refunded
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("part refunded") << "¥15.45"
                                   << "已退款(￥3.00)" << QStringList{"12.45", "", "3.00"};
    QTest::newRow("part refunded, full-width brackets, thousands")
        << "¥2,000.00"
        << "已退款（¥1,200.50）" << QStringList{"799.50", "", "1200.50"};
    QTest::newRow("the whole amount refunded") << "¥15.45"
                                               << "已退款(￥15.45)" << QStringList{"15.45", "已全额退款", ""};
    QTest::newRow("more than the amount refunded")
        << "¥15.45"
        << "已退款(￥20.00)" << QStringList{"15.45", "已全额退款", ""};
    QTest::newRow("a zero refund is none") << "¥15.45"
                                           << "已退款(￥0.00)" << QStringList{"15.45", "", ""};
    QTest::newRow("an unreadable refund is none") << "¥15.45"
                                                  << "已退款(￥abc)" << QStringList{"15.45", "", ""};
}

void BillReaderTest::netsPartialRefunds()
{
    QFETCH(QString, amount);
    QFETCH(QString, status);
    QFETCH(QStringList, expected);
    const QByteArray bytes =
        "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n" +
        QStringLiteral("2024-03-10 18:30:00,商户消费,某水果店,苹果,支出,\"%1\",零钱,\"%2\",4200000001,,/\n")
            .arg(amount, status)
            .toUtf8();
    const Bill bill = BillReader::recognise(CsvTable::fromBytes(bytes, QStringLiteral("w.csv")));
    QCOMPARE(bill.rows.size(), 1);
    const BillRow& row = bill.rows.first();
    QCOMPARE((QStringList{row.amount, row.excludedReason, row.refunded}), expected);
}

void BillReaderTest::tellsRepeatedNumbersApart_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("ids"); // of the rows that can be imported, in order

    QTest::newRow("three rows of one number")
        << alipayRows({"2024-03-05|12.00|交易成功|R0001", "2024-03-06|30.50|交易成功|R0001",
                       "2024-03-07|8.00|交易成功|R0001"})
        << QStringList{"R0001", "R0001#2", "R0001#3"};
    QTest::newRow("other numbers keep theirs")
        << alipayRows({"2024-03-05|12.00|交易成功|R0001", "2024-03-05|5.00|交易成功|R0002",
                       "2024-03-06|12.00|交易成功|R0001"})
        << QStringList{"R0001", "R0002", "R0001#2"};
    QTest::newRow("a row that cannot be read takes no place")
        << alipayRows({"2024-02-30|12.00|交易成功|R0001", "2024-03-06|30.50|交易成功|R0001",
                       "2024-03-07|8.00|交易成功|R0001"})
        << QStringList{"R0001", "R0001#2"};
    QTest::newRow("a row the bill does not count takes one")
        << alipayRows({"2024-03-05|12.00|交易关闭|R0001", "2024-03-06|30.50|交易成功|R0001"})
        << QStringList{"R0001", "R0001#2"};
    QTest::newRow("a number written like a made one stays apart")
        << alipayRows({"2024-03-05|12.00|交易成功|R0001", "2024-03-06|30.50|交易成功|R0001",
                       "2024-03-07|8.00|交易成功|R0001#2"})
        << QStringList{"R0001", "R0001#2", "R0001#2#2"};
    QTest::newRow("WeChat Pay")
        << QByteArray(
               "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n"
               "2024-03-05 08:15:00,商户消费,早餐铺,豆浆,支出,¥2.00,零钱,支付成功,42000001\t,/,/\n"
               "2024-03-05 08:16:00,商户消费,早餐铺,油条,支出,¥1.50,零钱,支付成功,42000001\t,/,/\n")
        << QStringList{"42000001", "42000001#2"};
}

void BillReaderTest::tellsRepeatedNumbersApart()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, ids);
    const Bill bill = BillReader::recognise(CsvTable::fromBytes(bytes, QStringLiteral("r.csv")));
    QStringList read;
    for (const BillRow& row : bill.rows)
        if (row.refusal.isEmpty())
            read.append(row.transactionId);
    QCOMPARE(read, ids);
}

void BillReaderTest::refusesSpecialAndHugeFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // %1: the file's name

    const QString notRegular = QStringLiteral("无法读取文件“%1”：不是普通文件");
    QTest::newRow("a FIFO") << "fifo" << notRegular;
    QTest::newRow("a link to a FIFO") << "fifo link" << notRegular;
    QTest::newRow("a link to /dev/zero") << "zero link" << notRegular;
    QTest::newRow("a link to a folder") << "folder link"
                                        << "无法读取文件“%1”：这是一个文件夹";
    QTest::newRow("a file over 256 MB") << "huge"
                                        << "文件“%1”超过 256 MB，无法导入";
    QTest::newRow("more than 2 000 000 records") << "records"
                                                 << "文件“%1”超过 2000000 行，无法导入";
}

void BillReaderTest::refusesSpecialAndHugeFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = QStringLiteral("账单.csv");
    const QString path = dir.filePath(name);
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    if (kind.startsWith(QLatin1String("fifo")))
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    if (kind == QLatin1String("fifo")) {
        QVERIFY(QFile::rename(fifo, path));
    } else if (kind == QLatin1String("fifo link")) {
        QVERIFY(QFile::link(fifo, path));
    } else if (kind == QLatin1String("zero link")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("folder link")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("folder")), path));
    } else if (kind == QLatin1String("huge")) {
        // Sparse: it takes no room, and it must not be read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(CsvTable::kMaxBytes + 1));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray lines = QByteArray("1,2\n").repeated(CsvTable::kMaxRecords / 4 + 1);
        for (int i = 0; i < 4; ++i)
            QVERIFY(file.write(lines) == lines.size());
    }
    // Read in a child bounded in time and memory: a reader that waits for the
    // FIFO's writer or reads the device without end fails here.
    const BoundedRun::Outcome outcome = BoundedRun::run([&path] {
        try {
            BillReader::readFile(path);
        } catch (const ImportError& e) {
            return e.text();
        }
        return QStringLiteral("(no error)");
    });
    QVERIFY2(outcome.finished, qPrintable(outcome.why));
    QCOMPARE(outcome.text, message.arg(name));
}

void BillReaderTest::holdsABillInLittleMoreThanItsSize_data()
{
    QTest::addColumn<bool>("gb18030");
    QTest::addColumn<int>("bound"); // times the file's size
    // A row costs the same either way; GB18030 writes it in fewer bytes.
    QTest::newRow("UTF-8") << false << 6;
    QTest::newRow("GB18030, as Alipay writes it") << true << 7;
}

void BillReaderTest::holdsABillInLittleMoreThanItsSize()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer's allocator keeps freed memory back");
#endif
    QFETCH(bool, gb18030);
    QFETCH(int, bound);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big.csv"));
    QString text = QString::fromUtf8("导出信息：\n" + kAlipayHeader);
    for (int i = 0; i < 120000; ++i)
        text +=
            QStringLiteral("2024-%1-%2 12:%3:00,餐饮美食,楼下小店%4,,牛肉面一碗,支出,%5.%6,余额宝,交易成功,"
                           "2024030522001400%7,T200P%7,,\n")
                .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                .arg(i % 60, 2, 10, QLatin1Char('0'))
                .arg(i % 100)
                .arg(i % 500)
                .arg(i % 100, 2, 10, QLatin1Char('0'))
                .arg(i, 8, 10, QLatin1Char('0'));
    QStringEncoder encoder(gb18030 ? "GB18030" : "UTF-8");
    const QByteArray bytes = encoder.encode(text);
    text.clear();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    const BoundedRun::Outcome outcome = BoundedRun::run([&path] {
        if (!BoundedRun::resetPeak())
            return QStringLiteral("no peak");
        const qint64 before = BoundedRun::residentBytes();
        const Bill bill = BillReader::readFile(path);
        if (bill.rows.size() != 120000)
            return QStringLiteral("rows: %1").arg(bill.rows.size());
        return QString::number(BoundedRun::peakBytes() - before);
    });
    QVERIFY2(outcome.finished, qPrintable(outcome.why));
    bool ok = false;
    const qint64 peak = outcome.text.toLongLong(&ok);
    QVERIFY2(ok, qPrintable(outcome.text));
    // The file's bytes, its records and its rows: no copy of the whole text as
    // strings, nor a string object for every field.
    qInfo("a bill of %lld bytes peaked at %lld bytes (%.1f times)", qint64(bytes.size()), peak,
          double(peak) / double(bytes.size()));
    QVERIFY2(peak < bound * qint64(bytes.size()),
             qPrintable(QString::number(double(peak) / double(bytes.size()))));
}

// Supplies main with a QCoreApplication, so the tests run without a display. The .moc file is
// included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(BillReaderTest)
#include "tst_billreader.moc"
