#pragma once

#include "RecycleBin.h"

#include <QDialog>

class QPushButton;
class QTableView;
class TDataModule2;
class UndoStack;

// The modal window "回收站": the deleted entries, latest first; "恢复" puts the
// selected ones back into the journal, "清空回收站" forgets all of them after
// the user's yes.
class FormRecycleBin final : public QDialog
{
    Q_OBJECT
public:
    explicit FormRecycleBin(TDataModule2& dataModule, QWidget* parent = nullptr);
    ~FormRecycleBin() override;

    // Whether an entry went back into the journal: the journal and the balance line are read again then.
    bool journalChanged() const { return m_journalChanged; }

private slots:
    void buttonRestoreClick();
    void buttonEmptyBinClick();

private:
    class Model;
    void fillGrid();

    RecycleBin m_bin;
    UndoStack& m_undo;
    Model* m_model = nullptr;
    bool m_journalChanged = false;
    QTableView* gridBin = nullptr;
    QPushButton* buttonRestore = nullptr;
    QPushButton* buttonEmptyBin = nullptr;
    QPushButton* buttonClose = nullptr;
};
