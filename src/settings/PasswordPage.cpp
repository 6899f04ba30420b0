/*
 * Changes the login password from three typed fields and ends the program once that has worked. A
 * refused change comes back as false and is reported in a message, after which the page stays open
 * with empty fields.
 */
#include "PasswordPage.h"

#include "ui_PasswordPage.h"

#include "AppExit.h"
#include "Dataset.h"
#include "Guard.h"
#include "KeyFile.h"
#include "LoginPassword.h"
#include "MessageBoxes.h"
#include "WindowLook.h"

PasswordPage::PasswordPage(Dataset& passwords, KeyFile* keyFile, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::PasswordPage>()), m_passwords(passwords), m_keyFile(keyFile)
{
    ui->setupUi(this);
    WindowLook::paintBackground(this, Qt::white);
    connectGuarded(ui->RzButton4, &QPushButton::clicked, this, &PasswordPage::RzButton4Click);
}

PasswordPage::~PasswordPage() = default;

void PasswordPage::RzButton4Click()
{
    // A database error leaves through guarded() before the fields are touched.
    QString current = ui->Edit4->text();
    QString newPassword = ui->Edit5->text();
    QString again = ui->Edit6->text();
    // With a key file the change goes through it, since its password slot has to follow the new
    // password; without one, only LoginPassword is involved.
    const bool changed = m_keyFile ? m_keyFile->changePassword(m_passwords, current, newPassword, again)
                                   : LoginPassword::change(m_passwords, current, newPassword, again);
    // The local copies are wiped as soon as the change has used them, before the message box holds
    // up the function for as long as it stays open.
    SecretBytes::wipe(current);
    SecretBytes::wipe(newPassword);
    SecretBytes::wipe(again);
    const QString text =
        changed ? QStringLiteral("你已成功更改系统登录密码!请牢记你的新密码。程序退出后请重新登录。")
                : QStringLiteral("你更改系统登录密码失败!请检查原密码是否正确、两次输入的新密码是否一致！");
    MessageBoxes::titled(QStringLiteral("提示"), text, MessageBoxes::Icon::None, {MessageBoxes::Button::Ok},
                         MessageBoxes::Button::Ok);
    ui->Edit4->clear();
    ui->Edit5->clear();
    ui->Edit6->clear();
    if (changed)
        AppExit::quit();
}
