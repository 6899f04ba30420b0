#pragma once

#include "ImportHistory.h"

#include <optional>
#include <QObject>
#include <QVector>

class JournalWriter;
class Ledger;
class QTableWidget;

// The list "以往导入" of the window 导入账单: each earlier import's file, time
// and the entries still recorded for it, newest first.
class ImportHistoryPanel final : public QObject
{
    Q_OBJECT
public:
    explicit ImportHistoryPanel(QTableWidget* grid);

    // Reads the imports again and shows them; the row chosen before stays chosen
    // while its import is listed. Throws LedgerError.
    void refresh(Ledger& ledger);
    std::optional<ImportHistory::Import> selected() const;

    // "撤销导入" of the chosen import: asks first (caption is the window's title),
    // undoes it in one transaction and says what was deleted and what was kept.
    // True when it was undone; a missing choice, a failure and the outcome are told in message boxes.
    bool undoSelected(JournalWriter& writer, const QString& caption);

    // "“微信支付账单.zip”（2025-04-02 20:15，32 条记录）".
    static QString describe(const ImportHistory::Import& import);

private:
    QTableWidget* m_grid;
    QVector<ImportHistory::Import> m_imports;
};
