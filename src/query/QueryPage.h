#pragma once

#include "JournalQuery.h"
#include "QuickRanges.h"
#include "ShownPage.h"

#include <memory>
#include <QWidget>

namespace Ui {
class QueryPage;
}
class LabelRow;
class QComboBox;
class Journal;

// The "查账" page: a filtered search over the journal with its total, the quick
// date ranges and the export of the result. Its result shows in the journal grid
// the main window keeps under this page and the entry page.
class QueryPage final : public QWidget, public ShownPage
{
    Q_OBJECT
public:
    QueryPage(Journal& journal, const QString& programDir, QWidget* parent = nullptr);
    ~QueryPage() override;

    // Runs whenever the page becomes visible.
    void TabSheet2Show();
    void pageShown() override { TabSheet2Show(); }

private:
    void ComboBox6Enter();
    void ComboBox7Enter();
    void RzButton6Click();
    void RzButton7Click();
    void Label25Click();
    void Label26Click();
    void Label27Click();
    void Label28Click();
    void Label29Click();
    void Label30Click();

    void connectHandlers();
    JournalFilter filterValues() const;
    void fillPicker(QComboBox* picker, const QString& relativeFile);
    enum class Order { StartFirst, EndFirst };
    // Sets the two pickers to the range, in the given order.
    void setRange(const DateRange& range, Order order);
    void showTotal(const QString& caption);

    std::unique_ptr<Ui::QueryPage> ui;
    Journal& m_journal;
    QString m_programDir;
    LabelRow* m_totalLine = nullptr;
};
