#pragma once

#include <memory>
#include <QDialog>
#include <QUrl>

namespace Ui {
class TForm3;
}
class LoginCheck;

// The login window: shown modally before anything else; accepted only after the
// right password.
class TForm3 final : public QDialog
{
    Q_OBJECT
public:
    TForm3(const QString& ledgerPath, const QByteArray& key, const QUrl& webAddress,
           QWidget* parent = nullptr);
    // With the check of a folder of either kind (LoginCheck).
    TForm3(std::unique_ptr<LoginCheck> login, const QUrl& webAddress, QWidget* parent = nullptr);

    // What the check that passed learnt: the password typed, the unsealed key.
    LoginCheck& login() { return *m_login; }
    ~TForm3() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void RzButton1Click();
    void RzButton2Click();
    void RzURLLabel1Click();

    std::unique_ptr<Ui::TForm3> ui;
    std::unique_ptr<LoginCheck> m_login;
    QUrl m_webAddress;
};
