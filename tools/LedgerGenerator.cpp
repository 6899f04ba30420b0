#include "LedgerGenerator.h"

#include "Ledger.h"
#include "LedgerError.h"
#include "TextRules.h"

#include <algorithm>
#include <cmath>
#include <QVariant>
#include <QVector>
#include <random>
#include <vector>

namespace {

const QStringList kExpenseRemarks = {
    QStringLiteral("超市采购"),     QStringLiteral("和朋友聚餐"), QStringLiteral("网上购物"),
    QStringLiteral("孩子学习用品"), QStringLiteral("周末出游"),   QStringLiteral("节日礼物"),
    QStringLiteral("早市"),         QStringLiteral("小区门口"),   QStringLiteral("换季衣服"),
    QStringLiteral("手机充值"),     QStringLiteral("看病拿药"),   QStringLiteral("生日蛋糕"),
    QStringLiteral("打车回家"),     QStringLiteral("团购优惠"),   QStringLiteral("家里来客人"),
    QStringLiteral("维修费用"),     QStringLiteral("年货"),       QStringLiteral("老人用品")};

const QStringList kIncomeRemarks = {
    QStringLiteral("本月工资"), QStringLiteral("年终奖"),       QStringLiteral("项目奖金"),
    QStringLiteral("稿费"),     QStringLiteral("基金分红"),     QStringLiteral("存款利息"),
    QStringLiteral("亲戚红包"), QStringLiteral("二手物品转让"), QStringLiteral("兼职报酬")};

// Our own mapping of the engine's 32-bit output, so a seed gives the same rows
// whatever the standard library's distributions do.
class Random final
{
public:
    explicit Random(quint32 seed) : m_engine(seed) {}
    quint32 below(quint32 n) { return quint32((quint64(m_engine()) * n) >> 32); }
    double unit() { return m_engine() / 4294967296.0; }
    bool chance(double p) { return unit() < p; }
    // Log-uniform in [low, high): small amounts are more common than large ones.
    double logUniform(double low, double high) { return low * std::pow(high / low, unit()); }

private:
    std::mt19937 m_engine;
};

// 0, 1 or 2 decimals, rounded; dividing the scaled integer gives the double
// nearest to the decimal text, so "12.3" reads back as 12.3.
double roundedAmount(Random& random, double value)
{
    const quint32 pick = random.below(20);
    const double scale = pick < 11 ? 1 : (pick < 15 ? 10 : 100);
    return std::max(1.0, std::round(value * scale)) / scale;
}

double expenseAmount(Random& random)
{
    const quint32 band = random.below(50);
    if (band == 0)
        return roundedAmount(random, random.logUniform(1, 5));
    if (band < 4)
        return roundedAmount(random, random.logUniform(500, 5000));
    return roundedAmount(random, random.logUniform(5, 500));
}

double incomeAmount(Random& random)
{
    if (random.below(10) == 0)
        return roundedAmount(random, random.logUniform(50, 1000));
    return roundedAmount(random, random.logUniform(1000, 20000));
}

QVector<QVariant> variants(const QStringList& texts)
{
    QVector<QVariant> out;
    out.reserve(texts.size());
    for (const QString& text : texts)
        out.append(QVariant(text));
    return out;
}

void validate(const GeneratorOptions& o)
{
    if (o.entries < 0)
        throw LedgerError(QStringLiteral("generator: the number of entries is negative"));
    if (!o.from.isValid() || !o.to.isValid() || o.from > o.to)
        throw LedgerError(QStringLiteral("generator: the date range is empty or invalid"));
    if (!(o.expenseShare >= 0 && o.expenseShare <= 1) ||
        !(o.emptyRemarkShare >= 0 && o.emptyRemarkShare <= 1))
        throw LedgerError(QStringLiteral("generator: a share lies outside 0 to 1"));
    if (o.entries == 0)
        return;
    if (o.members.isEmpty())
        throw LedgerError(QStringLiteral("generator: no members to draw from"));
    if (o.expenseShare > 0 && o.expenseItems.isEmpty())
        throw LedgerError(QStringLiteral("generator: no expense items to draw from"));
    if (o.expenseShare < 1 && o.incomeItems.isEmpty())
        throw LedgerError(QStringLiteral("generator: no income items to draw from"));
}

} // namespace

void generateEntries(Ledger& ledger, const GeneratorOptions& options)
{
    validate(options);
    if (options.entries == 0)
        return;
    Random random(options.seed);

    // Every text bound per row exists once up front; only the engine copies it.
    const qint64 days = options.from.daysTo(options.to) + 1;
    QVector<QVariant> dateTexts;
    dateTexts.reserve(days);
    for (qint64 d = 0; d < days; ++d)
        dateTexts.append(QVariant(TextRules::dateText(options.from.addDays(d))));
    const QVector<QVariant> expenseItems = variants(options.expenseItems);
    const QVector<QVariant> incomeItems = variants(options.incomeItems);
    const QVector<QVariant> members = variants(options.members);
    const QVector<QVariant> expenseRemarks = variants(kExpenseRemarks);
    const QVector<QVariant> incomeRemarks = variants(kIncomeRemarks);
    const QVariant expense(QStringLiteral("支")), income(QStringLiteral("收"));
    const QVariant needed(QStringLiteral("是")), optional(QStringLiteral("否"));
    const QVariant noRemark(QString(QLatin1String("")));

    // Entries are written in date order, as a household writes its journal; it
    // also keeps both date indexes growing at their ends.
    std::vector<quint32> dayOfEntry(size_t(options.entries));
    for (quint32& day : dayOfEntry)
        day = random.below(quint32(days));
    std::sort(dayOfEntry.begin(), dayOfEntry.end());

    ledger.exec(QStringLiteral("BEGIN"));
    try {
        Statement insert(ledger,
                         QStringLiteral("INSERT INTO shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (const quint32 day : dayOfEntry) {
            const bool isExpense = random.chance(options.expenseShare);
            const QVector<QVariant>& items = isExpense ? expenseItems : incomeItems;
            const QVector<QVariant>& remarks = isExpense ? expenseRemarks : incomeRemarks;
            insert.bind(1, dateTexts.at(day));
            insert.bind(2, isExpense ? expense : income);
            insert.bind(3, items.at(random.below(quint32(items.size()))));
            insert.bind(4, isExpense ? expenseAmount(random) : incomeAmount(random));
            insert.bind(5, members.at(random.below(quint32(members.size()))));
            insert.bind(6, random.chance(isExpense ? 0.6 : 0.9) ? needed : optional);
            insert.bind(7, random.chance(options.emptyRemarkShare)
                               ? noRemark
                               : remarks.at(random.below(quint32(remarks.size()))));
            insert.step();
            insert.reset();
        }
        ledger.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            ledger.exec(QStringLiteral("ROLLBACK"));
        } catch (const LedgerError&) {
            // The engine may have rolled back by itself already.
        }
        throw;
    }
}

GeneratorOptions benchOptions(int entries)
{
    GeneratorOptions options;
    options.entries = entries;
    options.from = QDate(1997, 1, 1);
    options.to = QDate(2026, 12, 31);
    options.expenseItems = QStringList{
        QStringLiteral("餐饮--早餐"), QStringLiteral("餐饮--午餐"), QStringLiteral("餐饮--晚餐"),
        QStringLiteral("餐饮--夜宵"), QStringLiteral("餐饮--外卖"), QStringLiteral("买菜"),
        QStringLiteral("水果"),       QStringLiteral("零食饮料"),   QStringLiteral("日用品"),
        QStringLiteral("服装--衣服"), QStringLiteral("服装--鞋帽"), QStringLiteral("化妆护理"),
        QStringLiteral("交通--公交"), QStringLiteral("交通--地铁"), QStringLiteral("交通--打车"),
        QStringLiteral("交通--加油"), QStringLiteral("交通--停车"), QStringLiteral("汽车保养"),
        QStringLiteral("房租"),       QStringLiteral("物业费"),     QStringLiteral("水费"),
        QStringLiteral("电费"),       QStringLiteral("燃气费"),     QStringLiteral("话费"),
        QStringLiteral("宽带"),       QStringLiteral("医疗--门诊"), QStringLiteral("医疗--药品"),
        QStringLiteral("教育--学费"), QStringLiteral("教育--书籍"), QStringLiteral("教育--培训班"),
        QStringLiteral("人情--礼金"), QStringLiteral("人情--请客"), QStringLiteral("旅游"),
        QStringLiteral("电影演出"),   QStringLiteral("运动健身"),   QStringLiteral("家电"),
        QStringLiteral("家具"),       QStringLiteral("宠物"),       QStringLiteral("保险"),
        QStringLiteral("其他支出")};
    options.incomeItems =
        QStringList{QStringLiteral("工资"),     QStringLiteral("奖金"),    QStringLiteral("兼职收入"),
                    QStringLiteral("理财收益"), QStringLiteral("利息"),    QStringLiteral("礼金红包"),
                    QStringLiteral("报销"),     QStringLiteral("其他收入")};
    options.members = QStringList{QStringLiteral("爸爸"), QStringLiteral("妈妈"), QStringLiteral("儿子"),
                                  QStringLiteral("女儿")};
    return options;
}
