/*
 * Checks how import rules are read from an ini-like text file, written back and applied to bank
 * rows. Rules and column mappings are flattened into strings and integer lists, so that expected
 * and actual values compare as plain lists. The tests of the first class share one temporary
 * directory and mostly one file path in it, so a test puts its own content there before reading.
 * Data functions supply rows, and the test of the same name without the suffix runs once per row.
 * The last tests turn to the rules file in the distribution directory, and main runs this class
 * followed by the form's tests.
 */
#include "BoundedRun.h"
#include "ImportRules.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "TestClassRunner.h"
#include "TestEnvironment.h"

#include "FormImportRulesTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Renders each rule as text such as 美团 → 餐饮, in list order, so one comparison covers keyword,
// item, order and duplicates.
QStringList shown(const QVector<ItemRule>& rules)
{
    QStringList out;
    for (const ItemRule& r : rules)
        out << r.keyword + QStringLiteral(" → ") + r.item;
    return out;
}

// date, direction, amount, item, member, remark, signed (0 or 1), and for a
// mapping of income and expense columns those two after them
QList<int> fields(const ColumnMapping& m)
{
    // The list has seven entries, or nine when income and expense have their own columns. A column
    // that is not mapped shows as -1, as in 0, 1, 2, -1, -1, 3, 0.
    QList<int> f{m.date, m.direction, m.amount, m.item, m.member, m.remark, m.signedAmount ? 1 : 0};
    if (m.twoAmounts)
        f << m.income << m.expense;
    return f;
}

// Inverse of fields(): takes a list of seven or nine numbers in the same order, so a test row can
// state a whole mapping in one line.
ColumnMapping mappingOf(const QList<int>& f)
{
    ColumnMapping m;
    m.date = f.at(0);
    m.direction = f.at(1);
    m.amount = f.at(2);
    m.item = f.at(3);
    m.member = f.at(4);
    m.remark = f.at(5);
    m.signedAmount = f.at(6) != 0;
    // More than seven entries means the two amount columns follow. Both at(7) and at(8) are read,
    // so a list of eight would be out of range.
    if (f.size() > 7) {
        m.twoAmounts = true;
        m.income = f.at(7);
        m.expense = f.at(8);
    }
    return m;
}

// A file that cannot be opened yields a marker text instead of empty bytes, so a comparison does
// not mistake a missing file for an empty one.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the whole content and reports success only if the file opened and the full byte count
// was accepted. The file is closed when the local object goes, before the caller reads the path
// again.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Turns a LedgerError into its message so tests can compare it as text. An action that finishes
// normally gives a marker that matches no expected message, and exceptions of other types pass
// through.
QString throwsText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const LedgerError& e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

// Column names of the sample table. Mappings in the tests refer to them by position: 0 is the
// date, 1 the direction, 2 the amount and 3 the remark.
const QStringList kHeader = {QStringLiteral("交易日期"), QStringLiteral("类型"), QStringLiteral("金额"),
                             QStringLiteral("说明")};

} // namespace

class ImportRulesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The same file for the tests that use it. It stays in place between tests and data rows, so
    // whatever one leaves there, including its permissions, meets the next one.
    QString path() const { return m_dir.filePath(QStringLiteral("import-rules.ini")); }

private slots:
    void loadReadsTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expense");
        QTest::addColumn<QStringList>("income");
        QTest::addColumn<QString>("defaultExpense");
        QTest::addColumn<QString>("defaultIncome");

        // 滴滴 appears twice with different items, and both entries must survive in file order,
        // because the first usable match decides later.
        QTest::newRow("order and duplicates kept")
            << QStringLiteral("[支出]\n滴滴 = 交通\n美团 = 餐饮\n滴滴 = 日用\n[收入]\n工资 = 工资\n"
                              "[默认项目]\n支出 = 其他支出\n收入 = 其他收入\n")
                   .toUtf8()
            << QStringList{"滴滴 → 交通", "美团 → 餐饮", "滴滴 → 日用"} << QStringList{"工资 → 工资"}
            << "其他支出"
            << "其他收入";
        // The mark is joined on as raw bytes. If it were not removed, the first line would not
        // read as [支出] and its rule would be lost; a leftover CR would likewise end up in the
        // item.
        QTest::newRow("CR LF and a byte-order mark")
            << QByteArray("\xEF\xBB\xBF") +
                   QStringLiteral("[支出]\r\n美团 = 餐饮\r\n[默认项目]\r\n支出 = 杂项\r\n").toUtf8()
            << QStringList{"美团 → 餐饮"} << QStringList{} << "杂项"
            << "";
        // Splitting at the last = lets a keyword contain that sign: 1+1=2=水果 gives the keyword
        // 1+1=2 and the item 水果, and "= = 日用" gives the keyword = alone.
        QTest::newRow("the item follows the last =")
            << QStringLiteral("[支出]\na=b = 餐饮\nx = y = 交通\n= = 日用\n1+1=2=水果\n").toUtf8()
            << QStringList{"a=b → 餐饮", "x = y → 交通", "= → 日用", "1+1=2 → 水果"} << QStringList{} << ""
            << "";
        // Only the outer blanks go. The one inside 美团 外卖 belongs to the keyword and must stay.
        QTest::newRow("blanks around keyword and item trimmed")
            << QStringLiteral("  [ 支出 ]  \n \t美团 外卖 \t=   餐饮  \n").toUtf8()
            << QStringList{"美团 外卖 → 餐饮"} << QStringList{} << ""
            << "";
        // Of the lines under [支出] only 滴滴 = 交通 has both a keyword and an item. The 美团 rules stand
        // before any section or in the unknown [其他], and 其他 = x is no known default. The final
        // 工资=工资 counts although no newline ends the file.
        QTest::newRow("comments, stray lines and unknown sections skipped")
            << QStringLiteral(
                   "美团 = 不在节里\n; 注释 = 不算\n[支出]\n;美团 = 注释\n没有等号\n = 无关键词\n美团 =\n"
                   "滴滴 = 交通\n[其他]\n美团 = 餐饮\n[默认项目]\n其他 = x\n[收入]\n工资=工资")
                   .toUtf8()
            << QStringList{"滴滴 → 交通"} << QStringList{"工资 → 工资"} << ""
            << "";
        // The line is split like any other rule, into the keyword "[x" and the item "y]", which
        // shown() prints as [x → y]. The section stays [支出] until [收入] begins.
        QTest::newRow("a section head holding = is a line, not a section")
            << QStringLiteral("[支出]\n[x = y]\n[收入]\n").toUtf8() << QStringList{"[x → y]"} << QStringList{}
            << ""
            << "";
        // These bytes carry no mark naming their encoding, so load has to notice by itself that
        // they are not UTF-8 and decode them as GBK.
        QStringEncoder gbk("GBK");
        QTest::newRow("a file saved as GBK by hand")
            << QByteArray(gbk.encode(QStringLiteral("[支出]\r\n美团 = 餐饮\r\n")))
            << QStringList{"美团 → 餐饮"} << QStringList{} << ""
            << "";
    }

    // Writes the row's bytes unchanged, loads them, then compares rules and default of both
    // directions. A section absent from the file must give an empty list or an empty default.
    void loadReadsTheFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expense);
        QFETCH(QStringList, income);
        QFETCH(QString, defaultExpense);
        QFETCH(QString, defaultIncome);

        QVERIFY(writeBytes(path(), bytes));
        const ImportRules rules = ImportRules::load(path());
        QCOMPARE(shown(rules.rules(QStringLiteral("支"))), expense);
        QCOMPARE(shown(rules.rules(QStringLiteral("收"))), income);
        QCOMPARE(rules.defaultItem(QStringLiteral("支")), defaultExpense);
        QCOMPARE(rules.defaultItem(QStringLiteral("收")), defaultIncome);
    }

    // Follows one set of rules through setting, saving, loading and saving again. The text checks
    // fix the layout of the file, and the later comparisons show that nothing is lost in it.
    void saveWritesAReadableFileThatLoadsTheSame()
    {
        const QVector<ItemRule> expense = {
            {"美团", "餐饮"}, {"a=b", "交通"}, {"KFC", "餐饮"}, {"美团", "日用品"}};
        const QVector<ItemRule> income = {{"工资", "工资"}};
        ImportRules rules;
        // Blanks around a rule go and a blank row is dropped, so what is set reads back.
        rules.setRules(QStringLiteral("支"),
                       QVector<ItemRule>{{" 美团\t", "餐饮 "}, {" ", ""}} + expense.mid(1));
        // Checked before saving: the trimming and the dropping of the blank row already happen in
        // setRules, not on the way through the file.
        QCOMPARE(shown(rules.rules(QStringLiteral("支"))), shown(expense));
        rules.setRules(QStringLiteral("收"), income);
        rules.setDefaultItem(QStringLiteral("支"), QStringLiteral("其他支出"));
        ColumnMapping mapping;
        mapping.date = 0;
        mapping.direction = 1;
        mapping.amount = 2;
        mapping.remark = 3;
        rules.rememberMapping(kHeader, mapping);
        rules.save(path());

        const QByteArray bytes = readBytes(path());
        // The output is UTF-8 without a mark, with bare LF line ends and a closing newline,
        // although load accepts other forms as well.
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!bytes.contains('\r'));
        QVERIFY(bytes.endsWith('\n'));
        const QString text = QString::fromUtf8(bytes);
        // The leading newline in the expected text requires something before the first section. An
        // income default that was never set is still written, as a key with nothing after the =.
        QVERIFY2(text.contains(
                     QStringLiteral("\n[支出]\n美团 = 餐饮\na=b = 交通\nKFC = 餐饮\n美团 = 日用品\n[收入]\n"
                                    "工资 = 工资\n[默认项目]\n支出 = 其他支出\n收入 =\n[列对应]\n")),
                 qPrintable(text));
        // Columns are stored by name, not by number: date 0 becomes 日期=交易日期. Unmapped ones such as
        // 项目 stay empty. What stands to the left of the first = is left out of the comparison.
        QVERIFY2(text.contains(QStringLiteral(
                     " = 日期=交易日期;方向=类型;金额=金额;项目=;成员=;备注=说明;带符号=否\n")),
                 qPrintable(text));

        const ImportRules loaded = ImportRules::load(path());
        QCOMPARE(shown(loaded.rules(QStringLiteral("支"))), shown(expense));
        QCOMPARE(shown(loaded.rules(QStringLiteral("收"))), shown(income));
        QCOMPARE(loaded.defaultItem(QStringLiteral("支")), QStringLiteral("其他支出"));
        QCOMPARE(loaded.defaultItem(QStringLiteral("收")), QString());
        QCOMPARE(fields(loaded.mappingFor(kHeader)), fields(mapping));
        // Saved again unchanged, the file is the same byte for byte.
        loaded.save(path());
        QCOMPARE(readBytes(path()), bytes);
    }

    // A missing file is an ordinary start without rules, not an error. Even with 餐饮 allowed,
    // itemFor returns an empty text, since there is neither a rule nor a default to offer.
    void missingFileGivesNoRules()
    {
        const ImportRules rules = ImportRules::load(m_dir.filePath(QStringLiteral("none.ini")));
        QVERIFY(rules.rules(QStringLiteral("支")).isEmpty());
        QCOMPARE(rules.defaultItem(QStringLiteral("支")), QString());
        QVERIFY(!rules.mappingFor(kHeader).isComplete());
        QCOMPARE(rules.itemFor(QStringLiteral("支"), {QStringLiteral("美团")}, {QStringLiteral("餐饮")}),
                 QString());
    }

    // Something that exists but cannot be read must raise an error, unlike a missing file, and the
    // message must name the path in native form.
    void unreadableFileFailsNamingIt()
    {
        const QString folder = m_dir.filePath(QStringLiteral("folder.ini"));
        QVERIFY(QDir().mkpath(folder));
        const QString message = throwsText([&] { ImportRules::load(folder); });
        QVERIFY2(message.startsWith(QStringLiteral("无法读取文件“%1”").arg(QDir::toNativeSeparators(folder))),
                 qPrintable(message));
    }

    // Each row names the kind of object to put at the rules path and the reason expected at the
    // end of the message. Links are judged by what they lead to.
    void refusesSpecialFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("a FIFO") << "fifo"
                                << "不是普通文件";
        QTest::newRow("a link to a FIFO") << "fifo link"
                                          << "不是普通文件";
        QTest::newRow("a link to /dev/zero") << "zero link"
                                             << "不是普通文件";
        QTest::newRow("a folder") << "folder"
                                  << "这是一个文件夹";
    }

    void refusesSpecialFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        // Spaces in the row's kind become hyphens, as in pipe-fifo-link, which gives each row its
        // own names in the shared directory. The replacement works on a copy because kind is
        // compared again below.
        const QString fifo = m_dir.filePath(QStringLiteral("pipe-") + QString(kind).replace(u' ', u'-'));
        const QString file =
            m_dir.filePath(QStringLiteral("rules-") + QString(kind).replace(u' ', u'-') + ".ini");
        // Both FIFO rows need a real pipe first. The plain row then moves it to the rules path,
        // while the link row leaves it and puts a link to it there.
        if (kind.startsWith(QLatin1String("fifo")))
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (kind == QLatin1String("fifo"))
            QVERIFY(QFile::rename(fifo, file));
        else if (kind == QLatin1String("fifo link"))
            QVERIFY(QFile::link(fifo, file));
        else if (kind == QLatin1String("zero link"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
        else
            QVERIFY(QDir().mkpath(file));
        // In a child bounded in time and memory: waiting for the FIFO's writer,
        // or reading the device without end, fails here instead of hanging.
        const BoundedRun::Outcome outcome =
            BoundedRun::run([&file] { return throwsText([&file] { ImportRules::load(file); }); });
        // Checked before the text, which means nothing if the child was stopped at a limit; why
        // then explains the failure.
        QVERIFY2(outcome.finished, qPrintable(outcome.why));
        // The child hands back text, not an exception, which is why throwsText runs inside it. The
        // whole message is compared, path and reason included.
        QCOMPARE(outcome.text,
                 QStringLiteral("无法读取文件“%1”：%2").arg(QDir::toNativeSeparators(file), why));
    }

    // Each row spoils one value of an otherwise valid set and names a word the error must contain.
    // Saved as they are, these values would read back differently or not at all.
    void saveRefusesWhatTheFileCannotHold_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("defaultItem");
        QTest::addColumn<QString>("reason");

        QTest::newRow("LF in a keyword") << "美\n团"
                                         << "餐饮"
                                         << ""
                                         << "换行";
        QTest::newRow("CR in an item") << "美团"
                                       << "餐\r饮"
                                       << ""
                                       << "换行";
        // U+2028 is neither LF nor CR but still counts as a line break, so a check for those two
        // characters alone would let this row through.
        QTest::newRow("line separator in a keyword") << QStringLiteral("美\u2028团") << "餐饮"
                                                     << ""
                                                     << "换行";
        QTest::newRow("line break in a default item") << "美团"
                                                      << "餐饮"
                                                      << "其他\n支出"
                                                      << "换行";
        // Half-filled rows are refused, while a row with both sides blank is dropped without
        // error. Load would skip a line such as "美团 =", so saving it would lose the rule silently.
        QTest::newRow("keyword without item") << "美团"
                                              << ""
                                              << ""
                                              << "没有项目";
        QTest::newRow("item without keyword") << ""
                                              << "餐饮"
                                              << ""
                                              << "没有关键词";
        // Written out, this rule would start its line with a semicolon, and load would skip it as
        // a comment.
        QTest::newRow("keyword read as a comment") << ";美团"
                                                   << "餐饮"
                                                   << ""
                                                   << "注释";
        // The line would be 美团 = 餐=饮. Split at the last =, it would come back as the keyword "美团 =
        // 餐" with the item 饮.
        QTest::newRow("= in an item") << "美团"
                                      << "餐=饮"
                                      << ""
                                      << "=";
    }

    // Puts a valid file in place, then saves rules of which one value is bad. The save must throw
    // with path and reason, and the old file must remain byte for byte, so a partly written file
    // fails the test.
    void saveRefusesWhatTheFileCannotHold()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, item);
        QFETCH(QString, defaultItem);
        QFETCH(QString, reason);

        const QByteArray before = "[支出]\n滴滴 = 交通\n";
        QVERIFY(writeBytes(path(), before));
        ImportRules rules;
        // The good first rule makes sure that the whole list is examined before anything is
        // written, not just its beginning.
        rules.setRules(QStringLiteral("支"),
                       {{QStringLiteral("滴滴"), QStringLiteral("交通")}, {keyword, item}});
        rules.setDefaultItem(QStringLiteral("支"), defaultItem);
        const QString message = throwsText([&] { rules.save(path()); });
        QVERIFY2(message.contains(QDir::toNativeSeparators(path())), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        QCOMPARE(readBytes(path()), before);
    }

    void saveFailsOnAReadOnlyFile()
    {
        const QByteArray before = "[支出]\n滴滴 = 交通\n";
        QVERIFY(writeBytes(path(), before));
        QVERIFY(QFile::setPermissions(path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        ImportRules rules;
        rules.setRules(QStringLiteral("支"), {{QStringLiteral("美团"), QStringLiteral("餐饮")}});
        const QString message = throwsText([&] { rules.save(path()); });
        // Write permission returns before the comparisons, because a failing QCOMPARE leaves the
        // function at once and later tests write to this same path.
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(message, QStringLiteral("文件“%1”是只读的").arg(QDir::toNativeSeparators(path())));
        QCOMPARE(readBytes(path()), before);
    }

    // The rows are read against the rules set in the test below, where 超市 leads to 日用品, an item
    // missing from the allowed list.
    void itemForTakesTheFirstAllowedRule_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("expected");

        QTest::newRow("rule order decides, not the order of the texts")
            << "支" << QStringList{"滴滴出行", "美团"} << "餐饮";
        // 美团打车 contains both 美团 and 美团打车. The shorter keyword stands earlier in the list, so its
        // item 餐饮 wins; the longer match gets no preference.
        QTest::newRow("first of two matching rules") << "支" << QStringList{"美团打车"} << "餐饮";
        QTest::newRow("Latin letters in any case") << "支" << QStringList{"", "Kfc(中关村店)"} << "餐饮";
        // 永辉超市 matches the first rule, but 日用品 is not allowed, so the search goes on to 滴滴 and
        // finds 交通--打车.
        QTest::newRow("rule whose item is not listed is passed over")
            << "支" << QStringList{"永辉超市", "滴滴"} << "交通--打车";
        QTest::newRow("only an unlisted rule matches: the default")
            << "支" << QStringList{"永辉超市"} << "其他支出";
        QTest::newRow("nothing matches: the default")
            << "支" << QStringList{"某某公司", "商品"} << "其他支出";
        QTest::newRow("no texts: the default") << "支" << QStringList{} << "其他支出";
        QTest::newRow("income rule") << "收" << QStringList{"三月工资"} << "工资";
        // No income rule matches 余额宝, and the default 理财收益 is not among the allowed 工资 and 奖金, so
        // the result is empty.
        QTest::newRow("unlisted default gives nothing") << "收" << QStringList{"余额宝"} << "";
        QTest::newRow("the other direction's rules are not used") << "收" << QStringList{"美团"} << "";
        // The test allows the expense items for this empty direction, 餐饮 among them, so the empty
        // result comes from the missing rules and not from the list.
        QTest::newRow("no rules for another direction") << "" << QStringList{"美团"} << "";
    }

    void itemForTakesTheFirstAllowedRule()
    {
        QFETCH(QString, direction);
        QFETCH(QStringList, texts);
        QFETCH(QString, expected);

        ImportRules rules;
        rules.setRules(QStringLiteral("支"), {{"超市", "日用品"},
                                              {"美团", "餐饮"},
                                              {"滴滴", "交通--打车"},
                                              {"美团打车", "交通--打车"},
                                              {"KFC", "餐饮"}});
        rules.setRules(QStringLiteral("收"), {{"工资", "工资"}});
        rules.setDefaultItem(QStringLiteral("支"), QStringLiteral("其他支出"));
        rules.setDefaultItem(QStringLiteral("收"), QStringLiteral("理财收益"));
        // Stands for the user's item list. It leaves out one rule's item and the income default on
        // purpose, which the rows about unlisted items depend on.
        const QStringList allowed = direction == QStringLiteral("收")
                                        ? QStringList{"工资", "奖金"}
                                        : QStringList{"餐饮", "交通--打车", "其他支出"};
        QCOMPARE(rules.itemFor(direction, texts, allowed), expected);
    }

    void mappingRoundTripsThroughTheFile_data()
    {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QList<int>>("mapping");

        QTest::newRow("named columns") << kHeader << QList<int>{0, 1, 2, -1, -1, 3, 0};
        // The amount's sign gives the direction here, so the direction column is -1 and the
        // seventh number is 1.
        QTest::newRow("signed amount, every column")
            << QStringList{"日期", "金额", "项目", "成员", "备注"} << QList<int>{0, -1, 1, 2, 3, 4, 1};
        // Names alone are ambiguous: amount is the second 金额 at 2, direction the second empty name
        // at 4 and remark the first at 1. The file must still lead back to these exact positions.
        QTest::newRow("repeated and empty names")
            << QStringList{"金额", "", "金额", "日期", ""} << QList<int>{3, 4, 2, -1, -1, 1, 0};
        // Nine numbers: the single amount stays -1, income is column 2 and expense column 3.
        QTest::newRow("income and expense columns")
            << QStringList{"交易日期", "摘要", "收入金额", "支出金额", "余额"}
            << QList<int>{0, -1, -1, -1, -1, 1, 0, 2, 3};
        // A mapping line itself uses ; and = as separators, so names holding them must be stored
        // in a way that does not split the line in the wrong place.
        QTest::newRow("names holding ; % # and =")
            << QStringList{"a;b", "50%", "#1", "x=y", "c#2"} << QList<int>{0, 1, 2, 3, -1, 4, 0};
    }

    void mappingRoundTripsThroughTheFile()
    {
        QFETCH(QStringList, header);
        QFETCH(QList<int>, mapping);

        ImportRules rules;
        // A second table's mapping goes into the same file, to show that replacing and reading one
        // header leaves the other alone.
        rules.rememberMapping(QStringList{"别的", "表头"}, mappingOf({1, 0, 1, -1, -1, -1, 0}));
        rules.rememberMapping(header, mappingOf({0, 0, 0, 0, 0, 0, 0}));
        rules.rememberMapping(header, mappingOf(mapping)); // replaces the one before
        rules.save(path());
        const ImportRules loaded = ImportRules::load(path());
        QCOMPARE(fields(loaded.mappingFor(header)), mapping);
        QCOMPARE(fields(loaded.mappingFor(QStringList{"别的", "表头"})),
                 QList<int>({1, 0, 1, -1, -1, -1, 0}));
    }

    // A mapping is found only for the same names in the same order. Positions from a different
    // layout could point at the wrong column, so any difference gives an empty mapping.
    void mappingBelongsToItsHeader_data()
    {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QList<int>>("expected");

        const QList<int> none{-1, -1, -1, -1, -1, -1, 0};
        QTest::newRow("same header") << kHeader << QList<int>{0, 1, 2, -1, -1, 3, 0};
        QTest::newRow("columns in another order") << QStringList{"类型", "交易日期", "金额", "说明"} << none;
        QTest::newRow("a column renamed") << QStringList{"交易日期", "类型", "金额", "备注"} << none;
        QTest::newRow("a column more") << kHeader + QStringList{"备注"} << none;
    }

    void mappingBelongsToItsHeader()
    {
        QFETCH(QStringList, header);
        QFETCH(QList<int>, expected);

        ImportRules rules;
        rules.rememberMapping(kHeader, mappingOf({0, 1, 2, -1, -1, 3, 0}));
        QCOMPARE(fields(rules.mappingFor(header)), expected);
    }

    // Depends on names being looked up again in the header when the mapping is requested: an
    // unknown one becomes -1 while date, direction and amount keep their columns.
    void mappingNamingAMissingColumnLeavesThatOneOut()
    {
        // The stored names are edited by hand: 说明 no longer names a column.
        ImportRules rules;
        rules.rememberMapping(kHeader, mappingOf({0, 1, 2, -1, -1, 3, 0}));
        rules.save(path());
        QString text = QString::fromUtf8(readBytes(path()));
        text.replace(QStringLiteral("备注=说明"), QStringLiteral("备注=附言"));
        // Blanks around the name and the = are what a hand edit may add, and direction must still
        // come out as column 1.
        text.replace(QStringLiteral("方向=类型"), QStringLiteral(" 方向 = 类型 "));
        QVERIFY(writeBytes(path(), text.toUtf8()));
        QCOMPARE(fields(ImportRules::load(path()).mappingFor(kHeader)), QList<int>({0, 1, 2, -1, -1, -1, 0}));
    }

    // Ties the shipped rules to the shipped item lists: itemFor passes over an unlisted item, so a
    // misspelt one would make its rule useless without any error.
    void distRulesUseOnlyListedItems()
    {
        const QString dist = QStringLiteral(ZB_DIST_DIR);
        const ImportRules rules = ImportRules::load(ListFiles::listPath(dist, ImportRules::kFile));
        for (const QString& direction : {QStringLiteral("支"), QStringLiteral("收")}) {
            const QStringList items =
                ListFiles::readEntries(ListFiles::listPath(dist, ListFiles::itemFileFor(direction)));
            // Without a minimum, an empty or missing rules file would let the loop below pass with
            // nothing checked.
            QVERIFY(rules.rules(direction).size() >= 5);
            for (const ItemRule& rule : rules.rules(direction))
                QVERIFY2(items.contains(rule.item),
                         qPrintable(rule.keyword + QStringLiteral(" → ") + rule.item));
            QVERIFY2(items.contains(rules.defaultItem(direction)), qPrintable(rules.defaultItem(direction)));
        }
        // The window saving them unchanged leaves the file as it was shipped.
        rules.save(path());
        // The copy was saved to the temporary path, so the distribution file is not touched.
        // Editing that file by hand must keep to the layout save produces, or this comparison
        // fails.
        QCOMPARE(QString::fromUtf8(readBytes(path())),
                 QString::fromUtf8(readBytes(ListFiles::listPath(dist, ImportRules::kFile))));
    }

    // Typical payment texts with the item the shipped rules should choose. Changing the order of
    // those rules can break a row even when no keyword changes.
    void distRulesPickSensibleItems_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("expected");

        QTest::newRow("takeaway") << "支" << QStringList{"美团", "美团外卖订单"} << "餐饮--午餐";
        // Both texts contain 美团, yet the ride must win. As the first match decides, the rule
        // catching the ride has to stand before one that catches 美团 alone.
        QTest::newRow("a ride booked through a food app")
            << "支" << QStringList{"美团", "美团打车"} << "交通--打车";
        QTest::newRow("groceries through a food app") << "支" << QStringList{"美团买菜", ""} << "买菜";
        QTest::newRow("power bill") << "支" << QStringList{"国网上海市电力公司", "电费缴纳"} << "水电燃气";
        QTest::newRow("subway") << "支" << QStringList{"上海地铁", "乘车码"} << "交通--公交";
        QTest::newRow("red packet sent") << "支" << QStringList{"张三", "微信红包"} << "人情往来";
        QTest::newRow("unknown shop") << "支" << QStringList{"某某商行"} << "其他支出";
        QTest::newRow("salary") << "收" << QStringList{"某某有限公司", "代发工资"} << "工资";
        QTest::newRow("fund earnings") << "收" << QStringList{"余额宝", "收益发放"} << "理财收益";
        // The same text 微信红包 gives 人情往来 for an expense and 礼金红包 here, so each direction needs its
        // own rule.
        QTest::newRow("red packet received") << "收" << QStringList{"李四", "微信红包"} << "礼金红包";
        QTest::newRow("unknown income") << "收" << QStringList{"某某"} << "其他收入";
    }

    void distRulesPickSensibleItems()
    {
        QFETCH(QString, direction);
        QFETCH(QStringList, texts);
        QFETCH(QString, expected);

        const QString dist = QStringLiteral(ZB_DIST_DIR);
        const ImportRules rules = ImportRules::load(ListFiles::listPath(dist, ImportRules::kFile));
        // The allowed items come from the shipped list for the row's direction, so a row also
        // fails if its expected item is taken off that list.
        const QStringList items =
            ListFiles::readEntries(ListFiles::listPath(dist, ListFiles::itemFileFor(direction)));
        QCOMPARE(rules.itemFor(direction, texts, items), expected);
    }
};

// The environment is prepared before the application object exists, because Qt reads its settings
// while constructing it. The test objects are declared after app and therefore destroyed before
// it, as widgets require. The runner's result becomes the exit code.
int main(int argc, char** argv)
{
    prepareTestEnvironment();
    QApplication app(argc, argv);
    // Fixes the logical resolution at 96 DPI, so font and widget sizes in the form tests do not
    // depend on the screen.
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    std::vector<std::unique_ptr<QObject>> tests;
    tests.emplace_back(new ImportRulesTest);
    tests.emplace_back(new FormImportRulesTest);
    return runTestClasses(app, tests);
}

#include "tst_importrules.moc"
