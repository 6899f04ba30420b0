#pragma once

#include <QDialog>

// The modal window "恢复码": the ledger's new recovery code, shown once, the
// advice to write it down, and a confirmation that it was; "确定" waits for it.
class RecoveryCodeDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit RecoveryCodeDialog(const QString& groupedCode, QWidget* parent = nullptr);

    // Shows the code; true when the user confirmed writing it down.
    static bool confirm(const QString& groupedCode, QWidget* parent = nullptr);
};
