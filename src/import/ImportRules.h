#pragma once

#include "Bill.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// One item rule: a keyword found in a bill row's counterparty, goods or
// category gives the item.
struct ItemRule
{
    QString keyword;
    QString item;
    bool operator==(const ItemRule& o) const { return keyword == o.keyword && item == o.item; }
};

// The import's settings kept in opt/import-rules.ini (UTF-8, editable by hand):
// the ordered item rules and the default item of each direction, and the column
// mapping remembered for each generic CSV header row.
class ImportRules final
{
public:
    static inline const QString kFile = QStringLiteral("opt/import-rules.ini");

    // Reads the file; a missing file gives no rules and no defaults. Lines it
    // cannot understand are skipped. Throws LedgerError when the file exists but
    // cannot be read.
    static ImportRules load(const QString& path);
    // Writes the whole file through QSaveFile (old text or new, never a mix).
    // Throws LedgerError naming the file, and leaves it as it was, for a read-only
    // file and for a rule the file cannot hold: a line break in a keyword or item, a
    // rule lacking its keyword or its item, a keyword starting with ";" (a comment)
    // or an item holding "=" (a rule's item is what follows its last "=").
    void save(const QString& path) const;

    // "收" or "支"; other directions have no rules.
    QVector<ItemRule> rules(const QString& direction) const;
    // Keyword and item are taken with blanks trimmed; a rule with neither is dropped,
    // so the rules set read back as they were set.
    void setRules(const QString& direction, const QVector<ItemRule>& rules);
    QString defaultItem(const QString& direction) const;
    void setDefaultItem(const QString& direction, const QString& item);

    // The item for a row of this direction: the first rule (in order) whose
    // keyword occurs in one of the texts and whose item is among allowedItems;
    // else the default item when it is allowed; else the empty text.
    QString itemFor(const QString& direction, const QStringList& texts,
                    const QStringList& allowedItems) const;

    // The mapping remembered for a header row (the same names in the same order);
    // an empty (incomplete) mapping when none is.
    ColumnMapping mappingFor(const QStringList& header) const;
    void rememberMapping(const QStringList& header, const ColumnMapping& mapping);

private:
    QVector<ItemRule> m_expense, m_income;
    QString m_defaultExpense, m_defaultIncome;
    QMap<QString, QString> m_mappings; // header key -> stored mapping text
};
