/*
 * Carries the member list between its file and the edit box Memo4. Showing the page reads the file
 * into the box, and the button writes the box's whole text back to the same path. Text typed but
 * not saved is lost when the page is shown again, because the file's text replaces it.
 */
#include "MemberListPage.h"

#include "ui_MemberListPage.h"

#include "EnterKeyFilter.h"
#include "Guard.h"
#include "LedgerError.h"
#include "ListFiles.h"
#include "Logging.h"
#include "MessageBoxes.h"
#include "WindowLook.h"

MemberListPage::MemberListPage(const QString& programDir, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::MemberListPage>()), m_programDir(programDir)
{
    ui->setupUi(this);
    WindowLook::paintBackground(this, Qt::white);
    // Enter moves the focus, so Ctrl+Enter is how a new line is typed.
    EnterKeyFilter::allowCtrlEnterLineBreak(ui->Memo4);
    connectGuarded(ui->RzButton16, &QPushButton::clicked, this, &MemberListPage::RzButton16Click);
}

// Defaulted here, not in the header, because unique_ptr can delete the Ui class only where its
// full definition is known.
MemberListPage::~MemberListPage() = default;

void MemberListPage::TabSheet10Show()
{
    guarded([this] {
        // Read before Memo4 is touched, so a read that throws leaves the box as it was.
        const QString text =
            ListFiles::readNormalized(ListFiles::listPath(m_programDir, ListFiles::kMembers));
        ui->Memo4->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    });
}

void MemberListPage::RzButton16Click()
{
    const auto box = [](const QString& text) {
        MessageBoxes::titled(QStringLiteral("提示"), text, MessageBoxes::Icon::None,
                             {MessageBoxes::Button::Ok}, MessageBoxes::Button::Ok);
    };
    try {
        ListFiles::save(ListFiles::listPath(m_programDir, ListFiles::kMembers), ui->Memo4->toPlainText());
    } catch (const LedgerError& error) {
        qCWarning(zbData).noquote() << "member list not saved:" << error.text();
        box(QStringLiteral("保存失败！"));
        return;
    }
    box(QStringLiteral("保存成功！"));
}
