#include "TForm3.h"

#include "ui_TForm3.h"

#include "Colors.h"
#include "Guard.h"
#include "LoginCheck.h"
#include "MessageBoxes.h"
#include "SecretBytes.h"
#include "WebAddress.h"
#include "WindowLook.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace {
// Changes a copy of the label's own palette, so its other colours stay as they are.
void setLinkColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}
} // namespace

TForm3::TForm3(const QString& ledgerPath, const QByteArray& key, const QUrl& webAddress, QWidget* parent)
    : TForm3(std::make_unique<LoginCheck>(ledgerPath, key), webAddress, parent)
{
}

TForm3::TForm3(std::unique_ptr<LoginCheck> login, const QUrl& webAddress, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm3>()), m_login(std::move(login)), m_webAddress(webAddress)
{
    ui->setupUi(this);
    // Fixed single border, no caption buttons, no system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(394, 214);
    setModal(true);
    WindowLook::paintBackground(this, Qt::white);
    QFont link = ui->RzURLLabel1->font();
    link.setUnderline(true);
    ui->RzURLLabel1->setFont(link);
    setLinkColour(ui->RzURLLabel1, Colors::linkGreen);
    ui->Edit1->installEventFilter(this);

    connectGuarded(ui->RzButton1, &QPushButton::clicked, this, &TForm3::RzButton1Click);
    connectGuarded(ui->RzButton2, &QPushButton::clicked, this, &TForm3::RzButton2Click);
    connectGuarded(ui->RzURLLabel1, &ClickableLabel::clicked, this, &TForm3::RzURLLabel1Click);
    WindowLook::centreOnScreen(this);
}

TForm3::~TForm3() = default;

void TForm3::showEvent(QShowEvent* event)
{
    guarded([this, event] {
        QDialog::showEvent(event);
        if (!event->spontaneous())
            FormShow();
    });
}

void TForm3::FormShow()
{
    ui->Edit1->setFocus();
}

void TForm3::keyPressEvent(QKeyEvent* event)
{
    guarded([this, event] {
        // Esc does not close the login window; only "退  出" or the window manager's close does.
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    });
}

// An Accepted result survives the close; anything else becomes Rejected, which ProgramStart
// reports as LoggedOut.
void TForm3::closeEvent(QCloseEvent* event)
{
    guarded([this, event] {
        if (result() != QDialog::Accepted)
            setResult(QDialog::Rejected);
        event->accept();
        QDialog::closeEvent(event);
    });
}

bool TForm3::eventFilter(QObject* watched, QEvent* event)
{
    bool handled = false;
    guarded([&] {
        if (watched == ui->Edit1 && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Set before the check runs: if that throws, the guard ends it here and the key
                // still counts as used, so it does not travel on as a second Enter.
                handled = true;
                RzButton1Click();
                return;
            }
        }
        handled = QDialog::eventFilter(watched, event);
    });
    return handled;
}

void TForm3::RzButton1Click()
{
    QString typed = ui->Edit1->text();
    const bool passed = m_login->check(typed);
    SecretBytes::wipe(typed);
    if (passed) {
        ui->Edit1->clear();
        accept();
        return;
    }
    MessageBoxes::titled(QStringLiteral("警告"), QStringLiteral("你输入的密码有误，请重新输入！"),
                         MessageBoxes::Icon::None, {MessageBoxes::Button::Ok}, MessageBoxes::Button::Ok);
    ui->Edit1->clear();
    ui->Edit1->setFocus();
}

void TForm3::RzButton2Click()
{
    reject();
}

void TForm3::RzURLLabel1Click()
{
    // The link keeps its first colour when the address could not be opened.
    if (WebAddress::open(m_webAddress))
        setLinkColour(ui->RzURLLabel1, Colors::linkVisited);
}
