/*
 * Builds a modal window that shows one recovery code and can be accepted only while its check box
 * is ticked. The constructor ties the box to the button and the button to accept(); confirm() runs
 * the window and turns its result into true or false. Leaving it another way, such as with Escape,
 * gives false.
 */
#include "RecoveryCodeDialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

RecoveryCodeDialog::RecoveryCodeDialog(const QString& groupedCode, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormRecoveryCode"));
    setWindowTitle(QStringLiteral("恢复码"));
    setModal(true);

    auto* intro = new QLabel(QStringLiteral("账簿现在由登录密码加密保护。这是账簿的恢复码："), this);
    intro->setObjectName(QStringLiteral("labelRecoveryIntro"));
    auto* code = new QLabel(groupedCode, this);
    code->setObjectName(QStringLiteral("labelRecoveryCode"));
    // Plain text keeps the label from reading any part of the code as markup.
    code->setTextFormat(Qt::PlainText);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Scales the system's fixed-width font, so 10 points become 14.
    mono.setPointSizeF(mono.pointSizeF() * 1.4);
    mono.setBold(true);
    code->setFont(mono);
    code->setAlignment(Qt::AlignCenter);
    auto* advice =
        new QLabel(QStringLiteral("请现在把它抄在纸上，和电脑分开保管。恢复码只显示这一次。\n"
                                  "忘记登录密码时，只能用它重设密码（zhangbu-ledger reset-password）；"
                                  "没有登录密码也没有恢复码，谁也打不开这个账簿。"),
                   this);
    advice->setObjectName(QStringLiteral("labelRecoveryAdvice"));
    advice->setWordWrap(true);
    auto* written = new QCheckBox(QStringLiteral("我已经把恢复码抄下来了"), this);
    written->setObjectName(QStringLiteral("checkRecoveryWritten"));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("buttonRecoveryOk"));
    ok->setEnabled(false);
    // As the default button it answers Enter, but a press does nothing while the button is
    // disabled.
    ok->setDefault(true);
    // toggled carries the new state, so taking the tick away disables the button again.
    connect(written, &QCheckBox::toggled, ok, &QPushButton::setEnabled);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addSpacing(8);
    layout->addWidget(code);
    layout->addSpacing(8);
    layout->addWidget(advice);
    layout->addWidget(written);
    layout->addLayout(buttons);
    setMinimumWidth(520);
}

bool RecoveryCodeDialog::confirm(const QString& groupedCode, QWidget* parent)
{
    RecoveryCodeDialog dialog(groupedCode, parent);
    // exec() blocks until the window closes; the dialog and the label with the code are destroyed
    // on return.
    return dialog.exec() == QDialog::Accepted;
}
