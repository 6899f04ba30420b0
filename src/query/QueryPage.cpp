/*
 * Runs the journal search page: it gathers the filter fields, has JournalQuery fill the shared
 * journal dataset, and shows the sum as a caption. The dataset belongs to the Journal passed in,
 * so a search changes the rows for whoever else shows them, and the export hands over that same
 * dataset. The quick range labels only set the two dates; the rows change when RzButton6Click
 * runs. Each time the page is shown, the dates go back to the current month and the caption is
 * emptied.
 */
#include "QueryPage.h"

#include "ui_QueryPage.h"

#include "Dataset.h"
#include "FocusEnter.h"
#include "Guard.h"
#include "Journal.h"
#include "JournalExport.h"
#include "LabelRow.h"
#include "ListCache.h"
#include "ListFiles.h"
#include "MessageBoxes.h"
#include "PickerFill.h"
#include "WindowLook.h"

QueryPage::QueryPage(Journal& journal, const QString& programDir, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::QueryPage>()), m_journal(journal), m_programDir(programDir)
{
    ui->setupUi(this);
    WindowLook::paintBackground(this, Qt::white);

    QFont total;
    total.setFamilies(
        {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
    total.setPixelSize(19);
    ui->Label12->setFont(total);

    const QDate today = QDate::currentDate();
    ui->DateTimePicker2->setDate(today);
    ui->DateTimePicker3->setDate(today);
    ui->ComboBox5->setCurrentIndex(0);
    connectHandlers();
}

// Defined here, where ui_QueryPage.h makes Ui::QueryPage complete: the header only
// forward-declares it, and unique_ptr cannot delete an incomplete type.
QueryPage::~QueryPage() = default;

void QueryPage::showTotal(const QString& caption)
{
    ui->Label12->setText(caption);
    // As wide as its text from the first total on, as the balance line's labels
    // are; it keeps its designed place while the text fits the page.
    if (!m_totalLine)
        m_totalLine = new LabelRow({ui->Label12}, {0}, this);
    // Each caption has its own width, so the row is arranged again after every change of text, the
    // empty one included.
    m_totalLine->arrange();
}

void QueryPage::connectHandlers()
{
    // The lists are filled on entering the field rather than once at construction, so the items
    // follow the direction chosen by then.
    onFocusEnter(ui->ComboBox6, [this] { guarded([this] { ComboBox6Enter(); }); });
    onFocusEnter(ui->ComboBox7, [this] { guarded([this] { ComboBox7Enter(); }); });
    connectGuarded(ui->RzButton6, &QPushButton::clicked, this, &QueryPage::RzButton6Click);
    connectGuarded(ui->RzButton7, &QPushButton::clicked, this, &QueryPage::RzButton7Click);
    connectGuarded(ui->Label25, &ClickableLabel::clicked, this, &QueryPage::Label25Click);
    connectGuarded(ui->Label26, &ClickableLabel::clicked, this, &QueryPage::Label26Click);
    connectGuarded(ui->Label27, &ClickableLabel::clicked, this, &QueryPage::Label27Click);
    connectGuarded(ui->Label28, &ClickableLabel::clicked, this, &QueryPage::Label28Click);
    connectGuarded(ui->Label29, &ClickableLabel::clicked, this, &QueryPage::Label29Click);
    connectGuarded(ui->Label30, &ClickableLabel::clicked, this, &QueryPage::Label30Click);
}

// Replaces a range chosen earlier with the month so far: on 17 May 2024, 1 May to 17 May.
// Direction, item, member and remark keep their values.
void QueryPage::TabSheet2Show()
{
    ui->DateTimePicker2->setFocus();
    const QDate today = QDate::currentDate();
    ui->DateTimePicker2->setDate(QuickRanges::firstOfMonth(today));
    ui->DateTimePicker3->setDate(today);
    showTotal(QString());
}

JournalFilter QueryPage::filterValues() const
{
    JournalFilter filter;
    filter.direction = ui->ComboBox5->currentText();
    filter.item = ui->ComboBox6->currentText();
    filter.member = ui->ComboBox7->currentText();
    filter.remark = ui->Edit3->text();
    filter.start = ui->DateTimePicker2->date();
    filter.end = ui->DateTimePicker3->date();
    return JournalQuery::trimmed(filter);
}

// List load with "全部" first. The lines go straight from the file to the
// picker; when the file cannot be read the picker stays empty, "全部" included.
void QueryPage::fillPicker(QComboBox* picker, const QString& relativeFile)
{
    // An empty file name skips the read and leaves lines as constructed, which is distinct from a
    // failed read: "全部" is still offered.
    ListCache::Lines lines;
    if (!relativeFile.isEmpty())
        lines = PickerFill::read(picker, ListFiles::listPath(m_programDir, relativeFile));
    PickerFill::show(picker, lines, JournalQuery::kAll);
}

void QueryPage::ComboBox6Enter()
{
    // A direction other than "收" or "支" has no item list: "全部" alone is offered.
    fillPicker(ui->ComboBox6, ListFiles::itemFileFor(ui->ComboBox5->currentText()));
}

void QueryPage::ComboBox7Enter()
{
    fillPicker(ui->ComboBox7, ListFiles::kMembers);
}

void QueryPage::RzButton6Click()
{
    // One filter serves both calls, so the total matches the rows just loaded. The run must come
    // first, since total works on the dataset it filled. On the early return the previous rows and
    // caption stay.
    const JournalFilter filter = filterValues();
    if (JournalQuery::runsNothing(filter))
        return;
    Dataset& journal = m_journal.dataset();
    JournalQuery::run(journal, filter);
    showTotal(JournalQuery::totalCaption(JournalQuery::total(journal, filter)));
    ui->DateTimePicker2->setFocus();
}

void QueryPage::RzButton7Click()
{
    // A spreadsheet that does not start, and a cancel, say nothing.
    QString failure;
    if (!JournalExport::run(m_journal.dataset(), this, &failure) && !failure.isEmpty())
        MessageBoxes::error(QStringLiteral("导出失败：") + failure);
}

// Exactly one of the two conditions holds, so the end date is set once, before or after the start.
void QueryPage::setRange(const DateRange& range, Order order)
{
    if (order == Order::EndFirst)
        ui->DateTimePicker3->setDate(range.end);
    ui->DateTimePicker2->setDate(range.start);
    if (order == Order::StartFirst)
        ui->DateTimePicker3->setDate(range.end);
}

void QueryPage::Label29Click()
{
    setRange(QuickRanges::today(QDate::currentDate()), Order::StartFirst);
}

void QueryPage::Label30Click()
{
    setRange(QuickRanges::yesterday(QDate::currentDate()), Order::StartFirst);
}

void QueryPage::Label27Click()
{
    setRange(QuickRanges::thisMonth(QDate::currentDate()), Order::StartFirst);
}

// On 15 March 2024 this gives 1 to 29 February, the end being the day before 1 March.
void QueryPage::Label28Click()
{
    setRange(QuickRanges::lastMonth(QDate::currentDate()), Order::EndFirst);
}

void QueryPage::Label25Click()
{
    setRange(QuickRanges::thisYear(QDate::currentDate()), Order::StartFirst);
}

void QueryPage::Label26Click()
{
    setRange(QuickRanges::lastYear(QDate::currentDate()), Order::EndFirst);
}
