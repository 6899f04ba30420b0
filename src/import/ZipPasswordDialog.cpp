/*
 * Asks for a ZIP's password in a modal dialog and hands the typed text back through ask(). The two
 * buttons only end exec() by accept() or reject(), and the field is read after that, while the
 * dialog still exists. The password is not checked here: again merely shows the line about a wrong
 * one, and each call starts with an empty field.
 */
#include "ZipPasswordDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ZipPasswordDialog::ZipPasswordDialog(const QString& fileName, bool again, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormZipPassword"));
    setWindowTitle(QStringLiteral("导入账单"));
    setModal(true);

    auto* prompt = new QLabel(QStringLiteral("请输入解压密码"), this);
    prompt->setObjectName(QStringLiteral("labelZipPrompt"));
    auto* file = new QLabel(QStringLiteral("压缩包：%1").arg(fileName), this);
    file->setObjectName(QStringLiteral("labelZipFile"));
    // With the default automatic format, a name such as "<b>a</b>.zip" would be rendered as
    // markup.
    file->setTextFormat(Qt::PlainText);
    file->setWordWrap(true);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("editZipPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    auto* wrong = new QLabel(QStringLiteral("密码不正确，请重新输入。"), this);
    wrong->setObjectName(QStringLiteral("labelZipWrong"));
    wrong->setStyleSheet(QStringLiteral("color: #c00000;"));
    // A hidden label takes no room in the layout, so a first request shows no gap.
    wrong->setVisible(again);
    auto* hint = new QLabel(QStringLiteral("微信支付账单：密码在微信“微信支付”公众号发来的账单消息里。\n"
                                           "支付宝账单：密码在支付宝 App 的消息（服务提醒）里。"),
                            this);
    hint->setObjectName(QStringLiteral("labelZipHint"));
    hint->setWordWrap(true);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("buttonZipOk"));
    // Enter in the password field then presses this button.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("buttonZipCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(file);
    layout->addWidget(m_password);
    layout->addWidget(wrong);
    layout->addWidget(hint);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    m_password->setFocus();
}

QString ZipPasswordDialog::password() const
{
    return m_password->text();
}

// password is written only on acceptance; cancelling or Esc leaves the caller's text as it was. An
// empty field can be accepted too, giving true with an empty password.
bool ZipPasswordDialog::ask(QWidget* parent, const QString& fileName, bool again, QString& password)
{
    ZipPasswordDialog dialog(fileName, again, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    password = dialog.password();
    return true;
}
