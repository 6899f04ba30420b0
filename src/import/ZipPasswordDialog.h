#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// The modal "请输入解压密码" box of a locked ZIP bill: a password field, where
// each service shows its bill's password, and after a wrong one a line saying so.
class ZipPasswordDialog final : public QDialog
{
    Q_OBJECT
public:
    // fileName names the ZIP; again says the last password was wrong.
    ZipPasswordDialog(const QString& fileName, bool again, QWidget* parent = nullptr);

    QString password() const;

    // Asks and returns the password typed; false when the user gave up.
    static bool ask(QWidget* parent, const QString& fileName, bool again, QString& password);

private:
    QLineEdit* m_password = nullptr;
};
