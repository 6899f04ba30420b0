#pragma once

#include "ImportRules.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

// One direction's ordered "关键词 → 项目" rules as the rules window's table: the
// keyword is typed, the item picked from the direction's items. The rules are
// held once, as the file gave them, so a list of a million rules costs its text
// and no more.
class ImportRulesModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Keyword, Item, ColumnCount };
    // The texts an item cell offers (QStringList): none yet, the direction's
    // items, and the cell's own item last when the items lack it, so opening and
    // saving never loses it.
    static constexpr int ChoicesRole = Qt::UserRole + 1;

    explicit ImportRulesModel(const QStringList& items, QObject* parent = nullptr);

    void setRules(const QVector<ItemRule>& rules);
    const QVector<ItemRule>& rules() const { return m_rules; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Blank rules; removed rules; rules moved as a block, the rows between closing up.
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                  const QModelIndex& destinationParent, int destinationChild) override;

private:
    QStringList m_items;
    QVector<ItemRule> m_rules;
};
