#pragma once

#include "Bill.h"
#include "EntryStore.h"
#include "ExactSum.h"
#include "ImportRules.h"
#include "SharedTexts.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class Ledger;

// One bill row as the preview shows it: the entry it would become and whether
// it is to be imported.
struct PreviewRow
{
    enum class State { New, PossibleDuplicate, Excluded, Imported, Refused };

    State state = State::New;
    bool checked = false;
    EntryValues entry;
    QString transactionId;
    int line = 0;
    // The refusal, the reason a row is not counted, or how many entries look the same.
    QString note;
    bool itemPicked = false;     // chosen by the user: the rules leave it alone
    bool checkPicked = false;    // checked or unchecked by the user
    bool memberFromBill = false; // a generic CSV's member column named a listed member
    QStringList ruleTexts;       // what the item rules look at: counterparty, goods, category
    int sameEntries = 0;         // journal entries of the same date, direction and amount
    double amountValue = 0;      // the amount as the ledger stores it, which they are compared by
};

// The preview of a bill: every row judged against the ledger and the rules,
// with the user's checks and item picks. No widgets.
class ImportPlan final
{
public:
    // The program folder's pick lists, blank lines left out.
    struct Lists
    {
        QStringList expenseItems; // opt/xmz.dll
        QStringList incomeItems;  // opt/xms.dll
        QStringList members;      // opt/cy.dll

        // Throws LedgerError naming a list that cannot be read.
        static Lists read(const QString& programDir);
        // The items of "收" or "支"; an empty list for any other direction.
        const QStringList& itemsFor(const QString& direction) const;
    };

    // The checked rows per direction; the sums exact, in the general number form.
    struct Totals
    {
        int incomeCount = 0;
        int expenseCount = 0;
        QString incomeSum = QStringLiteral("0");
        QString expenseSum = QStringLiteral("0");
    };

    static constexpr int kRemarkLength = 40;

    ImportPlan() = default;
    // A preview to be filled row by row as the bill is read (addRow), then
    // judged against the ledger (judgeNext). No ledger here, so the rows may be
    // added on any thread. member is the chosen one (whose bill it is).
    ImportPlan(const Bill& bill, const Lists& lists, const QString& member, const ImportRules& rules);

    // Takes a bill row with its entry and item: refused, not counted by the
    // bill, or waiting to be judged.
    void addRow(const BillRow& row);
    // Judges the next rows, at most count, in one read transaction of the
    // ledger: already imported (daoru), looking like an entry the journal
    // holds, or new; a new row with an item is checked. Rows are added no more
    // after this. Throws LedgerError.
    void judgeNext(Ledger& ledger, int count);
    int judgedCount() const { return m_judged; }
    bool isJudged() const { return m_judged == size(); }

    // All of the above at once: every row of the bill, judged. Throws LedgerError.
    static ImportPlan build(const Bill& bill, const Lists& lists, const QString& member,
                            const ImportRules& rules, Ledger& ledger);

    const QString& sourceKey() const { return m_sourceKey; }
    int size() const { return int(m_rows.size()); }
    const PreviewRow& row(int index) const { return m_rows.at(index); }

    // Refused and imported rows never are; a row without direction or item is not.
    bool isCheckable(int index) const;
    // The user's check. False, changing nothing, when the row is not checkable
    // or the check is as asked already.
    bool setChecked(int index, bool checked);
    // Rows that are read and not imported yet, with a direction, take an item.
    bool canPickItem(int index) const;
    QStringList itemsFor(int index) const;
    // The user's pick; it sticks when the rules are applied again. A new row
    // that waited for an item is checked by it. False when the row takes no item.
    bool setItem(int index, const QString& item);

    // The rows whose member is the chosen one take this one.
    void setMember(const QString& member);
    // Rows whose item the user did not pick take the rules' item again.
    void applyRules(const ImportRules& rules);
    // Carries the user's item picks, and checks of rows still in the same state,
    // from an earlier preview of the same bill (by transaction number).
    void keepChoicesOf(const ImportPlan& earlier);
    // After an import: these rows are in the journal now (written, or imported
    // by another window meanwhile), so they show 已导入, and rows of the same
    // date, direction and amount count their entries as ones the journal holds,
    // as a new preview of the bill would show them.
    void markImported(const QVector<int>& rows);
    // After an import was undone: every row is judged again (judgeNext), as a
    // new preview would judge it; the rows the bill does not count, and the
    // refused ones, stay as they are. The checks are made anew: keepChoicesOf
    // brings the user's back.
    void judgeAgain();

    // Checks every new row that has an item (the preview's first choice);
    // possible duplicates and rows the bill does not count stay as they are.
    void checkNew();
    void uncheckAll();

    int checkedCount() const;
    int countOf(PreviewRow::State state) const;
    Totals totals() const;

    // "新", "可能重复", "不计收支", "已导入", "无法读取".
    static QString stateText(PreviewRow::State state);
    // "收入 N 笔，合计 X 元；支出 M 笔，合计 Y 元".
    static QString totalsText(const Totals& totals);
    // The counterparty and goods, then the bill's own remark, each only when it
    // says something new; white space collapsed, at most kRemarkLength characters.
    static QString remarkFor(const BillRow& row);

private:
    QString ruleItem(const PreviewRow& row, const ImportRules& rules) const;
    // Sets an item and keeps the check in step: no item, no check.
    void changeItem(PreviewRow& row, const QString& item);
    void countSameEntries(PreviewRow& row, int same);
    double amountValue(const QString& amount);
    // Every check and uncheck goes through here, which keeps the totals.
    void check(PreviewRow& row, bool checked);

    QString m_sourceKey;
    Lists m_lists;
    QVector<PreviewRow> m_rows;
    int m_judged = 0;
    // The checked rows' counts and sums; a sum that could not be kept exactly
    // makes totals() add them up again, to say so as ever.
    Totals m_totals;
    ExactSum m_incomeSum;
    ExactSum m_expenseSum;
    bool m_sumsHeld = true;
    // While rows are added.
    QString m_fileName;
    bool m_generic = false;
    QString m_member;
    ImportRules m_rules;
    SharedTexts m_texts;
    QHash<QString, double> m_amountValues; // each amount text's number, worked out once
};
