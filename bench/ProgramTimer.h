#pragma once

#include "Stopwatch.h"
#include <memory>

#include <QDate>
#include <QObject>
#include <QPointer>

class DataGrid;
class ProgramCopy;
class ProgramStart;
class QAction;
class TDataModule2;
class TForm1;

// Drives the real main window under the running platform (offscreen in the
// benchmark) through the functions its handlers call, and times each action
// from its first call until the window has processed what it caused. A wrong
// outcome throws LedgerError, so a broken action is
// never reported as a fast one.
class ProgramTimer final : public QObject
{
    Q_OBJECT
public:
    struct StartUp
    {
        Stopwatch::Timing passwordCheck; // the login window's own check, before start-up
        Stopwatch::Timing dataModule;    // connection, probes, datasets open from creation
        Stopwatch::Timing show;  // main window: build, page, journal reload, balance, first grid paint
        Stopwatch::Timing total; // from the accepted password to the journal grid painted
    };

    ProgramTimer(const ProgramCopy& folder, const QString& password);
    ~ProgramTimer() override;

    // Ends a running program first, then starts one through the program's own
    // start-up order, with the login answered: lock, settings, login, data
    // module, main window built and shown.
    StartUp startUp();
    void stop();

    // Peak resident memory just before the first login was accepted (kB):
    // Qt and the password check's working memory.
    qint64 peakBeforeStartKb() const { return m_peakBeforeStartKb; }

    Stopwatch::Timing journalReload();
    Stopwatch::Timing balanceSummary();
    // Add, modify and delete run on one entry of their own, so a cycle leaves
    // the journal as it was.
    Stopwatch::Timing add(const QDate& date);
    Stopwatch::Timing modify(const QDate& date);
    Stopwatch::Timing remove();

    int entryCount() const;

    // The running main window and its data module, for the timers of the other pages.
    TForm1& form() const;
    TDataModule2& data() const;
    const QString& folder() const { return m_folder; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void settle();
    int rowOfKey(qint64 key) const;
    QString dateAt(int row) const;
    // The expense sum the balance line shows, and a check of how a write moved it.
    double shownExpense() const;
    void expectExpenseChange(double before, double change) const;
    void expect(bool condition, const char* what) const;

    QString m_folder;
    QString m_password;
    std::unique_ptr<ProgramStart> m_program;
    QPointer<QAction> m_balance;
    QPointer<DataGrid> m_grid;
    int m_gridPaints = 0;
    qint64 m_entryKey = 0;
    qint64 m_peakBeforeStartKb = -1;
    int m_boxes = 0;
};
