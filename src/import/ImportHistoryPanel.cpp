#include "ImportHistoryPanel.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");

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
        if (before && before->id == import.id)
            m_grid->selectRow(row);
    }
}

std::optional<ImportHistory::Import> ImportHistoryPanel::selected() const
{
    const int row = m_grid->currentRow();
    const QList<QTableWidgetItem*> chosen = m_grid->selectedItems();
    if (row < 0 || row >= m_imports.size() || chosen.isEmpty())
        return std::nullopt;
    return m_imports.at(row);
}

QString ImportHistoryPanel::describe(const ImportHistory::Import& import)
{
    return QStringLiteral("“%1”（%2，%3 条记录）")
        .arg(import.fileName, import.time.toString(kTimeFormat))
        .arg(import.entries);
}
