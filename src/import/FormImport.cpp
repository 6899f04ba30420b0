/*
 * Runs the dialog that turns a bill file into ledger records. A chosen file is split into a
 * CsvTable, recognised as a Bill, built into an ImportPlan that the grid's model holds, and
 * written by ImportWriter from that same plan. A generic CSV takes one more step: the mapping
 * panel must name its columns before it has rows. m_recognised keeps the bill as first read, while
 * m_bill holds the rows behind the current preview and is replaced whenever the mapping changes.
 * Rebuilding the preview reads m_bill, the lists, the rules and the member combo, so these must be
 * up to date first.
 */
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

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QProgressDialog>
#include <QStyledItemDelegate>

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
        // createEditor is const, but commitData and closeEditor are non-const signals, so emitting
        // them needs a non-const pointer.
        auto* self = const_cast<ItemDelegate*>(this);
        QObject::connect(combo, &QComboBox::activated, self, [self, combo] {
            guarded([&] {
                // Commit comes before close because the view reads the pick out of the combo
                // through setModelData, which needs the editor still there.
                emit self->commitData(combo);
                emit self->closeEditor(combo);
            });
        });
        return combo;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        // An item that is not in the list gives index -1, so the combo opens with nothing
        // selected; setModelData then writes nothing and the row keeps its item.
        combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentText(), Qt::EditRole);
    }
};

// Loading and saving the rules both take the path from here, so they meet in the same file.
QString rulesPath(const QString& programDir)
{
    return ListFiles::listPath(programDir, ImportRules::kFile);
}

} // namespace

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
    connect(ui->buttonCheckAll, &QPushButton::clicked, this, [this] { guarded([this] { m_model->checkNew(); }); });
    connect(ui->buttonUncheckAll, &QPushButton::clicked, this,
            [this] { guarded([this] { m_model->uncheckAll(); }); });
    // Closing this way gives Rejected even after a successful import, so a caller learns from
    // importedCount() whether records were written.
    connect(ui->buttonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->comboMember, &QComboBox::activated, this,
            [this] { guarded([this] { comboMemberActivated(); }); });
    // activated fires only on a user's pick, and clicked below only on a user's click, so
    // showMappingPanel can fill these controls without setting off mappingChanged for each one.
    for (QComboBox* combo : {ui->comboMapDate, ui->comboMapDirection, ui->comboMapAmount, ui->comboMapItem,
                             ui->comboMapMember, ui->comboMapRemark})
        connect(combo, &QComboBox::activated, this, [this] { guarded([this] { mappingChanged(); }); });
    connect(ui->checkSignedAmount, &QCheckBox::clicked, this,
            [this] { guarded([this] { mappingChanged(); }); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { guarded([this] { showTotals(); }); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { guarded([this] { showTotals(); }); });

    guarded([this] { loadSettings(); });
    // No model signal has arrived yet, so the first totals are set by hand.
    showTotals();
}

// Defined here because destroying the unique_ptr needs the complete Ui::FormImport, which
// ui_FormImport.h supplies.
FormImport::~FormImport() = default;

int FormImport::importedCount() const
{
    return m_imported;
}

void FormImport::setUpGrid()
{
    QTableView* grid = ui->gridPreview;
    grid->setModel(m_model);
    // The view does not take ownership of a delegate; the grid as parent deletes it.
    grid->setItemDelegateForColumn(ImportPreviewModel::Item, new ItemDelegate(grid));
    // Fixed heights and widths: nothing is measured per row, so ten thousand rows show at once.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // Indexed by model column, so a column added to ImportPreviewModel needs a width here too, or
    // the loop reads past the array.
    const int widths[] = {40, 90, 40, 130, 80, 60, 240, 130};
    for (int column = 0; column < ImportPreviewModel::ColumnCount; ++column)
        grid->setColumnWidth(column, widths[column]);
    grid->horizontalHeader()->setStretchLastSection(true);
}

// Filling the emptied combo makes the first member current, and that is the member the first
// preview is built with.
void FormImport::loadSettings()
{
    m_lists = ImportPlan::Lists::read(m_programDir);
    m_rules = ImportRules::load(rulesPath(m_programDir));
    ui->comboMember->clear();
    ui->comboMember->addItems(m_lists.members);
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
    guarded([&] {
        // Both steps can throw ImportError, so they work on locals; a file that fails leaves the
        // previous bill and its preview as they were.
        CsvTable table = CsvTable::readFile(path);
        Bill recognised = BillReader::recognise(table);
        m_table = std::move(table);
        m_recognised = std::move(recognised);
        m_bill = m_recognised;
        m_haveBill = true;
        m_model->setPlan(ImportPlan()); // no choices carry over from another file
        ui->labelFile->setText(QDir::toNativeSeparators(path));
        const bool generic = m_recognised.source == Bill::Source::Csv;
        ui->groupMapping->setVisible(generic);
        if (generic) {
            // The panel must be filled first, since applyMapping reads the mapping back from its
            // combos.
            showMappingPanel();
            applyMapping();
        } else {
            rebuildPreview(false);
        }
    });
}

void FormImport::showMappingPanel()
{
    const ColumnMapping remembered = m_rules.mappingFor(m_recognised.header);
    const auto fill = [this](QComboBox* combo, int column) {
        combo->clear();
        combo->addItem(QStringLiteral("（无）"));
        combo->addItems(m_recognised.header);
        // Entry 0 is （无）, so column 2 sits at index 3. A remembered column of -1, or one beyond
        // this header, falls back to entry 0.
        combo->setCurrentIndex(column >= 0 && column < m_recognised.header.size() ? column + 1 : 0);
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

// Reverses the shift made in showMappingPanel: index 3 gives column 2, and （无） gives -1, meaning
// not mapped.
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
    // The disabled direction combo may still show a column; it must not count when the amount's
    // sign gives the direction.
    if (mapping.signedAmount)
        mapping.direction = -1;
    return mapping;
}

void FormImport::mappingChanged()
{
    ui->comboMapDirection->setEnabled(!ui->checkSignedAmount->isChecked());
    if (m_haveBill)
        applyMapping();
}

void FormImport::applyMapping()
{
    const ColumnMapping mapping = chosenMapping();
    if (mapping.isComplete()) {
        // Maps from m_recognised, not m_bill, so each change starts again from the file's records.
        // The completeness test comes first because mapColumns throws on an incomplete mapping.
        m_bill = BillReader::mapColumns(m_table, m_recognised, mapping);
        rebuildPreview(true);
    } else {
        // Clears the rows of an earlier mapping from both the bill and the model, so they cannot
        // be imported while the mapping is incomplete.
        m_bill = m_recognised;
        m_bill.rows.clear();
        m_model->setPlan(ImportPlan());
        showSummary();
    }
}

// With keepChoices the new plan takes over the choices of the plan still in the model, so this
// must happen before setPlan replaces it.
void FormImport::rebuildPreview(bool keepChoices)
{
    ImportPlan plan =
        ImportPlan::build(m_bill, m_lists, ui->comboMember->currentText(), m_rules, m_data.ledger());
    if (keepChoices)
        plan.keepChoicesOf(m_model->plan());
    m_model->setPlan(std::move(plan));
    showSummary();
}

// Shows nothing before a file is read, a prompt while a generic CSV lacks a complete mapping, and
// otherwise the counts. With 120 rows, 3 refused and 10 imported, the text ends 共 120 行，其中 3
// 行无法读取，10 行已导入; a count of zero adds no clause.
void FormImport::showSummary()
{
    if (!m_haveBill) {
        ui->labelSummary->clear();
        return;
    }
    const ImportPlan& plan = m_model->plan();
    if (m_recognised.source == Bill::Source::Csv && !chosenMapping().isComplete()) {
        ui->labelSummary->setText(QStringLiteral("%1：请选择日期、金额和方向（或带正负号的金额）各在哪一列")
                                      .arg(m_recognised.sourceName()));
        return;
    }
    QString text = QStringLiteral("%1，共 %2 行").arg(m_bill.sourceName()).arg(plan.size());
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

// Changes the plan already in the model instead of rebuilding it; later rebuilds read the same
// combo.
void FormImport::comboMemberActivated()
{
    m_model->setMember(ui->comboMember->currentText());
}

void FormImport::buttonRulesClick()
{
    FormImportRules dialog(m_programDir, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Reached only when the rules window was accepted; cancelling it keeps the rules and the
    // preview unchanged.
    m_rules = dialog.rules();
    m_model->applyRules(m_rules);
}

void FormImport::buttonImportClick()
{
    // A reference into the model, so it must not be used once rebuildPreview has replaced the
    // plan.
    const ImportPlan& plan = m_model->plan();
    const int total = plan.checkedCount();
    if (total == 0) {
        MessageBoxes::note(QStringLiteral("没有选中要导入的记录。"));
        return;
    }
    QProgressDialog progress(QStringLiteral("正在导入…"), QStringLiteral("取消"), 0, total, this);
    progress.setWindowTitle(windowTitle());
    // A modal progress dialog processes events inside setValue, which lets Cancel be noticed
    // during the write, while this window stays blocked and the plan cannot be edited under the
    // writer.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(1000);
    ImportWriter::Result result;
    QString failure;
    try {
        result = ImportWriter::write(m_data.ledger(), plan, [&progress](int done, int) {
            progress.setValue(done);
            return !progress.wasCanceled();
        });
    } catch (const LedgerError& e) {
        // The text is only kept here, so the progress dialog is closed before the message box
        // opens.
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
    // Adds up over all imports made while the dialog is open.
    m_imported += result.written;
    QString text = QStringLiteral("已导入 %1 条记录。").arg(result.written);
    if (result.skipped > 0)
        text += QStringLiteral("另有 %1 条此前已经导入，这次跳过了。").arg(result.skipped);
    MessageBoxes::note(text);
    // The imported rows now show 已导入, and rows like them 可能重复.
    rebuildPreview(true);
    // Failed and cancelled imports have returned by now, so a mapping is remembered only after the
    // import went through.
    if (m_recognised.source == Bill::Source::Csv)
        rememberMapping();
}

void FormImport::rememberMapping()
{
    // Read the file again so the rules window's latest save is kept.
    const QString path = rulesPath(m_programDir);
    ImportRules rules = ImportRules::load(path);
    // Stored under the header, which is how showMappingPanel finds it again for the next file with
    // these columns.
    rules.rememberMapping(m_recognised.header, chosenMapping());
    rules.save(path);
    // Assigned last, so if loading or saving throws, the window keeps the rules it had.
    m_rules = rules;
}
