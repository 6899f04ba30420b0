/*
 * Runs the window that turns a bill file into ledger records: it opens a chosen or dropped file,
 * reads its rows into an ImportPlan, judges them against the ledger, shows them in the preview and
 * writes the checked ones. openFile leads to readBill, which shows a known bill's plan directly,
 * while a generic CSV goes through applyMapping, repeated whenever its column choices change. Long
 * reads start in runAlone, which lends m_run to the handlers for as long as the step lasts; while
 * it is set they leave the bill alone or ask the run to stop. m_recognised, m_table and
 * m_chosenFile describe the bill shown and are replaced only after a new read has succeeded.
 */
#include "FormImport.h"

#include "ui_FormImport.h"

#include "BillArchive.h"
#include "BillReader.h"
#include "BillSource.h"
#include "ColumnChoices.h"
#include "FormImportRules.h"
#include "Guard.h"
#include "ImportError.h"
#include "ImportHistoryPanel.h"
#include "ImportLongRun.h"
#include "ImportPreviewModel.h"
#include "ImportWriter.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "MessageBoxes.h"
#include "PreviewItemDelegate.h"
#include "TDataModule2.h"
#include "ZipPasswordDialog.h"

#include <optional>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMimeData>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace {

QString rulesPath(const QString& programDir)
{
    return ListFiles::listPath(programDir, ImportRules::kFile);
}

// Rows judged against the ledger in one read transaction.
constexpr int kJudgeRows = 500;
// A preview of more rows is freed on another thread.
constexpr int kFreeHereRows = 20000;
// The dialog's bar: the file read, its records split and its rows made, then the rows judged.
constexpr int kScale = ImportLongRun::kScale;
// These are end points on the bar, not lengths: opening covers 0 to 150, reading 150 to 600, and
// judging 600 to kScale.
constexpr int kOpenPart = 150;
constexpr int kReadPart = 600;
// Of the bill's read, its records come first, its rows after.
constexpr int kFilePart = 600;

// Freeing what holds the rows of a large bill takes a while: another thread does it.
template <class T> void freeElsewhere(T&& doomed)
{
    // The shared pointer keeps the task copyable even when T is not. Moving it into the task
    // leaves no reference on this thread, so the rows are not destroyed here.
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(doomed));
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

// A step's progress told as the part [from, to] of a larger one's.
CsvTable::Progress scaled(const CsvTable::Progress& whole, int from, int to)
{
    // Part 0 to 600 at permille 500 tells 300. Values outside 0 to 1000 are clamped, so a step
    // cannot move the bar into its neighbour's part. The answer of whole is handed back, so a stop
    // reaches the inner step; whole must hold a function, as it is called unchecked.
    return [whole, from, to](int permille) {
        return whole(from + (to - from) * qBound(0, permille, 1000) / 1000);
    };
}

// The one local file dropped, or none.
QString droppedFile(const QMimeData* data)
{
    // An empty path stands for a refusal in both drag handlers: several files, a web link and
    // plain text all end here.
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return {};
    return data->urls().first().toLocalFile();
}

// Returns the index of the chosen name, or -1 when the question is cancelled, which openFile takes
// as leaving the shown bill alone. The list is not editable, so the answer is one of the names.
int askWhichBill(QWidget* parent, const QString& fileName, const QStringList& names)
{
    bool ok = false;
    const QString chosen = QInputDialog::getItem(
        parent, QStringLiteral("导入账单"),
        QStringLiteral("压缩包“%1”中有 %2 个账单，请选择要导入的一个：").arg(fileName).arg(names.size()),
        names, 0, false, &ok);
    return ok ? int(names.indexOf(chosen)) : -1;
}

} // namespace

FormImport::FormImport(TDataModule2& dataModule, const QString& programDir, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::FormImport>()), m_data(dataModule), m_programDir(programDir)
{
    ui->setupUi(this);
    // The model must exist before setUpGrid hands it to the grid and before its signals are
    // connected below.
    m_model = new ImportPreviewModel(this);
    m_history = new ImportHistoryPanel(ui->gridImports);
    setUpGrid();
    ui->groupMapping->hide();
    setAcceptDrops(true);
    // The default questions are real dialogs; setQuestions can put others in their place.
    m_askPassword = [this](const QString& fileName, bool again, QString& password) {
        return ZipPasswordDialog::ask(this, fileName, again, password);
    };
    m_askBill = [this](const QString& fileName, const QStringList& names) {
        return askWhichBill(this, fileName, names);
    };

    // Each handler runs inside guarded, so an exception it throws does not escape into Qt's event
    // loop.
    const auto click = [this](QPushButton* button, void (FormImport::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    click(ui->buttonChooseFile, &FormImport::buttonChooseFileClick);
    click(ui->buttonRules, &FormImport::buttonRulesClick);
    click(ui->buttonImport, &FormImport::buttonImportClick);
    click(ui->buttonUndoImport, &FormImport::buttonUndoImportClick);
    connect(ui->buttonCheckAll, &QPushButton::clicked, this,
            [this] { guarded([this] { m_model->checkNew(); }); });
    connect(ui->buttonUncheckAll, &QPushButton::clicked, this,
            [this] { guarded([this] { m_model->uncheckAll(); }); });
    connect(ui->buttonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->comboMember, &QComboBox::activated, this,
            [this] { guarded([this] { comboMemberActivated(); }); });
    // activated, and clicked for the check boxes below, tell of the user's own choices and not of
    // values set by code. showMappingPanel can therefore fill all these controls without starting
    // a read for each.
    for (QComboBox* combo : {ui->comboMapDate, ui->comboMapDirection, ui->comboMapAmount, ui->comboMapItem,
                             ui->comboMapMember, ui->comboMapRemark, ui->comboMapIncome, ui->comboMapExpense})
        connect(combo, &QComboBox::activated, this, [this] { guarded([this] { mappingChanged(); }); });
    for (QCheckBox* check : {ui->checkSignedAmount, ui->checkTwoAmounts})
        connect(check, &QCheckBox::clicked, this, [this] { guarded([this] { mappingChanged(); }); });
    // The totals follow the model's signals, so code that changes rows or checks through the model
    // need not call showTotals itself.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { guarded([this] { showTotals(); }); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { guarded([this] { showTotals(); }); });

    loadSettings();
    showTotals();
    showImports();
}

// Defined here because destroying the unique_ptr needs the complete Ui::FormImport, which the
// generated header above provides.
FormImport::~FormImport() = default;

// Adds up the records written by every import made in this window; undoing one does not lower it.
int FormImport::importedCount() const
{
    return m_imported;
}

// Stays true once anything was imported or undone, even if an undo took back all that was
// imported.
bool FormImport::journalChanged() const
{
    return m_imported > 0 || m_undone;
}

// The password question returns false to give up. The bill question returns an index into the
// names; one outside the list counts as giving up.
void FormImport::setQuestions(PasswordQuestion password, BillQuestion bill)
{
    m_askPassword = std::move(password);
    m_askBill = std::move(bill);
}

void FormImport::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_run && !droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void FormImport::dropEvent(QDropEvent* event)
{
    const QString path = droppedFile(event->mimeData());
    if (m_run || path.isEmpty())
        return;
    event->acceptProposedAction();
    // Read once the drop is over: the drag's own event handling is not kept
    // waiting by the read's progress and questions.
    QTimer::singleShot(0, this, [this, path] { guarded([&] { openFile(path); }); });
}

// The run lives on the stack of runAlone, further up the call chain, so the window must not close
// under it. The close is noted and the run cancelled; runAlone closes the window once the step has
// returned.
void FormImport::reject()
{
    if (m_run) {
        m_closeWhenDone = true;
        m_run->cancel();
        return;
    }
    QDialog::reject();
}

void FormImport::setUpGrid()
{
    QTableView* grid = ui->gridPreview;
    grid->setModel(m_model);
    // The grid does not take ownership of a delegate, so the grid is made its parent to have it
    // freed.
    grid->setItemDelegateForColumn(ImportPreviewModel::Item, new PreviewItemDelegate(grid));
    // Fixed heights and widths: nothing is measured per row, so ten thousand rows show at once.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // One width for each model column, in the order of the model's columns; a column added there
    // needs an entry here too.
    const int widths[] = {40, 90, 40, 130, 80, 60, 240, 130};
    for (int column = 0; column < ImportPreviewModel::ColumnCount; ++column)
        grid->setColumnWidth(column, widths[column]);
    grid->horizontalHeader()->setStretchLastSection(true);
}

void FormImport::loadSettings()
{
    // Apart, so a rules file that cannot be read leaves the members picked as
    // ever; the import then goes by no rules, as without the file.
    guarded([this] {
        m_lists = ImportPlan::Lists::read(m_programDir);
        ui->comboMember->clear();
        ui->comboMember->addItems(m_lists.members);
    });
    guarded([this] { m_rules = ImportRules::load(rulesPath(m_programDir)); });
}

void FormImport::buttonChooseFileClick()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("选择账单文件"), QString(),
                                     QStringLiteral("账单文件 (*.csv *.xlsx *.zip *.txt);;所有文件 (*)"));
    if (!path.isEmpty())
        openFile(path);
}

// Runs a step with m_run set, and does nothing when another step is already running. Steps are
// reached from the event loop, which also serves the window while they wait, so this check keeps
// two reads from replacing the same bill.
void FormImport::runAlone(const std::function<void(ImportLongRun&)>& step)
{
    if (m_run)
        return; // one read at a time
    guarded([&] {
        ImportLongRun run(this);
        // Declared after run, so m_run is put back before run is destroyed, also when the step
        // throws.
        const QScopedValueRollback<ImportLongRun*> running(m_run, &run);
        step(run);
    });
    // Outside guarded, so a close asked for during the step is carried out even when the step
    // failed.
    if (m_closeWhenDone) {
        m_closeWhenDone = false;
        QDialog::reject();
    }
}

// Opens the file, settles which bill of an archive is meant, then tries to read it until a
// password fits or the user gives up. Until readBill has a complete result, every way out leaves
// the bill shown before in place.
void FormImport::openFile(const QString& path)
{
    runAlone([&](ImportLongRun& run) {
        std::optional<BillSource> source;
        if (!run.onThread(
                [&](const CsvTable::Progress& progress) { source.emplace(BillSource::open(path, progress)); },
                0, kOpenPart))
            return; // the bill shown before stays
        const QString fileName = QFileInfo(path).fileName();
        // Stays 0 for a file that is no archive and for an archive with a single bill, where there
        // is nothing to ask.
        int entry = 0;
        QString shownPath = QDir::toNativeSeparators(path);
        if (source->kind() == BillSource::Kind::Archive) {
            const QVector<BillArchive::Entry> bills = source->entries();
            if (bills.size() > 1) {
                QStringList names;
                for (const BillArchive::Entry& bill : bills)
                    names.append(bill.name);
                // The progress is hidden so that it does not stand in front of the question.
                run.hide();
                entry = m_askBill(fileName, names);
                if (entry < 0 || entry >= bills.size())
                    return;
            }
            shownPath = QStringLiteral("%1 中的 %2").arg(shownPath, bills.at(entry).name);
        }
        QString password;
        // A wrong password leads to another round with again set, which lets the question say that
        // the last one failed.
        for (bool again = false;; again = true) {
            if (source->needsPassword(entry)) {
                run.hide();
                if (!m_askPassword(fileName, again, password))
                    return;
            }
            try {
                // The name is taken over only together with the bill, because the import is later
                // written under m_chosenFile.
                if (readBill(*source, entry, password, shownPath, run))
                    m_chosenFile = fileName;
                return;
            } catch (const BillArchive::WrongPassword&) {
                // When no password is asked for, another round would fail the same way without
                // end, so the failure is reported instead.
                if (!source->needsPassword(entry))
                    throw ImportError(QStringLiteral("文件“%1”无法解压").arg(fileName));
            }
        }
    });
}

// Returns false only when the read was cancelled. Once the new bill has replaced the old one it
// returns true, even if judging or mapping is then cancelled, because m_recognised already belongs
// to the new file.
bool FormImport::readBill(BillSource& source, int entry, const QString& password, const QString& shownPath,
                          ImportLongRun& run)
{
    // Copied before the thread starts, with the member's name taken from its widget here: the read
    // then works on locals and touches neither the widgets nor this window's fields.
    const ImportPlan::Lists lists = m_lists;
    const ImportRules rules = m_rules;
    const QString member = ui->comboMember->currentText();
    CsvTable table;
    Bill recognised;
    std::optional<ImportPlan> plan;
    // A known bill's rows go into the preview as they are read; only a generic
    // CSV's records are kept, for its mapping.
    const bool read = run.onThread(
        [&](const CsvTable::Progress& progress) {
            CsvTable records = source.table(entry, password, scaled(progress, 0, kFilePart));
            recognised = BillReader::recognise(
                records,
                [&](const Bill& bill, BillRow&& row) {
                    // The plan needs the recognised bill, which is first at hand when a row
                    // arrives.
                    if (!plan)
                        plan.emplace(bill, lists, member, rules);
                    plan->addRow(row);
                },
                scaled(progress, kFilePart, kScale));
            // A generic CSV leaves plan unset, as applyMapping builds its own. A known bill
            // without a single row still gets an empty plan, so the plan can be dereferenced
            // below.
            if (recognised.source == Bill::Source::Csv)
                table = std::move(records);
            else if (!plan)
                plan.emplace(recognised, lists, member, rules);
        },
        kOpenPart, kReadPart);
    if (!read)
        return false; // the bill shown before stays
    // From here on the old bill is given up; an exception or a cancel before this line leaves it
    // untouched.
    m_table = std::move(table);
    Bill before = std::exchange(m_recognised, std::move(recognised));
    // The row keys tell how large the old bill was; one of 20 000 or fewer is simply destroyed
    // when this method returns.
    if (before.rowKeys.size() > kFreeHereRows)
        freeElsewhere(std::move(before));
    m_haveBill = true;
    m_cancelled = false;
    showRows(ImportPlan()); // no choices carry over from another file
    ui->labelFile->setText(shownPath);
    const bool generic = m_recognised.source == Bill::Source::Csv;
    ui->groupMapping->setVisible(generic);
    if (generic) {
        showMappingPanel();
        applyMapping(run);
    } else if (judge(*plan, run, kReadPart)) {
        // The checks in the preview belonged to another file, so none are kept.
        showPlan(std::move(*plan), member, false);
    } else {
        showCancelled();
    }
    return true;
}

// Starts from the mapping remembered for this header. A remembered column that the drop-down does
// not offer shows as none.
void FormImport::showMappingPanel()
{
    const ColumnMapping remembered = m_rules.mappingFor(m_recognised.header);
    const auto fill = [this](QComboBox* combo, int column) {
        ColumnChoices::fill(combo, m_recognised.header, column);
    };
    fill(ui->comboMapDate, remembered.date);
    fill(ui->comboMapDirection, remembered.direction);
    fill(ui->comboMapAmount, remembered.amount);
    fill(ui->comboMapItem, remembered.item);
    fill(ui->comboMapMember, remembered.member);
    fill(ui->comboMapRemark, remembered.remark);
    fill(ui->comboMapIncome, remembered.income);
    fill(ui->comboMapExpense, remembered.expense);
    ui->checkSignedAmount->setChecked(remembered.signedAmount);
    ui->checkTwoAmounts->setChecked(remembered.twoAmounts);
    // Comes after the check boxes are set, since it reads them.
    enableMappingChoices();
}

void FormImport::enableMappingChoices()
{
    // One amount column, with a direction column unless it is signed; or the
    // two columns of income and expense.
    const bool two = ui->checkTwoAmounts->isChecked();
    ui->comboMapAmount->setEnabled(!two);
    ui->checkSignedAmount->setEnabled(!two);
    ui->comboMapDirection->setEnabled(!two && !ui->checkSignedAmount->isChecked());
    ui->comboMapIncome->setEnabled(two);
    ui->comboMapExpense->setEnabled(two);
}

// A disabled control keeps showing its old choice, so what the check boxes rule out is dropped
// here. With two amounts checked and the amount drop-down still on entry 3, which is column 2, the
// mapping gets amount -1 and takes only income and expense.
ColumnMapping FormImport::chosenMapping() const
{
    ColumnMapping mapping;
    mapping.date = ColumnChoices::chosen(ui->comboMapDate);
    mapping.direction = ColumnChoices::chosen(ui->comboMapDirection);
    mapping.amount = ColumnChoices::chosen(ui->comboMapAmount);
    mapping.item = ColumnChoices::chosen(ui->comboMapItem);
    mapping.member = ColumnChoices::chosen(ui->comboMapMember);
    mapping.remark = ColumnChoices::chosen(ui->comboMapRemark);
    mapping.signedAmount = ui->checkSignedAmount->isChecked();
    mapping.twoAmounts = ui->checkTwoAmounts->isChecked();
    if (mapping.twoAmounts) {
        mapping.income = ColumnChoices::chosen(ui->comboMapIncome);
        mapping.expense = ColumnChoices::chosen(ui->comboMapExpense);
        mapping.amount = -1;
        mapping.direction = -1;
        mapping.signedAmount = false;
    } else if (mapping.signedAmount) {
        mapping.direction = -1;
    }
    return mapping;
}

void FormImport::mappingChanged()
{
    enableMappingChoices();
    if (!m_haveBill)
        return;
    // A read of the file itself is left to go on: applyMapping takes the choices afresh after it.
    // Only a run already reading by columns is cancelled, and m_remap tells its loop to start over
    // rather than show a cancelled preview.
    if (m_run) {
        // Rows read under the old choice are of no use: they are read again.
        if (m_run->mapping) {
            m_remap = true;
            m_run->cancel();
        }
        return;
    }
    runAlone([this](ImportLongRun& run) { applyMapping(run); });
}

// Reads the kept records by the chosen columns, judges the rows and shows them, starting again for
// as long as the choice changes meanwhile. It ends with a plan shown, a request for the missing
// columns, or a cancelled preview.
void FormImport::applyMapping(ImportLongRun& run)
{
    // Tells mappingChanged that this run can be restarted; put back on every way out.
    const QScopedValueRollback<bool> mapping(run.mapping, true);
    for (;;) {
        // Cleared before the choices are read, so a change made after that sets it again and is
        // not lost.
        m_remap = false;
        // The previous round may have ended by a cancel, which has to be lifted before the run can
        // work again.
        run.resume();
        const ColumnMapping columns = chosenMapping();
        if (!columns.isComplete()) {
            m_cancelled = false;
            showRows(ImportPlan());
            showSummary();
            return;
        }
        const ImportPlan::Lists lists = m_lists;
        const ImportRules rules = m_rules;
        const QString member = ui->comboMember->currentText();
        const Bill recognised = m_recognised;
        const CsvTable& table = m_table; // left alone here while the rows are read
        std::optional<ImportPlan> plan;
        const bool read = run.onThread(
            [&](const CsvTable::Progress& progress) {
                plan.emplace(recognised, lists, member, rules);
                BillReader::mapColumns(
                    table, recognised, columns, [&](const Bill&, BillRow&& row) { plan->addRow(row); },
                    progress);
            },
            0, kReadPart);
        if (read && judge(*plan, run, kReadPart)) {
            showPlan(std::move(*plan), member, true);
            return;
        }
        // A cancel without m_remap came from the user. Closing the window wins over a changed
        // mapping, otherwise the rows would be read once more for a window about to go.
        if (!m_remap || m_closeWhenDone) {
            showCancelled();
            return;
        }
    }
}

// Judges the plan 500 rows at a time so that the run can report and be cancelled between steps;
// false means it was stopped and the plan is only partly judged.
bool FormImport::judge(ImportPlan& plan, ImportLongRun& run, int from)
{
    Ledger& ledger = m_data.ledger();
    return run.inSteps(
        [&] {
            plan.judgeNext(ledger, kJudgeRows);
            // With 500 of 2000 rows judged this tells a quarter of kScale. The product is formed
            // in 64 bits so that a large plan cannot overflow it.
            return plan.isJudged() ? kScale : int(qint64(kScale) * plan.judgedCount() / plan.size());
        },
        from, kScale);
}

// member is the name the plan was built with. A choice made during the read reached only the old
// plan in the model, so the new one is brought up to date here.
void FormImport::showPlan(ImportPlan plan, const QString& member, bool keepChoices)
{
    // Must come before showRows, which takes the old plan and its choices out of the model.
    if (keepChoices)
        plan.keepChoicesOf(m_model->plan());
    // The member may have been picked while the rows were read.
    if (ui->comboMember->currentText() != member)
        plan.setMember(ui->comboMember->currentText());
    m_cancelled = false;
    showRows(std::move(plan));
    showSummary();
}

// Shows no rows rather than a partly judged plan. The bill itself is kept, so a generic CSV can be
// read again by changing its mapping.
void FormImport::showCancelled()
{
    m_cancelled = true;
    showRows(ImportPlan());
    showSummary();
}

void FormImport::showRows(ImportPlan plan)
{
    // The model hands back the plan it held, so this method decides on which thread those rows are
    // freed.
    ImportPlan shown = m_model->setPlan(std::move(plan));
    if (shown.size() > kFreeHereRows)
        freeElsewhere(std::move(shown));
}

// The order matters: a cancelled read and a missing column both leave an empty plan, which would
// otherwise be reported as a bill of 0 rows.
void FormImport::showSummary()
{
    if (!m_haveBill) {
        ui->labelSummary->clear();
        return;
    }
    const ImportPlan& plan = m_model->plan();
    if (m_cancelled) {
        ui->labelSummary->setText(
            QStringLiteral("%1：已取消读取，没有显示任何记录").arg(m_recognised.sourceName()));
        return;
    }
    if (m_recognised.source == Bill::Source::Csv && !chosenMapping().isComplete()) {
        ui->labelSummary->setText(
            (ui->checkTwoAmounts->isChecked()
                 ? QStringLiteral("%1：请选择日期、收入和支出各在哪一列")
                 : QStringLiteral("%1：请选择日期、金额和方向（或带正负号的金额）各在哪一列"))
                .arg(m_recognised.sourceName()));
        return;
    }
    // With 120 rows, 3 of them refused and none imported, the text ends in “共 120 行，其中 3 行无法读取”; a
    // count of 0 adds nothing.
    QString text = QStringLiteral("%1，共 %2 行").arg(m_recognised.sourceName()).arg(plan.size());
    if (const int refused = plan.countOf(PreviewRow::State::Refused))
        text += QStringLiteral("，其中 %1 行无法读取").arg(refused);
    if (const int imported = plan.countOf(PreviewRow::State::Imported))
        text += QStringLiteral("，%1 行已导入").arg(imported);
    ui->labelSummary->setText(text);
}

void FormImport::showTotals()
{
    ui->labelTotals->setText(ImportPlan::totalsText(m_model->plan().totals()));
}

void FormImport::comboMemberActivated()
{
    m_model->setMember(ui->comboMember->currentText());
}

void FormImport::buttonRulesClick()
{
    // A running step builds its plan from the rules it copied at the start, and would replace the
    // preview without the new ones.
    if (m_run)
        return;
    FormImportRules dialog(m_programDir, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_rules = dialog.rules();
    m_model->applyRules(m_rules);
}

void FormImport::buttonImportClick()
{
    if (m_run)
        return;
    // A reference to the model's own plan, so nothing may replace the preview until the write is
    // over.
    const ImportPlan& plan = m_model->plan();
    const int total = plan.checkedCount();
    if (total == 0) {
        MessageBoxes::note(QStringLiteral("没有选中要导入的记录。"));
        return;
    }
    QProgressDialog progress(QStringLiteral("正在导入…"), QStringLiteral("取消"), 0, total, this);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(1000);
    ImportWriter::Result result;
    QString failure;
    // Failures are caught here and not left to guarded, so the progress is closed first and the
    // message can say that nothing was written.
    try {
        result = ImportWriter::write(m_data.writer(), plan, m_chosenFile, [&progress](int done, int) {
            // On a window-modal progress dialog setValue also handles pending events, which is how
            // a click on cancel is seen by the next line.
            progress.setValue(done);
            return !progress.wasCanceled();
        });
    } catch (const LedgerError& e) {
        failure = e.text();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    progress.reset();
    if (!failure.isEmpty()) {
        MessageBoxes::error(QStringLiteral("导入失败，没有写入任何记录：") + failure);
        return;
    }
    if (result.cancelled) {
        MessageBoxes::note(QStringLiteral("已取消导入，没有写入任何记录。"));
        return;
    }
    m_imported += result.written;
    // Only an import that got an id is put on the undo stack.
    if (result.importId > 0)
        m_data.journal().undoStack().imported(result.importId, result.written);
    QString text = QStringLiteral("已导入 %1 条记录。").arg(result.written);
    if (result.skipped > 0)
        text += QStringLiteral("另有 %1 条此前已经导入，这次跳过了。").arg(result.skipped);
    MessageBoxes::note(text);
    // The imported rows now show 已导入, and rows like them 可能重复: only what the
    // import changed is worked out again, not the whole preview.
    m_model->markImported(result.rows);
    showSummary();
    showImports();
    // A mapping is remembered only after an import made with it went through, so columns merely
    // tried out are not kept.
    if (m_recognised.source == Bill::Source::Csv)
        rememberMapping();
}

void FormImport::showImports()
{
    guarded([this] { m_history->refresh(m_data.ledger()); });
    // Outside guarded, so the button matches the rows in the list even when the refresh failed.
    ui->buttonUndoImport->setEnabled(ui->gridImports->rowCount() > 0);
}

void FormImport::buttonUndoImportClick()
{
    if (m_run)
        return;
    const bool undone = m_history->undoSelected(m_data.writer(), windowTitle());
    // The list changes also when the undo failed: another window may have undone it meanwhile.
    showImports();
    if (!undone)
        return;
    m_undone = true;
    // Rows shown as imported may be new again after the undo, so the ledger is asked once more.
    judgeShownAgain();
}

// Works on a copy of the shown plan, so a cancel leaves the preview as it was. Nothing is read
// from the file, so judging takes the whole bar from 0, and the user's choices are carried over.
void FormImport::judgeShownAgain()
{
    if (!m_haveBill || m_model->plan().size() == 0)
        return;
    runAlone([this](ImportLongRun& run) {
        ImportPlan plan = m_model->plan();
        plan.judgeAgain();
        if (judge(plan, run, 0))
            showPlan(std::move(plan), ui->comboMember->currentText(), true);
    });
}

void FormImport::rememberMapping()
{
    // Read the file again so the rules window's latest save is kept. A file that
    // cannot be read was reported when the window opened and is left as it is;
    // the mapping is kept for this window only.
    const QString path = rulesPath(m_programDir);
    ImportRules rules;
    try {
        rules = ImportRules::load(path);
    } catch (const LedgerError&) {
        m_rules.rememberMapping(m_recognised.header, chosenMapping());
        return;
    }
    // The mapping is added to the rules just loaded, not to this window's older ones. m_rules is
    // replaced last, so a failed save leaves it unchanged.
    rules.rememberMapping(m_recognised.header, chosenMapping());
    rules.save(path);
    m_rules = rules;
}
