#pragma once

#include "DueEntries.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class JournalWriter;
class UndoStack;

// "到期的定期收支": the occurrences due, each checked, its amount editable.
// "记账" writes the checked ones and records the others as skipped; "稍后"
// writes nothing, so they are offered again at the next start.
class FormDueEntries final : public QDialog
{
    Q_OBJECT
public:
    FormDueEntries(const DueEntries::Found& found, JournalWriter& writer, UndoStack& undo,
                   const QString& programDir, QWidget* parent = nullptr);
    ~FormDueEntries() override;

    // True once "记账" wrote anything (entries or skip records).
    bool written() const { return m_written; }

private:
    void buttonWriteDueClick();
    DueEntries::ItemLists readLists() const;

    DueEntries::Found m_found;
    JournalWriter& m_writer;
    UndoStack& m_undo;
    QString m_programDir;
    bool m_written = false;

    QTableWidget* gridDue = nullptr;
    QLabel* labelNotOffered = nullptr;
    QPushButton* buttonWriteDue = nullptr;
    QPushButton* buttonLater = nullptr;
};
