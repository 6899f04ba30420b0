/*
 * Fills a three-column table with the earlier imports and undoes the one chosen there. refresh
 * stores the list in m_imports and writes one table row per import in the same order, so a table
 * row number is also an index into m_imports, and selected relies on that. undoSelected changes
 * the ledger but not the table, so refresh has to run afterwards for the list to show the new
 * state.
 */
#include "ImportHistoryPanel.h"

#include "LedgerError.h"
#include "MessageBoxes.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");
// Kept entries named in the message after an undo; the rest are counted.
constexpr int kKeptNamed = 10;

} // namespace

ImportHistoryPanel::ImportHistoryPanel(QTableWidget* grid) : QObject(grid), m_grid(grid)
{
    m_grid->setColumnCount(3);
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("文件"), QStringLiteral("导入时间"), QStringLiteral("条数")});
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_grid->setColumnWidth(1, 130);
    m_grid->setColumnWidth(2, 60);
}

void ImportHistoryPanel::refresh(Ledger& ledger)
{
    // Read before m_imports is replaced: selected looks the row number up in the list, and in the
    // new list the same number can stand for another import.
    const std::optional<ImportHistory::Import> before = selected();
    m_imports = ImportHistory::list(ledger);
    m_grid->clearContents();
    m_grid->setRowCount(int(m_imports.size()));
    for (int row = 0; row < m_imports.size(); ++row) {
        const ImportHistory::Import& import = m_imports.at(row);
        const auto cell = [&](int column, const QString& text, Qt::Alignment align) {
            auto* item = new QTableWidgetItem(text);
            item->setTextAlignment(align | Qt::AlignVCenter);
            item->setToolTip(text);
            m_grid->setItem(row, column, item);
        };
        cell(0, import.fileName, Qt::AlignLeft);
        cell(1, import.time.toString(kTimeFormat), Qt::AlignLeft);
        cell(2, QString::number(import.entries), Qt::AlignRight);
        // Matched by id, not by row: when a new import is listed on top, the one chosen in row 0
        // is found again in row 1.
        if (before && before->id == import.id)
            m_grid->selectRow(row);
    }
}

std::optional<ImportHistory::Import> ImportHistoryPanel::selected() const
{
    const int row = m_grid->currentRow();
    const QList<QTableWidgetItem*> chosen = m_grid->selectedItems();
    // A table can have a current cell while nothing is selected, so the current row alone does not
    // count as a choice.
    if (row < 0 || row >= m_imports.size() || chosen.isEmpty())
        return std::nullopt;
    return m_imports.at(row);
}

bool ImportHistoryPanel::undoSelected(JournalWriter& writer, const QString& caption)
{
    const std::optional<ImportHistory::Import> chosen = selected();
    if (!chosen) {
        MessageBoxes::note(QStringLiteral("请先在“以往导入”中选中要撤销的一次导入。"));
        return false;
    }
    const QString question =
        QStringLiteral("撤销导入%1吗？\n这次导入写入的、此后没有改动过的记录将被删除；改动过的记录保留。")
            .arg(describe(*chosen));
    // Any answer but Yes ends here, before the ledger is touched.
    if (MessageBoxes::titled(caption, question, MessageBoxes::Icon::Question,
                             {MessageBoxes::Button::Yes, MessageBoxes::Button::No},
                             MessageBoxes::Button::No) != MessageBoxes::Button::Yes)
        return false;
    ImportHistory::Undone undone;
    try {
        undone = ImportHistory::undo(writer, chosen->id);
    } catch (const LedgerError& e) {
        MessageBoxes::error(QStringLiteral("撤销导入失败，账上没有任何改动：") + e.text());
        return false;
    }
    QString text = QStringLiteral("已撤销导入，删除了 %1 条记录。").arg(undone.deleted);
    if (!undone.kept.isEmpty()) {
        text += QStringLiteral("\n另有 %1 条记录在导入后改动过，保留了：").arg(undone.kept.size());
        // The count above covers all kept entries, the names only the first ten: 13 kept give ten
        // names and the "……" line, exactly ten give no such line.
        for (int i = 0; i < undone.kept.size() && i < kKeptNamed; ++i)
            text += QLatin1Char('\n') + undone.kept.at(i);
        if (undone.kept.size() > kKeptNamed)
            text += QStringLiteral("\n……");
    }
    MessageBoxes::note(text);
    return true;
}

QString ImportHistoryPanel::describe(const ImportHistory::Import& import)
{
    return QStringLiteral("“%1”（%2，%3 条记录）")
        .arg(import.fileName, import.time.toString(kTimeFormat))
        .arg(import.entries);
}
