/*
 * Puts an ImportPlan behind Qt's table model interface so that a view can show and edit a bill's
 * preview. Reads go through data, flags and headerData to the plan. Edits arrive in setData, which
 * hands them to the plan and announces a change only when the plan took it. The bulk operations
 * change the plan first and then emit one dataChanged over the columns they can affect. The plan
 * is the only state here, so a change to it that went round these methods would leave the view
 * stale.
 */
#include "ImportPreviewModel.h"

#include "TextRules.h"

#include <QBrush>
#include <QColor>

namespace {

// Decides the grey drawing only. Whether a row can be checked is the plan's isCheckable, which
// also wants an item, so a row lacking nothing but its item is not grey.
bool importable(const PreviewRow& row)
{
    return row.state != PreviewRow::State::Refused && row.state != PreviewRow::State::Imported &&
           !row.entry.direction.isEmpty();
}

} // namespace

ImportPreviewModel::ImportPreviewModel(QObject* parent) : QAbstractTableModel(parent) {}

ImportPlan ImportPreviewModel::setPlan(ImportPlan plan)
{
    // A reset, not dataChanged, because the new plan may have another number of rows. After the
    // swap the parameter holds the old plan, which is what goes back to the caller.
    beginResetModel();
    std::swap(m_plan, plan);
    endResetModel();
    return plan;
}

void ImportPreviewModel::setMember(const QString& member)
{
    m_plan.setMember(member);
    allRowsChanged(Member, Member);
}

void ImportPreviewModel::applyRules(const ImportRules& rules)
{
    m_plan.applyRules(rules);
    // Starts at the check column because a changed item can also change the row's check.
    allRowsChanged(Import, ColumnCount - 1);
}

void ImportPreviewModel::checkNew()
{
    m_plan.checkNew();
    allRowsChanged(Import, Import);
}

void ImportPreviewModel::uncheckAll()
{
    m_plan.uncheckAll();
    allRowsChanged(Import, Import);
}

void ImportPreviewModel::markImported(const QVector<int>& rows)
{
    m_plan.markImported(rows);
    // Announces more than the given rows: others with the same date, direction and amount get new
    // counts too.
    allRowsChanged(Import, ColumnCount - 1);
}

int ImportPreviewModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : m_plan.size();
}

int ImportPreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ImportPreviewModel::displayText(int row, int column) const
{
    const PreviewRow& r = m_plan.row(row);
    switch (column) {
    case Date:
        return r.entry.date.isValid() ? TextRules::dateText(r.entry.date) : QString();
    case Direction:
        return r.entry.direction;
    case Item:
        return r.entry.item.isEmpty() && m_plan.canPickItem(row) ? QStringLiteral("（请选择）")
                                                                 : r.entry.item;
    case Amount:
        return r.entry.amount;
    case Member:
        return r.entry.member;
    case Remark:
        return r.entry.remark;
    case State:
        // The bill's reason goes in brackets unless it is the state's own text, which would then
        // show twice.
        if (r.state == PreviewRow::State::Excluded && r.note != ImportPlan::stateText(r.state))
            return QStringLiteral("%1（%2）").arg(ImportPlan::stateText(r.state), r.note);
        return ImportPlan::stateText(r.state);
    default:
        return {};
    }
}

QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_plan.size())
        return {};
    const PreviewRow& r = m_plan.row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::EditRole:
        // The editor gets the bare item, so the placeholder shown for an empty one never becomes
        // its text.
        return index.column() == Item ? QVariant(r.entry.item) : displayText(index.row(), index.column());
    case Qt::CheckStateRole:
        // Other columns return an invalid value, since even Unchecked would make the view draw a
        // box there.
        return index.column() == Import ? QVariant(r.checked ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::ToolTipRole:
        if (index.column() == Item && r.entry.item.isEmpty() && m_plan.canPickItem(index.row()))
            return QStringLiteral("没有规则给出项目，请双击选择");
        return r.note.isEmpty() ? QVariant() : QVariant(r.note);
    case Qt::ForegroundRole:
        // Tested before the red case: a grey row stays grey also where its item is empty.
        if (!importable(r))
            return QBrush(Qt::gray);
        if (index.column() == Item && r.entry.item.isEmpty())
            return QBrush(Qt::red);
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == Amount ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case ItemsRole:
        return m_plan.itemsFor(index.row());
    default:
        return {};
    }
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // The titles follow the order of the Column enum and have to be changed together with it.
    static const QStringList titles = {QStringLiteral("导入"), QStringLiteral("日期"), QStringLiteral("方向"),
                                       QStringLiteral("项目"), QStringLiteral("金额"), QStringLiteral("成员"),
                                       QStringLiteral("备注"), QStringLiteral("状态")};
    return titles.value(section);
}

Qt::ItemFlags ImportPreviewModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const int row = index.row();
    if (index.column() == Import)
        return m_plan.isCheckable(row) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                                       : Qt::ItemIsSelectable; // drawn as a disabled box
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == Item && m_plan.canPickItem(row))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool ImportPreviewModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= m_plan.size())
        return false;
    const int row = index.row();
    if (index.column() == Import && role == Qt::CheckStateRole) {
        if (!m_plan.setChecked(row, value.toInt() == Qt::Checked))
            return false;
        // The whole row is announced, as an item picked below may also check the row.
        rowsChanged(row, row);
        return true;
    }
    if (index.column() == Item && role == Qt::EditRole) {
        const QString item = value.toString();
        // Empty text clears the item, and the row's present item passes even when the list lacks
        // it; other texts must be in the list.
        if (item != m_plan.row(row).entry.item && !item.isEmpty() && !m_plan.itemsFor(row).contains(item))
            return false;
        if (!m_plan.setItem(row, item))
            return false;
        rowsChanged(row, row);
        return true;
    }
    return false;
}

void ImportPreviewModel::rowsChanged(int first, int last)
{
    emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

void ImportPreviewModel::allRowsChanged(int firstColumn, int lastColumn)
{
    // With no rows the last index would be row -1, which is not a valid cell to announce.
    if (m_plan.size() > 0)
        emit dataChanged(index(0, firstColumn), index(m_plan.size() - 1, lastColumn));
}
