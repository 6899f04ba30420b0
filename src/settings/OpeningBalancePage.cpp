/*
 * Shows the opening date, amount and remark for editing and saves all three together. The setters
 * fill the fields from outside, and the button hands the fields' current contents to
 * OpeningBalance::save. A successful save ends the program, while a failed one leaves the page
 * open with its input.
 */
#include "OpeningBalancePage.h"

#include "ui_OpeningBalancePage.h"

#include "AmountKeyFilter.h"
#include "AppExit.h"
#include "Guard.h"
#include "LedgerError.h"
#include "Logging.h"
#include "MessageBoxes.h"
#include "OpeningBalance.h"
#include "TextRules.h"
#include "WindowLook.h"

OpeningBalancePage::OpeningBalancePage(Ledger& ledger, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::OpeningBalancePage>()), m_ledger(ledger)
{
    ui->setupUi(this);
    WindowLook::paintBackground(this, Qt::white);
    // Stays in the box until setOpeningRemark replaces it; without that call, a save stores this
    // text as the remark.
    ui->Memo3->setPlainText(OpeningBalance::designedRemark());
    AmountKeyFilter::install(ui->Edit7);
    connectGuarded(ui->RzButton12, &QPushButton::clicked, this, &OpeningBalancePage::RzButton12Click);
}

OpeningBalancePage::~OpeningBalancePage() = default;

QDate OpeningBalancePage::openingDate() const
{
    return ui->DateTimePicker4->date();
}

void OpeningBalancePage::setOpeningDate(const QDate& date)
{
    ui->DateTimePicker4->setDate(date);
}

void OpeningBalancePage::setOpeningAmount(const QString& amount)
{
    ui->Edit7->setText(TextRules::withoutExponent(amount));
}

void OpeningBalancePage::setOpeningRemark(const QString& remark)
{
    ui->Memo3->setPlainText(remark);
}

void OpeningBalancePage::RzButton12Click()
{
    try {
        OpeningBalance::save(m_ledger, ui->DateTimePicker4->date(), ui->Edit7->text(),
                             ui->Memo3->toPlainText());
    } catch (const LedgerError& error) {
        qCWarning(zbData).noquote() << "opening balance not saved:" << error.text();
        MessageBoxes::note(QStringLiteral("对不起，保存失败！"));
        return;
    }
    // The note comes before quit() so that the user learns why the program closes.
    MessageBoxes::note(QStringLiteral("你已经成功更新初始金额！程序即将关闭，关闭后请重新打开程序。"));
    AppExit::quit();
}
