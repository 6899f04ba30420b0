/*
 * Lets a table view edit one list of item rules, a row for each rule with its keyword and item.
 * Insertions, removals and moves change m_rules between Qt's begin and end calls, which keeps the
 * view's indexes in step; a cell edit announces just its own cell. Texts are neither trimmed nor
 * checked here, so a rule may stand half filled while it is edited.
 */
#include "ImportRulesModel.h"

#include <algorithm>

namespace {

// A cell shows at most this much of its text: a keyword of megabytes written into
// the file by hand would otherwise be laid out whole at every paint. Editing
// still starts from the whole text.
constexpr qsizetype kShownChars = 200;

QString shownText(const QString& text)
{
    if (text.size() <= kShownChars)
        return text;
    // When the 200th unit is the first half of a surrogate pair, the cut moves to 199 and the
    // whole character is left out.
    qsizetype cut = kShownChars;
    if (text.at(cut - 1).isHighSurrogate())
        --cut; // never half a character
    return text.left(cut) + QChar(0x2026);
}

} // namespace

ImportRulesModel::ImportRulesModel(const QStringList& items, QObject* parent)
    : QAbstractTableModel(parent), m_items(items)
{
}

void ImportRulesModel::setRules(const QVector<ItemRule>& rules)
{
    beginResetModel();
    m_rules = rules;
    endResetModel();
}

int ImportRulesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rules.size());
}

int ImportRulesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ImportRulesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rules.size())
        return {};
    const ItemRule& rule = m_rules.at(index.row());
    const QString& text = index.column() == Keyword ? rule.keyword : rule.item;
    switch (role) {
    case Qt::DisplayRole:
        return shownText(text);
    case Qt::EditRole:
        return text;
    case ChoicesRole: {
        if (index.column() != Item)
            return {};
        // The blank choice comes first, so an item can be cleared. A rule's item that is missing
        // from the list, as after an edit by hand, is added at the end so the editor can still
        // offer it.
        QStringList choices;
        choices.reserve(m_items.size() + 2);
        choices.append(QString());
        choices.append(m_items);
        if (!rule.item.isEmpty() && !m_items.contains(rule.item))
            choices.append(rule.item);
        return choices;
    }
    default:
        return {};
    }
}

QVariant ImportRulesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The base class numbers the rows in the vertical header.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Keyword:
        return QStringLiteral("关键词");
    case Item:
        return QStringLiteral("项目");
    default:
        return {};
    }
}

Qt::ItemFlags ImportRulesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool ImportRulesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_rules.size())
        return false;
    ItemRule& rule = m_rules[index.row()];
    (index.column() == Keyword ? rule.keyword : rule.item) = value.toString();
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

bool ImportRulesModel::insertRows(int row, int count, const QModelIndex& parent)
{
    // row may equal the size, which appends. The new rules are blank until their cells are edited.
    if (parent.isValid() || row < 0 || row > m_rules.size() || count <= 0)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    m_rules.insert(row, count, ItemRule{});
    endInsertRows();
    return true;
}

bool ImportRulesModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rules.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    m_rules.remove(row, count);
    endRemoveRows();
    return true;
}

// destinationChild is the row to insert before, counted as the rows stand before the move. With A
// B C D, moving row 0 to 3 gives B C A D, and moving row 3 to 1 gives A D B C.
bool ImportRulesModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                const QModelIndex& destinationParent, int destinationChild)
{
    const int size = int(m_rules.size());
    if (sourceParent.isValid() || destinationParent.isValid() || count <= 0 || sourceRow < 0 ||
        sourceRow + count > size || destinationChild < 0 || destinationChild > size)
        return false;
    // Qt refuses a destination from sourceRow to sourceRow + count. Past this test the target lies
    // clear of the moved block, which the rotations need for their three positions to be in order.
    if (!beginMoveRows(sourceParent, sourceRow, sourceRow + count - 1, destinationParent, destinationChild))
        return false; // onto itself
    const auto first = m_rules.begin();
    // Moving down brings the rows after the block in front of it; moving up brings the block in
    // front of the rows before it. Either way both groups keep their inner order, which matters as
    // the first matching rule wins.
    if (destinationChild > sourceRow)
        std::rotate(first + sourceRow, first + sourceRow + count, first + destinationChild);
    else
        std::rotate(first + destinationChild, first + sourceRow, first + sourceRow + count);
    endMoveRows();
    return true;
}
