/*
 * Shows the expense or the income item list in a read-only text box and changes it through
 * buttons. The text box itself is the working copy: a button splits its text with ItemLines,
 * changes the lines and passes them to showLines, which writes them back and places the caret. The
 * caret's line is the entry the move and delete buttons act on. The list file changes only on
 * save, and each load replaces the working copy with what the file holds.
 */
#include "ItemListPage.h"

#include "ui_ItemListPage.h"

#include "Guard.h"
#include "InputBox.h"
#include "ItemLines.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "Logging.h"
#include "MessageBoxes.h"
#include "WindowLook.h"

#include <QTextBlock>

ItemListPage::ItemListPage(const QString& programDir, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ItemListPage>()), m_programDir(programDir)
{
    ui->setupUi(this);
    WindowLook::paintBackground(this, Qt::white);
    // The selection keeps its active look when the focus moves to a button.
    QPalette palette = ui->Memo2->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    ui->Memo2->setPalette(palette);
    // Read-only, yet with a caret the arrow keys move.
    ui->Memo2->setReadOnly(true);
    ui->Memo2->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // toggled fires for the button switched off too; the test lets only the newly checked one load
    // its list.
    connect(ui->RzRadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            guarded([this] { RzRadioButton1Click(); });
    });
    connect(ui->RzRadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            guarded([this] { RzRadioButton2Click(); });
    });
    connectGuarded(ui->RzButton5, &QPushButton::clicked, this, &ItemListPage::RzButton5Click);
    connectGuarded(ui->RzButton8, &QPushButton::clicked, this, &ItemListPage::RzButton8Click);
    connectGuarded(ui->RzButton9, &QPushButton::clicked, this, &ItemListPage::RzButton9Click);
    connectGuarded(ui->RzButton10, &QPushButton::clicked, this, &ItemListPage::RzButton10Click);
    connectGuarded(ui->RzButton11, &QPushButton::clicked, this, &ItemListPage::RzButton11Click);
}

ItemListPage::~ItemListPage() = default;

QString ItemListPage::inputCaption()
{
    return QStringLiteral("请输入项目名称");
}

QString ItemListPage::inputPrompt()
{
    return QStringLiteral("如果是有二级项目请仿照如下书写       \r一级项目名称--二级项目名称1          ");
}

void ItemListPage::TabSheet7Show()
{
    guarded([this] { loadList(); });
}

void ItemListPage::RzRadioButton1Click()
{
    loadList();
}

void ItemListPage::RzRadioButton2Click()
{
    loadList();
}

// The expense list is the default whenever the income button is not checked.
QString ItemListPage::checkedFile() const
{
    return ui->RzRadioButton2->isChecked() ? ListFiles::kIncomeItems : ListFiles::kExpenseItems;
}

void ItemListPage::loadList()
{
    // Cleared before reading: if the read throws, the box still shows the previous text, and the
    // false flag stops RzButton11Click from saving that text into the newly checked file.
    m_loaded = false;
    const QString text = ListFiles::readNormalized(ListFiles::listPath(m_programDir, checkedFile()));
    // Splitting and joining leaves LF as the only line end, so line indexes and the document's
    // block numbers agree.
    ui->Memo2->setPlainText(ItemLines::toText(ItemLines::fromText(text)));
    m_loaded = true;
}

// Counts blocks, not displayed rows, so word wrap does not shift the index.
int ItemListPage::currentLine() const
{
    return ui->Memo2->textCursor().blockNumber();
}

void ItemListPage::showLines(const QStringList& lines, int line, int column)
{
    ui->Memo2->setPlainText(ItemLines::toText(lines));
    const QTextBlock block = ui->Memo2->document()->findBlockByNumber(line);
    QTextCursor cursor(block);
    // A block's length includes its separator, so length - 1 is the end of the text: for "abc" a
    // column of 7 becomes 3. The caret is set last because setPlainText resets it.
    cursor.setPosition(block.position() + std::min(column, block.length() - 1));
    ui->Memo2->setTextCursor(cursor);
}

void ItemListPage::RzButton5Click()
{
    QStringList lines = ItemLines::fromText(ui->Memo2->toPlainText());
    const int n = currentLine();
    if (!ItemLines::moveUp(lines, n))
        return;
    // Read before showLines replaces the text, so the caret keeps its column while it follows the
    // moved entry.
    const int column = ui->Memo2->textCursor().positionInBlock();
    showLines(lines, n - 1, column);
    ui->Memo2->setFocus();
}

void ItemListPage::RzButton8Click()
{
    QStringList lines = ItemLines::fromText(ui->Memo2->toPlainText());
    const int n = currentLine();
    if (!ItemLines::moveDown(lines, n))
        return;
    const int column = ui->Memo2->textCursor().positionInBlock();
    showLines(lines, n + 1, column);
    ui->Memo2->setFocus();
}

void ItemListPage::RzButton9Click()
{
    const auto entry = InputBox::ask(this, inputCaption(), inputPrompt(), QStringLiteral("--"));
    if (!entry)
        return;
    QStringList lines = ItemLines::fromText(ui->Memo2->toPlainText());
    const int line = ItemLines::append(lines, *entry);
    // Just after the added text: the end of its line, or the start of the empty line after it.
    showLines(lines, line, int(lines.at(line).size()));
}

void ItemListPage::RzButton10Click()
{
    QStringList lines = ItemLines::fromText(ui->Memo2->toPlainText());
    const int n = currentLine();
    // The empty line after the last entry holds nothing to delete.
    if (n >= ItemLines::entryCount(lines))
        return;
    const auto answer = MessageBoxes::titled(
        QStringLiteral("系统提示"), QStringLiteral("确定要删除该项目吗？删除后不可恢复！"),
        MessageBoxes::Icon::Critical, {MessageBoxes::Button::Yes, MessageBoxes::Button::No},
        MessageBoxes::Button::No);
    if (answer != MessageBoxes::Button::Yes)
        return;
    ItemLines::remove(lines, n);
    showLines(lines, std::min(n, int(lines.size()) - 1), 0);
}

void ItemListPage::RzButton11Click()
{
    if (!m_loaded) {
        MessageBoxes::note(QStringLiteral("保存失败！"));
        return;
    }
    try {
        // The target is the file of the button checked now, which matches the text because
        // switching buttons reloads the box. On failure the edits stay in the box.
        ListFiles::save(ListFiles::listPath(m_programDir, checkedFile()), ui->Memo2->toPlainText());
    } catch (const LedgerError& error) {
        qCWarning(zbData).noquote() << "item list not saved:" << error.text();
        MessageBoxes::note(QStringLiteral("保存失败！"));
        return;
    }
    MessageBoxes::note(QStringLiteral("保存成功！"));
}
