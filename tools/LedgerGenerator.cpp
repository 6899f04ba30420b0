/*
 * Fills a ledger with invented household entries that repeat for the same seed and options.
 * generateEntries checks the options, draws and sorts the days, then draws the columns of each
 * entry and hands them to a single JournalWriter batch. Items come from two ItemTable objects, one
 * per direction, which take weights, price ranges and remarks from kProfiles. One Random serves
 * the whole run, so adding, removing or moving a draw changes the rows that follow it.
 */
#include "LedgerGenerator.h"

#include "JournalWriter.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "LedgerNames.h"
#include "TextRules.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// What a household's usual items cost and how often they come up, found by a
// word in the item's name ("交通--公交" by "公交"); an unknown item gets the
// general bands. The first matching word of the direction wins.
struct ItemProfile
{
    bool income;
    const char16_t* word;
    double weight; // relative to an unknown item's 1
    // For a profile, low must be above 0 because logUniform divides by it, and high must be above
    // 0 because ItemTable::amount takes a high of 0 to mean there is no profile.
    double low, high;
    const char16_t* remarks; // separated by "、"
};

// Order matters: specific words stand before broad ones. "餐饮--早餐" contains both "早餐" and "餐饮" and
// gets weight 10 and 3 to 30 from the earlier row; with "餐饮" first it would get weight 6 and 10 to
// 200.
const ItemProfile kProfiles[] = {
    {false, u"早餐", 10, 3, 30, u"包子豆浆、楼下早点铺、路边煎饼"},
    {false, u"午餐", 10, 12, 60, u"公司食堂、工作餐、快餐"},
    {false, u"晚餐", 6, 30, 300, u"家庭聚餐、和朋友聚餐、饭店"},
    {false, u"夜宵", 2, 15, 120, u"烧烤、加班夜宵"},
    {false, u"外卖", 4, 20, 120, u"点外卖、加班外卖"},
    {false, u"餐饮", 6, 10, 200, u"家庭聚餐、快餐"},
    {false, u"买菜", 10, 10, 200, u"早市、菜市场、超市采购"},
    {false, u"水果", 4, 8, 80, u"水果店、超市采购"},
    {false, u"零食", 3, 5, 80, u"零食饮料、超市采购"},
    {false, u"日用", 4, 10, 300, u"超市采购、网上购物、洗衣液纸巾"},
    {false, u"服装", 1.2, 60, 1500, u"换季衣服、网上购物、孩子的新鞋"},
    {false, u"化妆", 1, 30, 600, u"护肤品、理发"},
    {false, u"公交", 8, 2, 10, u"上下班、去医院"},
    {false, u"地铁", 6, 3, 12, u"上下班、进城办事"},
    {false, u"打车", 4, 10, 120, u"打车回家、下雨天打车、赶时间"},
    {false, u"加油", 2, 200, 500, u"加满一箱"},
    {false, u"停车", 2, 5, 50, u"商场停车、医院停车"},
    {false, u"汽车", 0.4, 300, 2000, u"常规保养、洗车打蜡"},
    {false, u"房租", 0.8, 1500, 4500, u"本月房租、房租和物业费"},
    {false, u"物业", 0.5, 100, 600, u"物业费"},
    {false, u"水电", 1.2, 30, 400, u"水电燃气缴费、电费"},
    {false, u"水费", 0.8, 20, 150, u"水费"},
    {false, u"电费", 0.8, 50, 400, u"电费"},
    {false, u"燃气", 0.8, 30, 300, u"燃气费"},
    {false, u"通讯", 1, 30, 200, u"手机充值、宽带续费"},
    {false, u"话费", 1, 30, 200, u"手机充值"},
    {false, u"宽带", 0.4, 50, 200, u"宽带续费"},
    {false, u"医疗", 1.5, 20, 800, u"看病拿药、体检、牙科"},
    {false, u"教育", 1.5, 30, 3000, u"孩子学习用品、培训班学费、买书"},
    {false, u"人情", 1, 100, 2000, u"朋友结婚随礼、家里来客人、生日礼物"},
    {false, u"休闲", 1.5, 30, 600, u"看电影、周末出游、KTV"},
    {false, u"电影", 1, 40, 300, u"看电影、看演出"},
    {false, u"旅游", 0.5, 300, 6000, u"周末出游、假期旅行"},
    {false, u"运动", 0.8, 30, 500, u"健身卡、羽毛球场地"},
    {false, u"家电", 0.3, 200, 6000, u"换新冰箱、洗衣机、电饭煲"},
    {false, u"家具", 0.3, 200, 5000, u"买沙发、书桌"},
    {false, u"宠物", 0.8, 20, 400, u"猫粮、宠物医院"},
    {false, u"保险", 0.2, 500, 5000, u"家庭保险"},
    {false, u"其他", 1, 5, 300, u"杂项、维修费用、老人用品"},
    {true, u"工资", 8, 4000, 15000, u"本月工资"},
    {true, u"奖金", 2, 1000, 20000, u"年终奖、项目奖金、季度奖"},
    {true, u"兼职", 1, 500, 5000, u"兼职报酬、稿费"},
    {true, u"理财", 1, 50, 3000, u"基金分红、理财到期收益"},
    {true, u"利息", 0.5, 10, 500, u"存款利息"},
    {true, u"红包", 1, 200, 5000, u"亲戚红包、过年红包"},
    {true, u"报销", 1, 100, 3000, u"差旅报销、医药费报销"},
    {true, u"其他", 1, 100, 3000, u"二手物品转让、退款"},
};

// Remarks for items that match no profile. Neither this list nor the income one may become empty,
// since a remark is picked by index without a check.
const QStringList kExpenseRemarks = {QStringLiteral("超市采购"), QStringLiteral("网上购物"),
                                     QStringLiteral("小区门口"), QStringLiteral("团购优惠"),
                                     QStringLiteral("节日"),     QStringLiteral("年货")};

const QStringList kIncomeRemarks = {QStringLiteral("本月"), QStringLiteral("转账收入"),
                                    QStringLiteral("二手物品转让")};

// Our own mapping of the engine's 32-bit output, so a seed gives the same rows
// whatever the standard library's distributions do.
class Random final
{
public:
    explicit Random(quint32 seed) : m_engine(seed) {}
    // Scales the 32-bit output to 0 to n - 1 by keeping the high half of a 64-bit product: output
    // 0x80000000 with n = 20 gives 10. For n = 0 it returns 0, which is no valid index into an
    // empty list, so callers must rule that out.
    quint32 below(quint32 n) { return quint32((quint64(m_engine()) * n) >> 32); }
    // Dividing by 2^32 gives a value from 0 up to but not including 1. That makes chance(0) always
    // false and chance(1) always true, though both still use up one output.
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
    // Of 20 picks, 0 to 10 give whole amounts (55%), 11 to 14 one decimal (20%) and 15 to 19 two
    // decimals (25%).
    const quint32 pick = random.below(20);
    const double scale = pick < 11 ? 1 : (pick < 15 ? 10 : 100);
    // With scale 10, 3.456 becomes 34.56, then 35, then 3.5. The lower bound of one unit keeps an
    // amount from rounding to zero.
    return std::max(1.0, std::round(value * scale)) / scale;
}

// One direction's items with their profiles, ready for drawing.
class ItemTable final
{
public:
    ItemTable(const QStringList& items, bool income)
    {
        const QStringList& generic = income ? kIncomeRemarks : kExpenseRemarks;
        double total = 0;
        for (const QString& item : items) {
            // An item without a matching profile keeps these values: weight 1, the 0, 0 range that
            // selects the general bands, and the direction's generic remarks.
            Entry entry{item, 1, 0, 0, generic};
            for (const ItemProfile& p : kProfiles) {
                if (p.income == income && item.contains(QString::fromUtf16(p.word))) {
                    entry.weight = p.weight;
                    entry.low = p.low;
                    entry.high = p.high;
                    entry.remarks = QString::fromUtf16(p.remarks).split(QStringLiteral("、"));
                    break;
                }
            }
            total += entry.weight;
            // Running sums, parallel to m_entries: weights 10, 6 and 1 are stored as 10, 16 and
            // 17. An item listed twice is therefore drawn twice as often.
            m_cumulative.push_back(total);
            m_entries.push_back(entry);
        }
        m_income = income;
    }

    struct Entry
    {
        QString item;
        double weight;
        double low, high; // 0, 0: the general bands
        QStringList remarks;
    };

    const Entry& draw(Random& random) const
    {
        // Finds the first running sum above a random point. With sums 10, 16 and 17, a point of
        // 9.9 picks the first entry and 10 the second. The table must not be empty, because back()
        // would then be undefined; validate ensures this for a direction that can come up. The min
        // keeps the index in range should no sum lie above the point.
        const double at = random.unit() * m_cumulative.back();
        const auto it = std::upper_bound(m_cumulative.begin(), m_cumulative.end(), at);
        return m_entries[std::min(size_t(it - m_cumulative.begin()), m_entries.size() - 1)];
    }

    double amount(const Entry& entry, Random& random) const
    {
        // A profiled item uses two random outputs, one for the value and one for the decimals. The
        // general bands use a third to choose the band, so changing an item's profile can shift
        // later rows as well.
        if (entry.high > 0)
            return roundedAmount(random, random.logUniform(entry.low, entry.high));
        // Expense mostly 5-500 with a few large bills; income mostly 1000-20000.
        const quint32 band = random.below(50);
        // Bands 0 to 4 of 50 make 10% of these incomes small, at 50 to 1000.
        if (m_income)
            return roundedAmount(random,
                                 band < 5 ? random.logUniform(50, 1000) : random.logUniform(1000, 20000));
        // For expenses, band 0 (2%) gives 1 to 5, bands 1 to 3 (6%) give 500 to 5000, and the
        // other 46 (92%) give 5 to 500.
        if (band == 0)
            return roundedAmount(random, random.logUniform(1, 5));
        if (band < 4)
            return roundedAmount(random, random.logUniform(500, 5000));
        return roundedAmount(random, random.logUniform(5, 500));
    }

private:
    std::vector<Entry> m_entries;
    std::vector<double> m_cumulative;
    bool m_income = false;
};

void validate(const GeneratorOptions& o)
{
    if (o.entries < 0)
        throw LedgerError(QStringLiteral("generator: the number of entries is negative"));
    if (!o.from.isValid() || !o.to.isValid() || o.from > o.to)
        throw LedgerError(QStringLiteral("generator: the date range is empty or invalid"));
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(o.expenseShare >= 0 && o.expenseShare <= 1) ||
        !(o.emptyRemarkShare >= 0 && o.emptyRemarkShare <= 1))
        throw LedgerError(QStringLiteral("generator: a share lies outside 0 to 1"));
    // With no entries nothing is drawn, so empty lists are accepted; the dates and shares above
    // are still checked.
    if (o.entries == 0)
        return;
    if (o.members.isEmpty())
        throw LedgerError(QStringLiteral("generator: no members to draw from"));
    // A list may be empty only if its direction can't come up: a share of 0 never draws an
    // expense, and a share of 1 never draws an income.
    if (o.expenseShare > 0 && o.expenseItems.isEmpty())
        throw LedgerError(QStringLiteral("generator: no expense items to draw from"));
    if (o.expenseShare < 1 && o.incomeItems.isEmpty())
        throw LedgerError(QStringLiteral("generator: no income items to draw from"));
}

} // namespace

void generateEntries(Ledger& ledger, const GeneratorOptions& options)
{
    // Runs before any drawing or writing, so refused options throw with the ledger untouched.
    validate(options);
    if (options.entries == 0)
        return;
    Random random(options.seed);

    // Both end dates count, so a range from one day to the same day has 1 day, and below(1) then
    // yields offset 0.
    const qint64 days = options.from.daysTo(options.to) + 1;
    const ItemTable expenseItems(options.expenseItems, false);
    const ItemTable incomeItems(options.incomeItems, true);
    const QStringList& members = options.members;
    const QString expense(LedgerNames::kExpense), income(LedgerNames::kIncome);
    const QString needed(QStringLiteral("是")), optional(QStringLiteral("否"));
    const QString noRemark;

    // Entries are written in date order, as a household writes its journal; it
    // also keeps both date indexes growing at their ends.
    std::vector<quint32> dayOfEntry(size_t(options.entries));
    // All days are drawn before the first entry's columns, so a different number of entries
    // changes the columns even of the earliest rows.
    for (quint32& day : dayOfEntry)
        day = random.below(quint32(days));
    std::sort(dayOfEntry.begin(), dayOfEntry.end());

    std::vector<QDate> dates;
    // One date for each day offset, so the loop below looks dates up instead of computing them for
    // each entry.
    dates.reserve(size_t(days));
    for (qint64 d = 0; d < days; ++d)
        dates.push_back(options.from.addDays(d));
    // No kept totals move: the first balance line sums the new journal once.
    JournalWriter writer(ledger, nullptr);
    writer.addMany(JournalWriter::Rules::Strict, [&](JournalWriter::Batch& batch) {
        for (const quint32 day : dayOfEntry) {
            const bool isExpense = random.chance(options.expenseShare);
            const ItemTable& table = isExpense ? expenseItems : incomeItems;
            const ItemTable::Entry& item = table.draw(random);
            // The draws happen in this order, one per column, so a seed keeps its rows.
            const double amount = table.amount(item, random);
            const QString& member = members.at(random.below(quint32(members.size())));
            // Marks 60% of expenses and 90% of incomes as "是".
            const QString& flag = random.chance(isExpense ? 0.6 : 0.9) ? needed : optional;
            // The second draw happens only when a remark is wanted, so entries differ in how many
            // random outputs they use.
            const QString& remark = random.chance(options.emptyRemarkShare)
                                        ? noRemark
                                        : item.remarks.at(random.below(quint32(item.remarks.size())));
            batch.add({dates.at(day), isExpense ? expense : income, item.item,
                       TextRules::formatNumber(amount), member, flag, remark});
        }
        return true;
    });
}

GeneratorOptions benchOptions(int entries)
{
    // Only the count, dates and lists are set here; the seed and both shares keep the defaults of
    // GeneratorOptions. The 30 years hold 10957 days, so 100000 entries come to about 9 a day.
    GeneratorOptions options;
    options.entries = entries;
    options.from = QDate(1997, 1, 1);
    options.to = QDate(2026, 12, 31);
    // Each name here and in the income list contains a word from kProfiles, so the general bands
    // stay unused. Every sub-item carries the full weight of its word: the two "服装" items count
    // 1.2 each. Renaming an item can move it to another profile, and reordering the list changes
    // which item a draw selects.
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
