#pragma once

#include "ShownPage.h"
#include "StatsQueries.h"

#include <memory>
#include <QWidget>

namespace Ui {
class StatsPage;
}
class QMenu;
class StatsChart;
class Dataset;

// The "快捷统计" page: the journal summed by period for one direction (and by
// member, item or both), and income beside expense by period. Both show in
// the statistics grid along the page's left edge.
class StatsPage final : public QWidget, public ShownPage
{
    Q_OBJECT
public:
    // stats is the statistics dataset (ADOQuery_tongji) its grid and chart show.
    explicit StatsPage(Dataset& stats, QWidget* parent = nullptr);
    ~StatsPage() override;

    // Runs whenever the page becomes visible: the most detailed layout.
    void TabSheet9Show();
    void pageShown() override { TabSheet9Show(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void N16Click();
    void N17Click();
    void N18Click();
    void N15Click();
    void ComboBox9Change();

    void buildMenu();
    void connectHandlers();
    void placeChildren(const QSize& page);
    void runLayout(StatsQueries::Layout layout);

    std::unique_ptr<Ui::StatsPage> ui;
    Dataset& m_stats;
    QMenu* PopupMenu1 = nullptr;
    StatsChart* StatsChart1 = nullptr;
};
