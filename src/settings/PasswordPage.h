#pragma once

#include <memory>
#include <QWidget>

namespace Ui {
class PasswordPage;
}
class TDataModule2;

// The "登录密码修改" page: the current login password once, the new one twice.
class PasswordPage final : public QWidget
{
    Q_OBJECT
public:
    explicit PasswordPage(TDataModule2& data, QWidget* parent = nullptr);
    ~PasswordPage() override;

private:
    void RzButton4Click();

    std::unique_ptr<Ui::PasswordPage> ui;
    TDataModule2& m_data;
};
