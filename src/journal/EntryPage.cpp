#include "EntryPage.h"

#include "ui_EntryPage.h"

#include "AmountKeyFilter.h"
#include "BalanceSummary.h"
#include "Dataset.h"
#include "FocusEnter.h"
#include "Guard.h"
#include "Journal.h"
#include "JournalEntry.h"
#include "LabelRow.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "Logging.h"
#include "MessageBoxes.h"
#include "PickerFill.h"
#include "TextRules.h"
#include "WindowLook.h"

#include <QPlainTextDocumentLayout>
#include <QTextDocument>

namespace {
const QString kEmptyValue = QStringLiteral("对不起，有空值！请认真记录。");

// The balance line, each label as wide as its text: a value follows its caption
// directly (the full-width colon spaces them), a caption keeps 4 pixels from the
// value before it.
void arrangeBalanceLine(QWidget* page, Ui::EntryPage& ui)
{
    // The row is made once per page and found again by its name; later calls only arrange it. The
    // two lists below run in parallel, so the third number, 4, belongs to Label43.
    const QString name = QStringLiteral("balanceLine");
    auto* row = page->findChild<LabelRow*>(name, Qt::FindDirectChildrenOnly);
    if (!row) {
        row = new LabelRow({ui.Label40, ui.Label45, ui.Label43, ui.Label36, ui.Label41, ui.Label38,
                            ui.Label42, ui.Label37, ui.Label44, ui.Label39},
                           {0, 0, 4, 0, 4, 0, 4, 0, 4, 0}, page);
        row->setObjectName(name);
    }
    row->arrange();
}

// The entries one per line, for Memo1. They go 128 to a paragraph, held apart by
// line separators, which show as line breaks and read back as "\n": a document
// spends several times longer on a paragraph than the read on a line, so a
// paragraph per line would make Memo1 the dearest part of a long list.
QString stagingText(const QStringList& entries)
{
    constexpr qsizetype kLinesPerParagraph = 128;
    qsizetype length = entries.size();
    for (const QString& entry : entries)
        length += entry.size();
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // With 300 entries the paragraph breaks come before entries 128 and 256, counted from 0,
        // which makes three paragraphs; the other entries follow a line separator.
        if (i > 0)
            text += i % kLinesPerParagraph ? QChar(QChar::LineSeparator) : QChar(u'\n');
        text += entries.at(i);
    }
    return text;
}
} // namespace

EntryPage::EntryPage(Journal& journal, const QString& programDir, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::EntryPage>()), m_journal(journal), m_programDir(programDir)
{
    ui->setupUi(this);
    WindowLook::paintBackground(this, Qt::white);

    QFont echo;
    echo.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
    echo.setPixelSize(21);
    echo.setBold(true);
    ui->Label31->setFont(echo);
    QPalette shadow = ui->Label31->palette();
    shadow.setColor(QPalette::WindowText, palette().color(QPalette::Shadow));
    ui->Label31->setPalette(shadow);

    AmountKeyFilter::install(ui->Edit1);
    ui->DateTimePicker1->setDate(QDate::currentDate());
    ui->ComboBox1->setCurrentIndex(0);
    ui->ComboBox4->setCurrentIndex(0);
    connectHandlers();
}

// Defined here because unique_ptr needs the complete Ui::EntryPage to delete it, and
// ui_EntryPage.h supplies that.
EntryPage::~EntryPage() = default;

void EntryPage::connectHandlers()
{
    connectGuarded(ui->RzButton1, &QPushButton::clicked, this, &EntryPage::RzButton1Click);
    connectGuarded(ui->RzButton2, &QPushButton::clicked, this, &EntryPage::RzButton2Click);
    connectGuarded(ui->RzButton3, &QPushButton::clicked, this, &EntryPage::RzButton3Click);
    connectGuarded(ui->RzButton14, &QPushButton::clicked, this, &EntryPage::RzButton14Click);
    connectGuarded(ui->RzButton15, &QPushButton::clicked, this, &EntryPage::RzButton15Click);
    // Only the user's picking or typing changes the direction's item list.
    connectGuarded(ui->ComboBox1, &QComboBox::activated, this, &EntryPage::ComboBox1Change);
    connectGuarded(ui->ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &EntryPage::ComboBox1Change);
    onFocusEnter(ui->ComboBox2, [this] { guarded([this] { ComboBox2Enter(); }); });
    onFocusEnter(ui->ComboBox3, [this] { guarded([this] { ComboBox3Enter(); }); });
    connectGuarded(ui->Edit1, &QLineEdit::textChanged, this, &EntryPage::Edit1Change);
    onFocusEnter(ui->Edit1, [this] { guarded([this] { Edit1Enter(); }); });
    onFocusLeave(ui->Edit1, [this] { guarded([this] { Edit1Exit(); }); });
    connectGuarded(ui->Label34, &ClickableLabel::clicked, this, &EntryPage::Label34Click);
    connectGuarded(ui->Label35, &ClickableLabel::clicked, this, &EntryPage::Label35Click);
    connectGuarded(ui->Label45, &ClickableLabel::clicked, this, &EntryPage::Label45Click);
    connectGuarded(ui->Label36, &ClickableLabel::clicked, this, &EntryPage::Label36Click);
}

EntryValues EntryPage::panelValues() const
{
    EntryValues values;
    values.date = ui->DateTimePicker1->date();
    values.direction = ui->ComboBox1->currentText();
    values.item = ui->ComboBox2->currentText();
    values.amount = ui->Edit1->text();
    values.member = ui->ComboBox3->currentText();
    values.flag = ui->ComboBox4->currentText();
    values.remark = ui->Edit2->text();
    return values;
}

// The mode has no field of its own: it is read from RzButton2, so that button should be switched
// only through setAddMode and setModifyMode.
bool EntryPage::isModifyMode() const
{
    return ui->RzButton2->isEnabled();
}

// Leaves m_loadedKey alone. Its only reader is RzButton2Click, which cannot be clicked while the
// button is disabled.
void EntryPage::setAddMode()
{
    ui->RzButton1->setEnabled(true);
    ui->RzButton2->setEnabled(false);
    ui->RzButton14->setEnabled(false);
}

void EntryPage::setModifyMode()
{
    ui->RzButton1->setEnabled(false);
    ui->RzButton2->setEnabled(true);
    ui->RzButton14->setEnabled(true);
}

void EntryPage::TabSheet1Show()
{
    setAddMode();
    ui->DateTimePicker1->setFocus();
    ui->DateTimePicker1->setDate(QDate::currentDate());
    // setEditText empties the text but keeps the picker's list. The direction and ComboBox4 are
    // not reset here.
    ui->ComboBox2->setEditText(QString());
    ui->ComboBox3->setEditText(QString());
    ui->Edit1->clear();
    ui->Edit2->clear();
}

void EntryPage::clearAfterWrite()
{
    ui->Edit1->clear();
    ui->Edit2->clear();
    // Drops the list along with the text; the next focus on the picker reads it again. Date,
    // direction and ComboBox4 keep their values, ready for a further entry of the same kind.
    ui->ComboBox2->clear();
    ui->ComboBox2->clearEditText();
    ui->ComboBox3->clear();
    ui->ComboBox3->clearEditText();
    ui->DateTimePicker1->setFocus();
}

// The page's own message is the same for every failure; the log tells a value
// the rules refused from a ledger that could not be written (busy, full disk).
void EntryPage::logRefusedWrite(const LedgerError& error)
{
    const bool refused = error.kind() == LedgerError::Kind::Rule;
    qCWarning(zbData).noquote() << (refused ? "entry refused by the rules:" : "entry not written:")
                                << error.text();
}

void EntryPage::RzButton1Click()
{
    const EntryValues values = panelValues();
    if (EntryStore::hasEmptyRequired(values)) {
        MessageBoxes::note(kEmptyValue);
        ui->DateTimePicker1->setFocus();
        return;
    }
    try {
        JournalEntry::add(m_journal, values);
    } catch (const LedgerError& error) {
        logRefusedWrite(error);
        MessageBoxes::note(QStringLiteral("保存失败！"));
        return;
    }
    // The entry is written: what follows must never report the save as failed,
    // or a retry would write it twice. Its failures reach the generic error box.
    m_journal.reload();
    MessageBoxes::note(QStringLiteral("保存成功！"));
    clearAfterWrite();
    emit balanceSummaryRequested();
}

void EntryPage::RzButton2Click()
{
    const EntryValues values = panelValues();
    if (EntryStore::hasEmptyRequired(values)) {
        MessageBoxes::note(kEmptyValue);
        ui->DateTimePicker1->setFocus();
        return;
    }
    setAddMode();
    const qint64 key = m_loadedKey;
    m_loadedKey = 0;
    try {
        JournalEntry::modify(m_journal, key, values);
    } catch (const LedgerError& error) {
        logRefusedWrite(error);
        MessageBoxes::note(QStringLiteral("修改失败！"));
        m_journal.reload();
        return;
    }
    MessageBoxes::note(QStringLiteral("修改成功！"));
    clearAfterWrite();
    emit balanceSummaryRequested();
    m_journal.reload();
}

void EntryPage::RzButton3Click()
{
    const auto answer = MessageBoxes::titled(
        QStringLiteral("系统提示"), QStringLiteral("确定要删除该记录吗？删除后不可恢复！"),
        MessageBoxes::Icon::Critical, {MessageBoxes::Button::Yes, MessageBoxes::Button::No},
        MessageBoxes::Button::No);
    if (answer != MessageBoxes::Button::Yes)
        return;
    JournalEntry::removeCurrent(m_journal);
    emit balanceSummaryRequested();
}

void EntryPage::RzButton14Click()
{
    setAddMode();
    // Gives up the loaded entry without writing anything. Unlike TabSheet1Show, this empties the
    // direction as well.
    m_loadedKey = 0;
    ui->DateTimePicker1->setFocus();
    ui->DateTimePicker1->setDate(QDate::currentDate());
    ui->ComboBox1->setEditText(QString());
    ui->ComboBox2->setEditText(QString());
    ui->ComboBox3->setEditText(QString());
    ui->Edit1->clear();
    ui->Edit2->clear();
}

void EntryPage::RzButton15Click()
{
    m_journal.reload();
}

void EntryPage::loadCurrentEntry()
{
    setModifyMode();
    Dataset& journal = m_journal.dataset();
    try {
        m_loadedKey = journal.fieldKey();
        ui->DateTimePicker1->setDate(journal.fieldDate(QStringLiteral("日期")));
        ui->ComboBox1->setEditText(journal.fieldString(QStringLiteral("方向")));
        ui->ComboBox2->setEditText(journal.fieldString(QStringLiteral("项目")));
        ui->ComboBox3->setEditText(journal.fieldString(QStringLiteral("成员")));
        ui->ComboBox4->setCurrentIndex(
            ui->ComboBox4->findText(journal.fieldString(QStringLiteral("是否必须"))));
        // Written without exponent, so that a stored 0.00005 passes the amount rule again.
        ui->Edit1->setText(TextRules::withoutExponent(journal.fieldText(QStringLiteral("金额"))));
        ui->Edit2->setText(journal.fieldString(QStringLiteral("备注")));
    } catch (const LedgerError& error) {
        // A value that cannot be read ends the load quietly; the page stays in modify mode.
        qCWarning(zbData).noquote() << "entry not loaded for modifying:" << error.text();
    }
    clearAmountEcho();
}

void EntryPage::fillPicker(QComboBox* picker, const QString& relativeFile)
{
    ListCache::Lines lines;
    // An empty relativeFile means there is no list to read: the picker is shown with no lines, and
    // Memo1 keeps its text.
    if (!relativeFile.isEmpty()) {
        lines = PickerFill::read(picker, ListFiles::listPath(m_programDir, relativeFile));
        stageLines(relativeFile, lines);
    }
    PickerFill::show(picker, lines);
}

// Memo1 holds the lines the picker read last. Each list file keeps a document of
// its own, made again only when the entries changed, so taking turns between the
// pickers swaps documents instead of laying out a long text again.
void EntryPage::stageLines(const QString& relativeFile, const ListCache::Lines& lines)
{
    // A reference into m_staged, so the assignment below updates the stored version and document
    // together.
    StagedList& staged = m_staged[relativeFile];
    QTextDocument* replaced = nullptr;
    if (!staged.document || staged.version != lines.version) {
        auto* document = new QTextDocument(this);
        // QPlainTextEdit accepts only documents that use this layout, so it must be set before the
        // document is handed to Memo1.
        document->setDocumentLayout(new QPlainTextDocumentLayout(document));
        document->setUndoRedoEnabled(false);
        document->setPlainText(stagingText(lines.entries));
        replaced = staged.document;
        staged = {lines.version, document};
    }
    if (ui->Memo1->document() != staged.document)
        ui->Memo1->setDocument(staged.document);
    // Deleted only now because Memo1 may have been showing it until setDocument. When nothing was
    // replaced the pointer is null and delete does nothing.
    delete replaced;
}

void EntryPage::fillItemPicker()
{
    fillPicker(ui->ComboBox2, ListFiles::itemFileFor(ui->ComboBox1->currentText()));
}

void EntryPage::ComboBox1Change()
{
    fillItemPicker();
}

void EntryPage::ComboBox2Enter()
{
    // Needed besides ComboBox1Change: a direction set by code, as in loadCurrentEntry, does not
    // fire that handler, so the item list is matched to the direction when the picker is entered.
    fillItemPicker();
}

void EntryPage::ComboBox3Enter()
{
    fillPicker(ui->ComboBox3, ListFiles::kMembers);
}

void EntryPage::Edit1Change()
{
    ui->Label31->setText(ui->Edit1->text());
}

void EntryPage::Edit1Enter()
{
    // Edit1Exit has emptied the echo, and coming back changes no text, so it must be set again
    // here.
    ui->Label31->setText(ui->Edit1->text());
}

void EntryPage::Edit1Exit()
{
    ui->Label31->clear();
}

void EntryPage::clearAmountEcho()
{
    ui->Label31->clear();
}

void EntryPage::Label34Click()
{
    // addDays carries over month and year ends: from 1 January it goes to 31 December.
    ui->DateTimePicker1->setDate(ui->DateTimePicker1->date().addDays(-1));
}

void EntryPage::Label35Click()
{
    ui->DateTimePicker1->setDate(ui->DateTimePicker1->date().addDays(1));
}

void EntryPage::Label45Click()
{
    // Label45 shows the opening date and Label36 the opening amount; a click on either asks for
    // the same thing.
    emit openingBalanceRequested();
}

void EntryPage::Label36Click()
{
    emit openingBalanceRequested();
}

void EntryPage::showBalance(const BalanceLine& line)
{
    // A part that is not set leaves its label as it was, so a caller can update just some of the
    // figures. The line is arranged after the texts, since the labels' widths follow them.
    if (line.openingDate)
        ui->Label45->setText(*line.openingDate);
    if (line.expense)
        ui->Label37->setText(*line.expense);
    if (line.income)
        ui->Label38->setText(*line.income);
    if (line.openingAmount)
        ui->Label36->setText(*line.openingAmount);
    if (line.balance)
        ui->Label39->setText(*line.balance);
    arrangeBalanceLine(this, *ui);
}

void EntryPage::clearBalance()
{
    // Only the five value labels are emptied; the captions between them stay and close up when the
    // line is arranged.
    for (QLabel* label :
         std::initializer_list<QLabel*>{ui->Label36, ui->Label37, ui->Label38, ui->Label39, ui->Label45})
        label->clear();
    arrangeBalanceLine(this, *ui);
}
