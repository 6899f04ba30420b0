#pragma once

#include "ProgramPlace.h"

#include <functional>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The installed program's first start, modal: "新建账簿" asks for the login
// password twice and makes the ledger in the data folder, then shows its
// recovery code; "使用已有的账簿文件夹..." takes a program folder made before
// and remembers it for later starts. Cancelling makes nothing.
class FormNewLedger final : public QDialog
{
    Q_OBJECT
public:
    // Shows a new recovery code; true when the user confirmed writing it down.
    using ShowCode = std::function<bool(const QString& groupedCode)>;

    FormNewLedger(const ProgramPlace& place, ShowCode showCode, QWidget* parent = nullptr);

    // The place to go on with once accepted: the new ledger's, or the folder picked.
    const ProgramPlace& chosen() const { return m_chosen; }

    // The plain hint under the password boxes for what was typed.
    static QString strengthHint(const QString& password);

    // Makes the ledger from the two boxes; accepts on success.
    void createLedger();
    // Takes folder as the program folder when it holds a ledger; accepts then.
    void useFolder(const QString& folder);

private:
    void pickFolder();
    void showRecoveryCode(QString& groupedCode);

    ProgramPlace m_place;
    ProgramPlace m_chosen;
    ShowCode m_showCode;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_again = nullptr;
    QLabel* m_strength = nullptr;
    QPushButton* m_create = nullptr;
};
