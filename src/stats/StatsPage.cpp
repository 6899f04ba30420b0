#include "StatsPage.h"

#include "ui_StatsPage.h"

#include "Dataset.h"
#include "Guard.h"
#include "StatsChart.h"
#include "WindowLook.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>

namespace {

constexpr int kGridWidth = 425;
constexpr int kSumWidth = 70;
// The chart takes the right-hand area below the controls.
constexpr int kChartLeft = 440;
constexpr int kChartTop = 190;
constexpr int kChartMargin = 8;

} // namespace

StatsPage::StatsPage(Dataset& stats, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::StatsPage>()), m_stats(stats)
{
    ui->setupUi(this);
    WindowLook::paintBackground(this, Qt::white);

    ui->DBGrid2->setDataset(&m_stats);
    ui->DBGrid2->setRowPainter(false);
    // The sum column keeps this width: the most detailed layout then fits the grid.
    ui->DBGrid2->horizontalHeader()->setDefaultSectionSize(kSumWidth);
    // Hidden until the first layout runs; visible from then on.
    ui->DBGrid2->hide();

    StatsChart1 = new StatsChart(m_stats, this);
    StatsChart1->setObjectName(QStringLiteral("StatsChart1"));
    // The chart only shows: Tab and Enter pass it by.
    StatsChart1->setFocusPolicy(Qt::NoFocus);
    for (QWidget* part : StatsChart1->findChildren<QWidget*>())
        part->setFocusPolicy(Qt::NoFocus);
    placeChildren(size());

    buildMenu();
    connectHandlers();
}

StatsPage::~StatsPage() = default;

void StatsPage::buildMenu()
{
    PopupMenu1 = new QMenu(ui->RzMenuButton1);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto entry = [this](const char* name, const QString& caption, void (StatsPage::*handler)()) {
        QAction* action = PopupMenu1->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connectGuarded(action, &QAction::triggered, this, handler);
    };
    entry("N16", QStringLiteral("显示结果为：时间跨度+金额"), &StatsPage::N16Click);
    entry("N17", QStringLiteral("显示结果为：时间跨度+成员+金额"), &StatsPage::N17Click);
    entry("N18", QStringLiteral("显示结果为：时间跨度+项目+金额"), &StatsPage::N18Click);
    entry("N15", QStringLiteral("显示结果为：时间跨度+项目+成员+金额"), &StatsPage::N15Click);
    ui->RzMenuButton1->setMenu(PopupMenu1);
}

void StatsPage::connectHandlers()
{
    // Only the user's picking or typing runs the comparison, never a text the program sets.
    connectGuarded(ui->ComboBox9, &QComboBox::activated, this, &StatsPage::ComboBox9Change);
    connectGuarded(ui->ComboBox9->lineEdit(), &QLineEdit::textEdited, this, &StatsPage::ComboBox9Change);
}

void StatsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    guarded([&] { placeChildren(event->size()); });
}

// The grid runs along the whole left edge and the chart fills the lower right,
// however large the window grows.
void StatsPage::placeChildren(const QSize& page)
{
    ui->DBGrid2->setGeometry(0, 0, kGridWidth, page.height());
    StatsChart1->setGeometry(kChartLeft, kChartTop, qMax(0, page.width() - kChartLeft - kChartMargin),
                             qMax(0, page.height() - kChartTop - kChartMargin));
}

void StatsPage::TabSheet9Show()
{
    guarded([this] { N15Click(); });
}

void StatsPage::runLayout(StatsQueries::Layout layout)
{
    ui->DBGrid2->show();
    // Any other unit text runs nothing: the grid keeps what it shows.
    if (const auto unit = StatsQueries::unitOf(ui->ComboBox8->currentText()))
        StatsQueries::runLayout(m_stats, layout, *unit, ui->ComboBox10->currentText());
    const QList<int> widths = StatsQueries::layoutWidths(layout);
    for (int position = 0; position < widths.size(); ++position)
        ui->DBGrid2->setColumnWidthAt(position, widths[position]);
}

void StatsPage::N16Click()
{
    runLayout(StatsQueries::Layout::Amount);
}

void StatsPage::N17Click()
{
    runLayout(StatsQueries::Layout::Member);
}

void StatsPage::N18Click()
{
    runLayout(StatsQueries::Layout::Item);
}

void StatsPage::N15Click()
{
    runLayout(StatsQueries::Layout::ItemMember);
}

void StatsPage::ComboBox9Change()
{
    if (const auto unit = StatsQueries::unitOf(ui->ComboBox9->currentText()))
        StatsQueries::runComparison(m_stats, *unit);
    ui->DBGrid2->setColumnWidthAt(0, StatsQueries::kComparisonKeyWidth);
}
