#pragma once

#include <memory>
#include <QWidget>

namespace Ui {
class PasswordPage;
}
class Dataset;
class KeyFile;

// The "登录密码修改" page: the current login password once, the new one twice.
class PasswordPage final : public QWidget
{
    Q_OBJECT
public:
    // passwords is the dataset of table userpwd (ADOQuery_admin); keyFile the
    // ledger's key-slot file, whose password slot a change seals anew (null for
    // an older folder, whose key lies in the settings file).
    explicit PasswordPage(Dataset& passwords, KeyFile* keyFile = nullptr, QWidget* parent = nullptr);
    ~PasswordPage() override;

private:
    void RzButton4Click();

    std::unique_ptr<Ui::PasswordPage> ui;
    Dataset& m_passwords;
    KeyFile* m_keyFile;
};
