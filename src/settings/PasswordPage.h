#pragma once

#include <memory>
#include <QWidget>

namespace Ui {
class PasswordPage;
}
class Dataset;

// The "登录密码修改" page: the current login password once, the new one twice.
class PasswordPage final : public QWidget
{
    Q_OBJECT
public:
    // passwords is the dataset of table userpwd (ADOQuery_admin).
    explicit PasswordPage(Dataset& passwords, QWidget* parent = nullptr);
    ~PasswordPage() override;

private:
    void RzButton4Click();

    std::unique_ptr<Ui::PasswordPage> ui;
    Dataset& m_passwords;
};
