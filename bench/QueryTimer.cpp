/*
 * Drives the query page through its own widgets and measures one search from the click until the
 * grid's viewport and the total label have painted. The constructor finds the controls once by
 * object name. open() sets a filter that takes everything, query() runs a search and checks its
 * outcome, and totalAlone() times only the summing, on the dataset and dates that search left
 * behind. It therefore needs a query() before it.
 */
#include "QueryTimer.h"

#include "BenchCheck.h"
#include "DataGrid.h"
#include "JournalQuery.h"
#include "TDataModule2.h"
#include "TextRules.h"
#include "TForm1.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using BenchCheck::child;
using BenchCheck::expect;

QueryTimer::QueryTimer(TForm1& window, TDataModule2& data)
    : m_window(window), m_data(data), m_direction(child<QComboBox>(window, "ComboBox5")),
      m_item(child<QComboBox>(window, "ComboBox6")), m_member(child<QComboBox>(window, "ComboBox7")),
      m_remark(child<QLineEdit>(window, "Edit3")), m_start(child<QDateEdit>(window, "DateTimePicker2")),
      m_end(child<QDateEdit>(window, "DateTimePicker3")), m_search(child<QPushButton>(window, "RzButton6")),
      m_totalLine(child<QLabel>(window, "Label12"))
{
    m_watch = std::make_unique<PaintWatch>(
        QList<QWidget*>{child<DataGrid>(window, "DBGrid1")->viewport(), m_totalLine});
}

void QueryTimer::open()
{
    child<QAction>(m_window, "N5")->trigger();
    m_direction->setEditText(QString());
    m_item->setEditText(JournalQuery::kAll);
    m_member->setEditText(JournalQuery::kAll);
    m_remark->clear();
}

Stopwatch::Timing QueryTimer::query(const QDate& start, const QDate& end)
{
    m_start->setDate(start);
    m_end->setDate(end);
    // A date edit keeps its date within its minimum and maximum, so reading both back proves that
    // the asked range is searched.
    expect(m_start->date() == start && m_end->date() == end, "the query page takes the dates");
    // Emptied before the clock starts, so an earlier query's caption cannot pass the checks below.
    m_totalLine->clear();
    m_watch->arm();
    const Stopwatch clock;
    m_search->click();
    m_watch->waitForAll("the query");
    const Stopwatch::Timing timing = clock.elapsed();
    m_lastStart = start;
    m_lastEnd = end;

    const Dataset& result = m_data.ADOQuery1();
    m_rows = result.recordCount();
    expect(child<DataGrid>(m_window, "DBGrid1")->model()->rowCount() == m_rows,
           "the journal grid shows every row of the result");
    const QString caption = m_totalLine->text();
    // Chopping 元 off the caption of an empty sum leaves the text before the number. From
    // "累计：12.50元" the parse below then gets "12.50".
    const QString prefix = JournalQuery::totalCaption(QString()).chopped(1);
    expect(caption.startsWith(prefix) && caption.endsWith(QStringLiteral("元")) &&
               caption.size() > prefix.size() + 1,
           "the total line is written");
    const auto total = TextRules::parseDecimal(caption.mid(prefix.size()).chopped(1), true);
    expect(total.has_value(), "the total line holds a number");
    m_total = *total;
    return timing;
}

Stopwatch::Timing QueryTimer::totalAlone()
{
    JournalFilter filter;
    filter.item = JournalQuery::kAll;
    filter.member = JournalQuery::kAll;
    filter.start = m_lastStart;
    filter.end = m_lastEnd;
    const Stopwatch clock;
    const QString total = JournalQuery::total(m_data.ADOQuery1(), filter);
    const Stopwatch::Timing timing = clock.elapsed();
    expect(!total.isEmpty(), "the total of the result");
    return timing;
}
