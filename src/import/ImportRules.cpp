/*
 * Reads and writes the rules file, and answers which item a bill row gets and which CSV column
 * serves which field. load sorts each line by the section heading above it; save checks the rules
 * first and then writes the whole text anew, so comments and unknown lines are lost. Rules are
 * tried in list order, so load, setRules and save all keep that order. Column mappings are held as
 * text under a hash of the header row and become column indexes only when mappingFor is given that
 * header.
 */
#include "ImportRules.h"

#include "LedgerError.h"
#include "LedgerNames.h"
#include "RegularFile.h"
#include "TextRules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// The words used inside the file, as section titles and as names of the default items. Directions
// passed in by callers are compared with the LedgerNames constants instead.
const QString kExpense = QStringLiteral("支出");
const QString kIncome = QStringLiteral("收入");
const QString kDefaults = QStringLiteral("默认项目");
const QString kMappings = QStringLiteral("列对应");

// The mapping fields in the order they are written.
const QStringList kFieldNames = {QStringLiteral("日期"), QStringLiteral("方向"), QStringLiteral("金额"),
                                 QStringLiteral("项目"), QStringLiteral("成员"), QStringLiteral("备注"),
                                 QStringLiteral("收入"), QStringLiteral("支出")};
// The fields of a mapping with one amount column: all but 收入 and 支出.
constexpr int kOneAmountFields = 6;
const QString kSignedName = QStringLiteral("带符号");
const QString kTwoAmountsName = QStringLiteral("收支分列");
// Far above any rules a person writes; a larger file is no rules file.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// Each line must start with ";" and end in a line break, or load would not skip it as a comment.
const char kHeaderComment[] =
    "; 导入账单的项目规则，可以用记事本修改（UTF-8）。\n"
    "; [支出] 和 [收入] 下每行“关键词 = 项目”：从上到下找第一个出现在交易对方、商品或分类中的关键词，"
    "用它的项目；关键词可以含“=”，项目是最后一个“=”之后的文字。\n"
    "; [默认项目] 是没有关键词对上时的项目。[列对应] 是程序记下的 CSV 文件各列的用途。\n"
    "; 以“;”开头的行是注释，保存时不保留。\n";

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Wider than what load splits at, which is "\n" alone: the Unicode line separators are refused as
// well.
bool hasLineBreak(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\n' || u == '\r' || u == '\v' || u == '\f' || u == 0x85 || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

QString decode(const QByteArray& bytes)
{
    // Stateless, so that a character cut off at the end of the bytes counts as an error and is not
    // held back for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // A file saved by hand in the system's Chinese code page is still read.
    if (utf8.hasError()) {
        QStringDecoder gbk("GB18030");
        text = gbk.decode(bytes);
    }
    // A byte order mark left in place would belong to the first line, and a section heading there
    // would not be recognised.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Column names in a mapping: "%", ";" and "#" are escaped so the value splits
// cleanly; "#n" after a name picks the n-th column of that name.
QString escapeName(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // For example "a;b" becomes "a%3Bb". Line breaks are escaped because a mapping has to fit
        // on one line. "=" needs no escape: mappingFor splits each part at its first "=", which
        // stands before the name.
        if (u == '%' || u == ';' || u == '#' || u == '\r' || u == '\n')
            out += QStringLiteral("%%1").arg(int(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString unescapeName(const QString& text)
{
    // Only ASCII characters are escaped, one byte each, so decoding the UTF-8 bytes leaves the
    // others as they were.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

// Names a column by its text and, for a repeated name, by its place among the equal ones. With the
// header 金额, 备注, 金额, index 0 gives "金额" and index 2 gives "金额#2". An index outside the header
// gives the empty token, meaning no column.
QString columnToken(const QStringList& header, int index)
{
    if (index < 0 || index >= header.size())
        return {};
    const QString& name = header.at(index);
    int occurrence = 0;
    for (int i = 0; i <= index; ++i)
        occurrence += header.at(i) == name ? 1 : 0;
    QString token = escapeName(name);
    // An empty name needs its number, or it would read as no column.
    if (occurrence > 1 || name.isEmpty())
        token += QStringLiteral("#%1").arg(occurrence);
    return token;
}

// The reverse of columnToken; -1 when the token is empty, its number is unusable or the header has
// no such column.
int columnIndex(const QStringList& header, const QString& token)
{
    if (token.isEmpty())
        return -1;
    QString name = token;
    int occurrence = 1;
    // A "#" within a name is stored as "%23", so one found here starts the number. It has to be
    // split off before the name is unescaped.
    const qsizetype hash = token.lastIndexOf(QLatin1Char('#'));
    if (hash >= 0) {
        bool ok = false;
        occurrence = token.mid(hash + 1).toInt(&ok);
        if (!ok || occurrence < 1)
            return -1;
        name = token.left(hash);
    }
    name = unescapeName(name);
    for (int i = 0; i < header.size(); ++i) {
        // The count goes down only at equal names: "金额#2" passes the first 金额 and returns the
        // second.
        if (header.at(i) == name && --occurrence == 0)
            return i;
    }
    return -1;
}

QString headerKey(const QStringList& header)
{
    // The separator keeps the headers "ab", "c" and "a", "bc" apart. Changing it, the hash or the
    // 16 hex digits kept would orphan the mappings already stored in rules files.
    const QByteArray joined = header.join(QChar(0x1F)).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(joined, QCryptographicHash::Sha256).toHex().left(16));
}

// Gives access to a mapping's column by number, so reading and writing can loop over the fields.
// The order must be that of kFieldNames, and field must be 0 to 7, as it is not checked. The
// pointer leads into m and lasts no longer than m does.
int* fieldOf(ColumnMapping& m, int field)
{
    int* fields[] = {&m.date, &m.direction, &m.amount, &m.item, &m.member, &m.remark, &m.income, &m.expense};
    return fields[field];
}

[[noreturn]] void refuse(const QString& path, const QString& why)
{
    // Both texts go into one arg call, so a "%2" in the path is not taken for a place to fill.
    throw LedgerError(QStringLiteral("无法保存文件“%1”：%2").arg(shown(path), why));
}

// Refuses rules that would not read back as they are. A keyword starting with "[" may pass,
// because load takes a line holding "=" for an entry and not for a heading.
void checkRules(const QString& path, const QString& section, const QVector<ItemRule>& rules)
{
    for (int i = 0; i < rules.size(); ++i) {
        const QString keyword = rules.at(i).keyword.trimmed();
        const QString item = rules.at(i).item.trimmed();
        const QString rule = QStringLiteral("%1规则第 %2 条").arg(section).arg(i + 1);
        // Looks at the untrimmed texts and comes before the blank test, so a rule made of a line
        // break alone is refused and not dropped.
        if (hasLineBreak(rules.at(i).keyword) || hasLineBreak(rules.at(i).item))
            refuse(path, rule + QStringLiteral("的关键词或项目中有换行"));
        if (keyword.isEmpty() && item.isEmpty())
            continue; // a blank row: written as nothing
        if (keyword.isEmpty())
            refuse(path, rule + QStringLiteral("没有关键词"));
        if (item.isEmpty())
            refuse(path, QStringLiteral("%1规则“%2”没有项目").arg(section, keyword));
        if (keyword.startsWith(QLatin1Char(';')))
            refuse(path, QStringLiteral("关键词“%1”以“;”开头，会被当作注释").arg(keyword));
        // Keyword "a" with item "b=c" would read back as keyword "a=b" and item "c".
        if (item.contains(QLatin1Char('=')))
            refuse(path, QStringLiteral("项目“%1”中有“=”").arg(item));
    }
}

} // namespace

ImportRules ImportRules::load(const QString& path)
{
    ImportRules rules;
    if (!QFileInfo::exists(path))
        return rules;
    // Only a regular file is read: a pipe in its place would hold the window until a writer came.
    using Outcome = RegularFile::Content::Outcome;
    // The limit keeps a huge file put in this place from being loaded into memory whole.
    const RegularFile::Content content = RegularFile::read(path, kMaxFileBytes);
    const auto unreadable = [&path](const QString& why) {
        return LedgerError(QStringLiteral("无法读取文件“%1”：%2").arg(shown(path), why));
    };
    switch (content.outcome) {
    case Outcome::Read:
    case Outcome::Stopped: // only a read told its progress is stopped
        break;
    case Outcome::Folder:
        throw unreadable(QStringLiteral("这是一个文件夹"));
    case Outcome::NotRegular:
        throw unreadable(QStringLiteral("不是普通文件"));
    case Outcome::TooLarge:
        throw unreadable(QStringLiteral("文件超过 16 MB"));
    case Outcome::Failed:
        throw unreadable(content.error);
    }
    const QByteArray& bytes = content.bytes;

    QString section;
    const QStringList lines = decode(bytes).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype firstEq = trimmed.indexOf(QLatin1Char('='));
        // Only a line without "=" can be a heading. Lines under an unknown heading match no branch
        // below and are passed over until the next heading.
        if (firstEq < 0) {
            if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
                section = trimmed.mid(1, trimmed.size() - 2).trimmed();
            continue;
        }
        if (section == kExpense || section == kIncome) {
            // Keywords may hold "=", items may not: the item follows the last one.
            const qsizetype lastEq = trimmed.lastIndexOf(QLatin1Char('='));
            // "a=b = c" gives the keyword "a=b" and the item "c".
            const QString keyword = trimmed.left(lastEq).trimmed();
            const QString item = trimmed.mid(lastEq + 1).trimmed();
            // A half rule is passed over here, while save refuses to write one.
            if (keyword.isEmpty() || item.isEmpty())
                continue;
            (section == kExpense ? rules.m_expense : rules.m_income).append({keyword, item});
        } else if (section == kDefaults) {
            // Split at the first "=", unlike the rules. An empty item is kept and means no
            // default; of repeated names the last one counts.
            const QString name = trimmed.left(firstEq).trimmed();
            const QString item = trimmed.mid(firstEq + 1).trimmed();
            if (name == kExpense)
                rules.m_defaultExpense = item;
            else if (name == kIncome)
                rules.m_defaultIncome = item;
        } else if (section == kMappings) {
            const QString key = trimmed.left(firstEq).trimmed();
            // A key that appears twice keeps its later mapping.
            if (!key.isEmpty())
                rules.m_mappings.insert(key, trimmed.mid(firstEq + 1).trimmed());
        }
    }
    return rules;
}

void ImportRules::save(const QString& path) const
{
    // All rules are checked before the file is touched, so a refusal leaves the old file as it
    // was.
    checkRules(path, kExpense, m_expense);
    checkRules(path, kIncome, m_income);
    if (hasLineBreak(m_defaultExpense) || hasLineBreak(m_defaultIncome))
        refuse(path, QStringLiteral("默认项目中有换行"));

    const auto entry = [](const QString& key, const QString& value) {
        // The outer trim drops the blank after "=" when the value is empty: an unset default is
        // written as "支出 =" and reads back as empty.
        return (key.trimmed() + QStringLiteral(" = ") + value.trimmed()).trimmed() + QLatin1Char('\n');
    };
    QString text = QString::fromUtf8(kHeaderComment);
    for (const auto* rules : {&m_expense, &m_income}) {
        text += QStringLiteral("[%1]\n").arg(rules == &m_expense ? kExpense : kIncome);
        for (const ItemRule& rule : *rules) {
            // Past checkRules, a rule with a blank keyword has a blank item too, so nothing is
            // lost by leaving it out.
            if (!rule.keyword.trimmed().isEmpty())
                text += entry(rule.keyword, rule.item);
        }
    }
    text += QStringLiteral("[%1]\n").arg(kDefaults);
    text += entry(kExpense, m_defaultExpense);
    text += entry(kIncome, m_defaultIncome);
    text += QStringLiteral("[%1]\n").arg(kMappings);
    // The map is sorted by key, so the same mappings are written in the same order at each save.
    for (auto it = m_mappings.cbegin(); it != m_mappings.cend(); ++it)
        text += entry(it.key(), it.value());

    // Half of a surrogate pair has no UTF-8 form; toUtf8 would put another character in its place
    // and the text would not read back the same.
    if (!text.isValidUtf16())
        refuse(path, QStringLiteral("文本中有无效的字符"));
    const QByteArray bytes = text.toUtf8();
    const QFileInfo info(path);
    // QSaveFile renames over the old file: a read-only file must fail instead, also
    // for root, whom access() lets write anything.
    const QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (info.exists() && (!info.isWritable() || !(info.permissions() & anyWrite)))
        throw LedgerError(QStringLiteral("文件“%1”是只读的").arg(shown(path)));
    QSaveFile file(path);
    // The steps run in this order and stop at the first failure. The old file is replaced only by
    // commit; without it QSaveFile discards what was written.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw LedgerError(QStringLiteral("无法写入文件“%1”：%2").arg(shown(path), file.errorString()));
}

QVector<ItemRule> ImportRules::rules(const QString& direction) const
{
    if (direction == LedgerNames::kExpense)
        return m_expense;
    if (direction == LedgerNames::kIncome)
        return m_income;
    return {};
}

// A rule with just one of its two parts is kept, so that save can name it in its refusal. Any
// direction other than the two changes nothing.
void ImportRules::setRules(const QString& direction, const QVector<ItemRule>& rules)
{
    QVector<ItemRule> kept;
    for (const ItemRule& rule : rules) {
        const ItemRule trimmed{rule.keyword.trimmed(), rule.item.trimmed()};
        if (!trimmed.keyword.isEmpty() || !trimmed.item.isEmpty())
            kept.append(trimmed);
    }
    if (direction == LedgerNames::kExpense)
        m_expense = kept;
    else if (direction == LedgerNames::kIncome)
        m_income = kept;
}

QString ImportRules::defaultItem(const QString& direction) const
{
    if (direction == LedgerNames::kExpense)
        return m_defaultExpense;
    if (direction == LedgerNames::kIncome)
        return m_defaultIncome;
    return {};
}

void ImportRules::setDefaultItem(const QString& direction, const QString& item)
{
    if (direction == LedgerNames::kExpense)
        m_defaultExpense = item.trimmed();
    else if (direction == LedgerNames::kIncome)
        m_defaultIncome = item.trimmed();
}

QString ImportRules::itemFor(const QString& direction, const QStringList& texts,
                             const QStringList& allowedItems) const
{
    if (direction != LedgerNames::kExpense && direction != LedgerNames::kIncome)
        return {};
    // Rule order counts before text order: the first rule is tried on all texts before the second
    // is looked at.
    for (const ItemRule& rule : rules(direction)) {
        const QString keyword = rule.keyword.trimmed();
        const QString item = rule.item.trimmed();
        // An empty keyword would be found in every text. A rule with an item that is not allowed
        // is passed over without ending the search: with "茶 = 饮料" before "店 = 餐饮" and only 餐饮
        // allowed, "奶茶店" gets 餐饮.
        if (keyword.isEmpty() || item.isEmpty() || !allowedItems.contains(item))
            continue;
        for (const QString& text : texts) {
            if (text.contains(keyword, Qt::CaseInsensitive))
                return item;
        }
    }
    // The default has to be allowed as well, or the row gets no item.
    const QString fallback = defaultItem(direction).trimmed();
    return !fallback.isEmpty() && allowedItems.contains(fallback) ? fallback : QString();
}

// Starts from a default mapping and overwrites just the fields the stored text names; unknown
// names are skipped, so one bad part does not spoil the others.
ColumnMapping ImportRules::mappingFor(const QStringList& header) const
{
    ColumnMapping mapping;
    const auto found = m_mappings.constFind(headerKey(header));
    if (found == m_mappings.cend())
        return mapping;
    for (const QString& part : found.value().split(QLatin1Char(';'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString field = TextRules::trimmed(part.left(eq));
        const QString value = TextRules::trimmed(part.mid(eq + 1));
        const int f = int(kFieldNames.indexOf(field));
        // A name edited by hand that is not in the header gives -1, the same as no column.
        if (f >= 0)
            *fieldOf(mapping, f) = columnIndex(header, value);
        else if (field == kSignedName)
            mapping.signedAmount = value == QStringLiteral("是");
        else if (field == kTwoAmountsName)
            mapping.twoAmounts = value == QStringLiteral("是");
    }
    return mapping;
}

void ImportRules::rememberMapping(const QStringList& header, const ColumnMapping& mapping)
{
    // A copy, because fieldOf hands out pointers that can be written through and so does not take
    // a const mapping.
    ColumnMapping m = mapping;
    QStringList parts;
    // The income and expense columns are written only when used, so a rules file
    // stays as an earlier version wrote it.
    const int fields = mapping.twoAmounts ? int(kFieldNames.size()) : kOneAmountFields;
    // With the header 日期, 金额, 金额, the date in the first column, the amount in the third and no
    // direction column, the text begins "日期=日期;方向=;金额=金额#2".
    for (int f = 0; f < fields; ++f)
        parts << kFieldNames.at(f) + QLatin1Char('=') + columnToken(header, *fieldOf(m, f));
    const auto yesNo = [](bool yes) { return yes ? QStringLiteral("是") : QStringLiteral("否"); };
    parts << kSignedName + QLatin1Char('=') + yesNo(mapping.signedAmount);
    if (mapping.twoAmounts)
        parts << kTwoAmountsName + QLatin1Char('=') + yesNo(true);
    // Replaces what was remembered for the same header. The file changes only when save is called.
    m_mappings.insert(headerKey(header), parts.join(QLatin1Char(';')));
}
