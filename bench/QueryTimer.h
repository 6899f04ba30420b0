#pragma once

#include "PaintWatch.h"
#include "Stopwatch.h"

#include <memory>
#include <QDate>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TDataModule2;
class TForm1;

// The " 查 账 " page driven through its controls as a user drives it: the
// filter set, then its 查询 button, timed until the journal grid has painted
// the result and the total line is written. A wrong outcome throws LedgerError.
class QueryTimer final
{
public:
    QueryTimer(TForm1& window, TDataModule2& data);

    // Shows the page (N5) and sets a filter of every entry: no direction, all
    // items and members, no remark.
    void open();
    Stopwatch::Timing query(const QDate& start, const QDate& end);
    // JournalQuery::total of the last query's result, on its own.
    Stopwatch::Timing totalAlone();

    int lastRowCount() const { return m_rows; }
    // The sum the total line shows ("累计：…元"), as a number.
    double lastTotal() const { return m_total; }

private:
    TForm1& m_window;
    TDataModule2& m_data;
    QComboBox* m_direction;
    QComboBox* m_item;
    QComboBox* m_member;
    QLineEdit* m_remark;
    QDateEdit* m_start;
    QDateEdit* m_end;
    QPushButton* m_search;
    QLabel* m_totalLine;
    std::unique_ptr<PaintWatch> m_watch;
    QDate m_lastStart;
    QDate m_lastEnd;
    int m_rows = 0;
    double m_total = 0;
};
