/*
 * Starts the real program inside the benchmark process, logs in by itself and times start-up and
 * the journal's actions. startUp comes first, since the other measurements work on the window and
 * data module it creates. add, modify and remove form a chain over one entry, passed along in
 * m_entryKey, whose expense goes up by 35.5, then by 0.5, and down by 36, so the ledger's sum ends
 * where it began. Checks run after the clock has been read, and a failed one throws.
 */
#include "ProgramTimer.h"

#include "DataGrid.h"
#include "JournalEntry.h"
#include "LedgerError.h"
#include "MessageBoxes.h"
#include "ProcessMemory.h"
#include "ProgramCopy.h"
#include "ProgramStart.h"
#include "TDataModule2.h"
#include "TextRules.h"
#include "TForm1.h"

#include <cstdio>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtMath>

namespace {

constexpr int kShowTimeoutMs = 60000;

// The direction is fixed to "支" because the callers check the change in the expense sum.
EntryValues entry(const QDate& date, const QString& item, const QString& amount)
{
    return {date,
            QStringLiteral("支"),
            item,
            amount,
            QStringLiteral("妈妈"),
            QStringLiteral("是"),
            QStringLiteral("bench")};
}

} // namespace

ProgramTimer::ProgramTimer(const ProgramCopy& folder, const QString& password)
    : m_folder(folder.path()), m_password(password)
{
    // Nothing may block: every box is answered at once and reported, since the
    // benchmark's actions are not meant to raise any.
    MessageBoxes::setResponder([this](const MessageBoxes::Request& request) {
        // Counted so that add, modify and remove can fail when a box appeared during the action.
        ++m_boxes;
        std::fprintf(stderr, "zhangbu-bench: message box \"%s\": %s\n", qPrintable(request.caption),
                     qPrintable(request.text));
        // Yes is preferred where offered, so that a question lets the action go on.
        return request.buttons.contains(MessageBoxes::Button::Yes) ? MessageBoxes::Button::Yes
                                                                   : MessageBoxes::Button::Ok;
    });
}

ProgramTimer::~ProgramTimer()
{
    // Stops the program while the responder is still set, so a box raised during shutdown is
    // answered. The responder captures this and must be cleared before the object goes.
    stop();
    MessageBoxes::setResponder({});
}

void ProgramTimer::stop()
{
    // The window goes before the data module its pages work on, the lock last.
    m_program.reset();
    // Objects released through deleteLater are destroyed here, not at some later point inside a
    // timed action.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ProgramTimer::expect(bool condition, const char* what) const
{
    if (!condition)
        throw LedgerError(QStringLiteral("unexpected outcome: %1").arg(QLatin1String(what)));
}

// Valid only after startUp has created m_program; there is no null check.
TForm1& ProgramTimer::form() const
{
    return *m_program->form();
}

TDataModule2& ProgramTimer::data() const
{
    return *m_program->data();
}

// Only counts; the event goes on to the grid, which still paints.
bool ProgramTimer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && m_grid && watched == m_grid->viewport())
        ++m_gridPaints;
    return QObject::eventFilter(watched, event);
}

void ProgramTimer::settle()
{
    QCoreApplication::processEvents();
}

ProgramTimer::StartUp ProgramTimer::startUp()
{
    // An earlier run must be gone first, or the new one would meet it as a second copy.
    stop();
    QDir::setCurrent(m_folder);
    StartUp times;
    Stopwatch sincePassword;
    Stopwatch step;
    bool accepted = false;
    // The peak is negative until the first accepted login records it, so later starts leave the
    // memory mark alone.
    const bool firstStart = m_peakBeforeStartKb < 0;

    // The login window runs its own event loop inside start-up: answer it by
    // polling for the active modal window.
    QTimer poll;
    poll.setInterval(1);
    connect(&poll, &QTimer::timeout, this, [&] {
        // No modal window yet, or one without the three login controls, just means trying again at
        // the next tick.
        QWidget* login = QApplication::activeModalWidget();
        if (!login || !login->isVisible())
            return;
        auto* edit = login->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        auto* enter = login->findChild<QPushButton*>(QStringLiteral("RzButton1"));
        auto* leave = login->findChild<QPushButton*>(QStringLiteral("RzButton2"));
        if (!edit || !enter || !leave)
            return;
        // Stopped before the click, since events handled during the password check could otherwise
        // fire the timer and enter this handler again.
        poll.stop();
        edit->setText(m_password);
        const Stopwatch check;
        enter->click();
        times.passwordCheck = check.elapsed();
        if (login->isVisible()) {
            // Refused: leave, so start-up returns and the run fails.
            leave->click();
            return;
        }
        if (firstStart) {
            m_peakBeforeStartKb = ProcessMemory::peakKb();
            // The password check's working memory is gone again; what follows
            // is the memory of the program with its journal.
            if (!ProcessMemory::resetPeak())
                std::fprintf(stderr,
                             "zhangbu-bench: the peak memory cannot be reset; it includes the login\n");
        }
        accepted = true;
        // Restarted last, so the memory bookkeeping above is not counted in the total.
        sincePassword.restart();
    });

    ProgramStart::Hooks hooks;
    hooks.loggedIn = [&] { step.restart(); };
    hooks.dataOpened = [&](TDataModule2&) {
        times.dataModule = step.elapsed();
        step.restart();
    };
    hooks.beforeShow = [&](TForm1& window) {
        m_grid = window.findChild<DataGrid*>(QStringLiteral("DBGrid1"));
        m_balance = window.findChild<QAction*>(QStringLiteral("Action1_chayue"));
        expect(m_grid && m_balance, "DBGrid1 and Action1_chayue exist");
        m_gridPaints = 0;
        // Installed before the window is shown, so the first paint cannot be missed.
        m_grid->viewport()->installEventFilter(this);
    };
    poll.start();
    m_program = std::make_unique<ProgramStart>(m_folder);
    const ProgramStart::Outcome outcome = m_program->run(hooks);
    poll.stop();
    // Both conditions are needed: the outcome speaks for start-up, the flag for the login having
    // been answered here.
    if (outcome != ProgramStart::Outcome::Running || !accepted)
        throw LedgerError(
            QStringLiteral("the program did not start (login refused, second copy or failure)"));

    // Shown means the journal grid has painted its rows once.
    QElapsedTimer wait;
    wait.start();
    // A timeout only ends the loop; the check on m_gridPaints below turns it into an error.
    while (m_gridPaints == 0 && wait.elapsed() < kShowTimeoutMs)
        QCoreApplication::processEvents();
    times.show = step.elapsed();
    times.total = sincePassword.elapsed();
    expect(m_gridPaints > 0, "the journal grid painted after show");
    // An empty ledger has no current row, hence -1 instead of 0.
    expect(data().ADOQuery1().keepsOrder() && data().ADOQuery1().currentRow() == (entryCount() > 0 ? 0 : -1),
           "the journal is shown newest first from its first row");
    const auto* balance = form().findChild<QLabel*>(QStringLiteral("Label39"));
    expect(balance && balance->text().endsWith(QStringLiteral("元")),
           "the balance line is filled at start-up");
    return times;
}

// Gives 0 before the program runs.
int ProgramTimer::entryCount() const
{
    return m_program && m_program->data() ? data().ADOQuery1().recordCount() : 0;
}

int ProgramTimer::rowOfKey(qint64 key) const
{
    // The program's own lookup, through the date index: a walk over every row
    // would read the whole journal into the column store and keep it there.
    Dataset& journal = data().ADOQuery1();
    const int row = journal.rowOfKey(key);
    const int column = journal.fieldIndex(QStringLiteral("编号"));
    // Accepts the row found only if it really holds the key, otherwise -1; remove depends on this
    // to prove that the entry is gone.
    return row >= 0 && journal.value(row, column).toLongLong() == key ? row : -1;
}

// NaN when the label is missing or its text is not a number. Every comparison with NaN is false,
// so expectExpenseChange then fails rather than passes.
double ProgramTimer::shownExpense() const
{
    const auto* label = form().findChild<QLabel*>(QStringLiteral("Label37"));
    return label ? TextRules::parseDecimal(label->text(), true).value_or(qQNaN()) : qQNaN();
}

void ProgramTimer::expectExpenseChange(double before, double change) const
{
    // From 100.00, adding 35.5 must show 135.50; the tolerance is half a cent.
    expect(qAbs(shownExpense() - before - change) < 0.005, "the balance line shows the new expense sum");
}

QString ProgramTimer::dateAt(int row) const
{
    const Dataset& journal = data().ADOQuery1();
    return journal.displayText(row, journal.fieldIndex(QStringLiteral("日期")));
}

Stopwatch::Timing ProgramTimer::journalReload()
{
    const int before = entryCount();
    const int paints = m_gridPaints;
    const Stopwatch clock;
    data().journalReloadFull();
    settle();
    const Stopwatch::Timing timing = clock.elapsed();
    // Row 0 must exist, so this needs a ledger with at least one entry.
    expect(entryCount() == before && data().ADOQuery1().currentRow() == 0, "the reload shows every entry");
    expect(m_gridPaints > paints, "the grid repainted after the reload");
    return timing;
}

Stopwatch::Timing ProgramTimer::balanceSummary()
{
    auto* label = form().findChild<QLabel*>(QStringLiteral("Label39"));
    // Cleared so that old text cannot satisfy the check below, and settled before the clock starts
    // so the clearing is not timed.
    label->clear();
    settle();
    const Stopwatch clock;
    m_balance->trigger();
    settle();
    const Stopwatch::Timing timing = clock.elapsed();
    expect(label->text().endsWith(QStringLiteral("元")), "the balance line is written");
    return timing;
}

// As "保存": append and post, journal reload, balance summary.
Stopwatch::Timing ProgramTimer::add(const QDate& date)
{
    const int before = entryCount();
    const int boxes = m_boxes;
    const double expense = shownExpense();
    const Stopwatch clock;
    // The key is kept for modify and remove, which find the entry by it.
    m_entryKey = JournalEntry::add(data().journal(),
                                   entry(date, QStringLiteral("餐饮--午餐"), QStringLiteral("35.5")));
    data().journalReload();
    m_balance->trigger();
    settle();
    const Stopwatch::Timing timing = clock.elapsed();
    expect(entryCount() == before + 1, "add writes one entry to the journal");
    expect(data().ADOQuery1().currentRow() == 0, "the reloaded journal starts at its first row");
    const int row = rowOfKey(m_entryKey);
    expect(row >= 0 && dateAt(row) == date.toString(Qt::ISODate), "the new entry is in the journal");
    // ISO dates sort as text in date order. In a list with the newest first, the row above may not
    // be older nor the row below newer; equal dates pass, and the first and last rows have one
    // neighbour fewer.
    expect((row == 0 || dateAt(row - 1) >= dateAt(row)) &&
               (row + 1 == entryCount() || dateAt(row + 1) <= dateAt(row)),
           "the new entry sits in date order");
    expectExpenseChange(expense, 35.5);
    expect(m_boxes == boxes, "no message box");
    return timing;
}

// As "保存修改" after a double-click loaded the entry: post the edit, balance
// summary, journal reload.
Stopwatch::Timing ProgramTimer::modify(const QDate& date)
{
    const int before = entryCount();
    const int boxes = m_boxes;
    const double expense = shownExpense();
    const Stopwatch clock;
    JournalEntry::modify(data().journal(), m_entryKey,
                         entry(date, QStringLiteral("餐饮--晚餐"), QStringLiteral("36")));
    m_balance->trigger();
    data().journalReload();
    settle();
    const Stopwatch::Timing timing = clock.elapsed();
    const int row = rowOfKey(m_entryKey);
    expect(entryCount() == before && row >= 0 && dateAt(row) == date.toString(Qt::ISODate),
           "modify changes the entry in place");
    // The amount went from 35.5 to 36, so modify has to follow add directly.
    expectExpenseChange(expense, 0.5);
    expect(m_boxes == boxes, "no message box");
    return timing;
}

// As "删除" on the selected row, answered Yes: delete it, balance summary.
Stopwatch::Timing ProgramTimer::remove()
{
    const int before = entryCount();
    const int boxes = m_boxes;
    // The user selects the row first; that is not part of the action.
    const int row = rowOfKey(m_entryKey);
    expect(row >= 0, "the entry to delete is in the journal");
    const double expense = shownExpense();
    // removeCurrent deletes whichever row is current, so the selection must be on the entry first.
    data().ADOQuery1().setCurrentRow(row);
    settle();
    const Stopwatch clock;
    JournalEntry::removeCurrent(data().journal());
    m_balance->trigger();
    settle();
    const Stopwatch::Timing timing = clock.elapsed();
    expect(entryCount() == before - 1 && rowOfKey(m_entryKey) < 0, "delete removes the entry");
    // Expects the amount modify left; straight after add the change would be -35.5 and the check
    // would fail.
    expectExpenseChange(expense, -36);
    expect(m_boxes == boxes, "no message box");
    m_entryKey = 0;
    return timing;
}
