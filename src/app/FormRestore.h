#pragma once

#include "LedgerBackups.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

class QPushButton;
class QTableWidget;

// The modal window "从备份恢复": the copies in backup/ with their date, entry
// count, size and state; "恢复" puts the chosen intact copy in place of the
// ledger after the user's yes, the current ledger saved as a copy first.
class FormRestore final : public QDialog
{
    Q_OBJECT
public:
    FormRestore(const QString& ledgerPath, const QByteArray& key, QWidget* parent = nullptr);

    // Whether a copy was put in place: the program must then open the ledger anew.
    bool restored() const { return m_restored; }

    // The state column's text: "完好", "已损坏", "版本较新".
    static QString stateText(LedgerBackups::State state);
    // A file size as the list shows it: "36 KB", "1.5 MB".
    static QString sizeText(qint64 bytes);

private slots:
    void buttonRestoreClick();

private:
    void fillGrid();
    void selectionChanged();

    QString m_ledgerPath;
    QByteArray m_key;
    QList<LedgerBackups::Copy> m_copies;
    bool m_restored = false;
    QTableWidget* gridBackups = nullptr;
    QPushButton* buttonRestore = nullptr;
    QPushButton* buttonClose = nullptr;
};
