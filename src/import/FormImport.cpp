#include "FormImport.h"

#include "ui_FormImport.h"

#include "BillReader.h"
#include "FormImportRules.h"
#include "Guard.h"
#include "ImportPreviewModel.h"
#include "ImportWriter.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "MessageBoxes.h"
#include "TDataModule2.h"

#include <atomic>
#include <exception>
#include <optional>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QHeaderView>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <utility>

namespace {

// Edits a row's item with a drop-down of its direction's items; a pick is
// stored at once.
class ItemDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override
    {
        auto* combo = new QComboBox(parent);
        combo->addItems(index.data(ImportPreviewModel::ItemsRole).toStringList());
        auto* self = const_cast<ItemDelegate*>(this);
        QObject::connect(combo, &QComboBox::activated, self, [self, combo] {
            guarded([&] {
                emit self->commitData(combo);
                emit self->closeEditor(combo);
            });
        });
        return combo;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentText(), Qt::EditRole);
    }
};

QString rulesPath(const QString& programDir)
{
    return ListFiles::listPath(programDir, ImportRules::kFile);
}

// The progress dialog of a read shows after this long, and the bar moves this often.
constexpr int kShowAfterMs = 500;
constexpr int kTickMs = 50;
// Work done here runs in slices this long, so the window never waits longer for its events.
constexpr int kSliceMs = 20;
// Rows judged against the ledger in one read transaction.
constexpr int kJudgeRows = 500;
// A preview of more rows is freed on another thread.
constexpr int kFreeHereRows = 20000;
// The dialog's bar: the file read and its rows made, then the rows judged.
constexpr int kScale = 1000;
constexpr int kReadPart = 600;
// Of the read, the file's bytes and records come first, its rows after.
constexpr int kFilePart = 600;

// Freeing what holds the rows of a large bill takes a while: another thread does it.
template <class T> void freeElsewhere(T&& doomed)
{
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(doomed));
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

// A step's progress told as the part [from, to] of a larger one's.
CsvTable::Progress scaled(const CsvTable::Progress& whole, int from, int to)
{
    return [whole, from, to](int permille) {
        return whole(from + (to - from) * qBound(0, permille, 1000) / 1000);
    };
}

// A mapping drop-down: "（无）", then the header's columns in order, so entry n + 1
// is column n. A header row of thousands of columns or a name of megabytes would
// make every opening of the list lay all of it out: at most 1 000 columns are
// offered, each name shortened to 40 characters, and a shortened name's tooltip
// holds it whole up to 2 000 characters, escaped so no name is read as markup.
void fillColumnChoices(QComboBox* combo, const QStringList& header, int column)
{
    constexpr int kOffered = 1000;
    constexpr qsizetype kShownChars = 40;
    constexpr qsizetype kTipChars = 2000;
    const auto cut = [](const QString& text, qsizetype chars) {
        if (text.size() <= chars)
            return text;
        // Never half a character.
        const qsizetype at = text.at(chars - 1).isHighSurrogate() ? chars - 1 : chars;
        return text.left(at) + QChar(0x2026);
    };
    const int offered = int(qMin<qsizetype>(header.size(), kOffered));
    QStringList shown;
    shown.reserve(offered + 2);
    shown.append(QStringLiteral("（无）"));
    for (int i = 0; i < offered; ++i)
        shown.append(cut(header.at(i), kShownChars));
    if (header.size() > offered)
        shown.append(QStringLiteral("（另有 %1 列未列出）").arg(header.size() - offered));
    combo->clear();
    combo->addItems(shown);
    for (int i = 0; i < offered; ++i) {
        if (header.at(i).size() > kShownChars)
            combo->setItemData(i + 1,
                               QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>")
                                   .arg(cut(header.at(i), kTipChars).toHtmlEscaped()),
                               Qt::ToolTipRole);
    }
    if (header.size() > offered) {
        if (auto* entries = qobject_cast<QStandardItemModel*>(combo->model()))
            entries->item(offered + 1)->setEnabled(false);
    }
    combo->setCurrentIndex(column >= 0 && column < offered ? column + 1 : 0);
}

} // namespace

// A long step of reading a bill while the window keeps answering: work on a
// thread of its own, or here in slices of a few milliseconds, with a progress
// dialog that shows after a moment and whose "取消" stops the work.
class FormImport::LongRun final
{
public:
    explicit LongRun(QWidget* window)
        : m_dialog(QStringLiteral("正在读取账单…"), QStringLiteral("取消"), 0, kScale, window)
    {
        m_dialog.setWindowTitle(window->windowTitle());
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(kShowAfterMs);
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        QObject::connect(&m_dialog, &QProgressDialog::canceled, &m_dialog, [this] { m_cancel = true; });
        m_dialog.setValue(0);
    }

    void cancel() { m_cancel = true; }
    // Goes on after a cancel that asked for the work to start over.
    void resume() { m_cancel = false; }
    bool mapping = false; // the generic CSV's rows are read under the chosen mapping

    // Runs work on a thread of its own, told how far it came as the part [from,
    // to] of the dialog's bar; this thread's events run meanwhile. False when
    // cancelled; what the work threw is thrown here.
    bool onThread(const std::function<void(const CsvTable::Progress&)>& work, int from, int to)
    {
        if (m_cancel)
            return false;
        m_done = from;
        const CsvTable::Progress progress = [this, from, to](int permille) {
            m_done = from + (to - from) * qBound(0, permille, 1000) / 1000;
            return !m_cancel;
        };
        std::exception_ptr failure;
        bool stopped = false;
        const std::unique_ptr<QThread> thread(QThread::create([&] {
            try {
                work(progress);
            } catch (const CsvTable::Stopped&) {
                stopped = true;
            } catch (...) {
                failure = std::current_exception();
            }
        }));
        QEventLoop loop;
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, [this] { show(m_done); });
        tick.start(kTickMs);
        thread->start();
        loop.exec();
        // The loop also ends when the program quits: the work stops before anything goes.
        if (!thread->isFinished())
            m_cancel = true;
        thread->wait();
        if (failure)
            std::rethrow_exception(failure);
        return !stopped && !m_cancel;
    }

    // Runs step here again and again, for a few milliseconds at a time before the
    // window's events run, until it returns kScale; step tells how far it came
    // (0 to kScale) and the bar shows it as the part [from, to]. False when
    // cancelled; what a step threw is thrown here.
    bool inSteps(const std::function<int()>& step, int from, int to)
    {
        if (m_cancel)
            return false;
        std::exception_ptr failure;
        bool done = false;
        QEventLoop loop;
        QTimer slice;
        QObject::connect(&slice, &QTimer::timeout, &loop, [&] {
            try {
                QElapsedTimer clock;
                clock.start();
                int reached = 0;
                do
                    reached = step();
                while (reached < kScale && !m_cancel && clock.elapsed() < kSliceMs);
                done = reached >= kScale;
                show(from + (to - from) * reached / kScale);
            } catch (...) {
                failure = std::current_exception();
            }
            if (done || failure || m_cancel)
                loop.quit();
        });
        slice.start(0);
        loop.exec();
        if (failure)
            std::rethrow_exception(failure);
        return done;
    }

private:
    void show(int value)
    {
        if (value > m_dialog.value())
            m_dialog.setValue(value);
    }

    QProgressDialog m_dialog;
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_done{0};
};

FormImport::FormImport(TDataModule2& dataModule, const QString& programDir, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::FormImport>()), m_data(dataModule), m_programDir(programDir)
{
    ui->setupUi(this);
    m_model = new ImportPreviewModel(this);
    setUpGrid();
    ui->groupMapping->hide();

    const auto click = [this](QPushButton* button, void (FormImport::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    click(ui->buttonChooseFile, &FormImport::buttonChooseFileClick);
    click(ui->buttonRules, &FormImport::buttonRulesClick);
    click(ui->buttonImport, &FormImport::buttonImportClick);
    connect(ui->buttonCheckAll, &QPushButton::clicked, this,
            [this] { guarded([this] { m_model->checkNew(); }); });
    connect(ui->buttonUncheckAll, &QPushButton::clicked, this,
            [this] { guarded([this] { m_model->uncheckAll(); }); });
    connect(ui->buttonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->comboMember, &QComboBox::activated, this,
            [this] { guarded([this] { comboMemberActivated(); }); });
    for (QComboBox* combo : {ui->comboMapDate, ui->comboMapDirection, ui->comboMapAmount, ui->comboMapItem,
                             ui->comboMapMember, ui->comboMapRemark})
        connect(combo, &QComboBox::activated, this, [this] { guarded([this] { mappingChanged(); }); });
    connect(ui->checkSignedAmount, &QCheckBox::clicked, this,
            [this] { guarded([this] { mappingChanged(); }); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { guarded([this] { showTotals(); }); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { guarded([this] { showTotals(); }); });

    loadSettings();
    showTotals();
}

FormImport::~FormImport() = default;

int FormImport::importedCount() const
{
    return m_imported;
}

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
    grid->setItemDelegateForColumn(ImportPreviewModel::Item, new ItemDelegate(grid));
    // Fixed heights and widths: nothing is measured per row, so ten thousand rows show at once.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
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
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择账单文件"), QString(),
                                                      QStringLiteral("账单文件 (*.csv *.txt);;所有文件 (*)"));
    if (!path.isEmpty())
        openFile(path);
}

void FormImport::openFile(const QString& path)
{
    if (m_run)
        return; // one read at a time
    guarded([&] {
        LongRun run(this);
        const QScopedValueRollback<LongRun*> running(m_run, &run);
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
                CsvTable records = CsvTable::readFile(path, scaled(progress, 0, kFilePart));
                recognised = BillReader::recognise(
                    records,
                    [&](const Bill& bill, BillRow&& row) {
                        if (!plan)
                            plan.emplace(bill, lists, member, rules);
                        plan->addRow(row);
                    },
                    scaled(progress, kFilePart, kScale));
                if (recognised.source == Bill::Source::Csv)
                    table = std::move(records);
                else if (!plan)
                    plan.emplace(recognised, lists, member, rules);
            },
            0, kReadPart);
        if (!read)
            return; // the bill shown before stays
        m_table = std::move(table);
        Bill before = std::exchange(m_recognised, std::move(recognised));
        if (before.rowKeys.size() > kFreeHereRows)
            freeElsewhere(std::move(before));
        m_haveBill = true;
        m_cancelled = false;
        showRows(ImportPlan()); // no choices carry over from another file
        ui->labelFile->setText(QDir::toNativeSeparators(path));
        const bool generic = m_recognised.source == Bill::Source::Csv;
        ui->groupMapping->setVisible(generic);
        if (generic) {
            showMappingPanel();
            applyMapping(run);
        } else if (judge(*plan, run, kReadPart)) {
            showPlan(std::move(*plan), member, false);
        } else {
            showCancelled();
        }
    });
    if (m_closeWhenDone) {
        m_closeWhenDone = false;
        QDialog::reject();
    }
}

void FormImport::showMappingPanel()
{
    const ColumnMapping remembered = m_rules.mappingFor(m_recognised.header);
    const auto fill = [this](QComboBox* combo, int column) {
        fillColumnChoices(combo, m_recognised.header, column);
    };
    fill(ui->comboMapDate, remembered.date);
    fill(ui->comboMapDirection, remembered.direction);
    fill(ui->comboMapAmount, remembered.amount);
    fill(ui->comboMapItem, remembered.item);
    fill(ui->comboMapMember, remembered.member);
    fill(ui->comboMapRemark, remembered.remark);
    ui->checkSignedAmount->setChecked(remembered.signedAmount);
    ui->comboMapDirection->setEnabled(!remembered.signedAmount);
}

ColumnMapping FormImport::chosenMapping() const
{
    ColumnMapping mapping;
    mapping.date = ui->comboMapDate->currentIndex() - 1;
    mapping.direction = ui->comboMapDirection->currentIndex() - 1;
    mapping.amount = ui->comboMapAmount->currentIndex() - 1;
    mapping.item = ui->comboMapItem->currentIndex() - 1;
    mapping.member = ui->comboMapMember->currentIndex() - 1;
    mapping.remark = ui->comboMapRemark->currentIndex() - 1;
    mapping.signedAmount = ui->checkSignedAmount->isChecked();
    if (mapping.signedAmount)
        mapping.direction = -1;
    return mapping;
}

void FormImport::mappingChanged()
{
    ui->comboMapDirection->setEnabled(!ui->checkSignedAmount->isChecked());
    if (!m_haveBill)
        return;
    if (m_run) {
        // Rows read under the old choice are of no use: they are read again.
        if (m_run->mapping) {
            m_remap = true;
            m_run->cancel();
        }
        return;
    }
    {
        LongRun run(this);
        const QScopedValueRollback<LongRun*> running(m_run, &run);
        guarded([&] { applyMapping(run); });
    }
    if (m_closeWhenDone) {
        m_closeWhenDone = false;
        QDialog::reject();
    }
}

void FormImport::applyMapping(LongRun& run)
{
    const QScopedValueRollback<bool> mapping(run.mapping, true);
    for (;;) {
        m_remap = false;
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
        if (!m_remap || m_closeWhenDone) {
            showCancelled();
            return;
        }
    }
}

bool FormImport::judge(ImportPlan& plan, LongRun& run, int from)
{
    Ledger& ledger = m_data.ledger();
    return run.inSteps(
        [&] {
            plan.judgeNext(ledger, kJudgeRows);
            return plan.isJudged() ? kScale : int(qint64(kScale) * plan.judgedCount() / plan.size());
        },
        from, kScale);
}

void FormImport::showPlan(ImportPlan plan, const QString& member, bool keepChoices)
{
    if (keepChoices)
        plan.keepChoicesOf(m_model->plan());
    // The member may have been picked while the rows were read.
    if (ui->comboMember->currentText() != member)
        plan.setMember(ui->comboMember->currentText());
    m_cancelled = false;
    showRows(std::move(plan));
    showSummary();
}

void FormImport::showCancelled()
{
    m_cancelled = true;
    showRows(ImportPlan());
    showSummary();
}

void FormImport::showRows(ImportPlan plan)
{
    ImportPlan shown = m_model->setPlan(std::move(plan));
    if (shown.size() > kFreeHereRows)
        freeElsewhere(std::move(shown));
}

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
        ui->labelSummary->setText(QStringLiteral("%1：请选择日期、金额和方向（或带正负号的金额）各在哪一列")
                                      .arg(m_recognised.sourceName()));
        return;
    }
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
    try {
        result = ImportWriter::write(m_data.writer(), plan, [&progress](int done, int) {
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
    QString text = QStringLiteral("已导入 %1 条记录。").arg(result.written);
    if (result.skipped > 0)
        text += QStringLiteral("另有 %1 条此前已经导入，这次跳过了。").arg(result.skipped);
    MessageBoxes::note(text);
    // The imported rows now show 已导入, and rows like them 可能重复: only what the
    // import changed is worked out again, not the whole preview.
    m_model->markImported(result.rows);
    showSummary();
    if (m_recognised.source == Bill::Source::Csv)
        rememberMapping();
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
    rules.rememberMapping(m_recognised.header, chosenMapping());
    rules.save(path);
    m_rules = rules;
}
