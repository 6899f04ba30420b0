/*
 * Tests DataGrid on a real Dataset over a temporary ledger: the look of its rows, the columns it
 * shows, and how its selection and the dataset's current row follow each other. Apart from
 * rowLook(), which asks RowPainter directly, the tests build a GridFixture, act on the grid or the
 * dataset and check the other side. Colours and bold text are judged from pixels of grabbed
 * images, so those checks cover what is really painted.
 */
#include "DataGrid.h"
#include "Colors.h"
#include "Dataset.h"
#include "JournalWriter.h"
#include "Ledger.h"
#include "RowPainter.h"
#include "TempProgramFolder.h"

#include <memory>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Newest first, with 编号 settling the order within a date, so the entry the fixture adds last is
// row 0.
const QString kJournalSql = QStringLiteral("select * from shouzhi order by 日期 desc, 编号 desc");

// The titles in the order they are to be shown, with their widths in pixels. The query also
// returns 编号 and 是否必须, which are left out here and so must be hidden.
QList<QPair<QString, int>> journalColumns()
{
    return {{QStringLiteral("日期"), 70}, {QStringLiteral("方向"), 50}, {QStringLiteral("项目"), 180},
            {QStringLiteral("金额"), 50}, {QStringLiteral("成员"), 70}, {QStringLiteral("备注"), 360}};
}

// A ledger with some entries, its journal dataset and a grid showing it in a
// window that also holds a line edit (which takes the focus).
struct GridFixture
{
    // Fills the ledger, runs the query and only then gives the dataset to the grid, which gets its
    // preset columns before that. With presetColumns false the grid is left to show whatever the
    // query returns.
    explicit GridFixture(int entries, bool presetColumns = true, QSize size = QSize(900, 300))
    {
        // One transaction for all the entries, so that a test with 300 of them does not pay for a
        // commit each time.
        folder.exec(QStringLiteral("BEGIN"));
        // Entry i is dated i days after 2024-01-01 with the amount 10 + i, so every row has its
        // own date. With three entries, row 0 shows 2024-01-03 and 12, and row 2 shows 2024-01-01
        // and 10.
        for (int i = 0; i < entries; ++i)
            folder.addEntry(QDate(2024, 1, 1).addDays(i).toString(QStringLiteral("yyyy-MM-dd")),
                            i % 2 ? QStringLiteral("收") : QStringLiteral("支"), QStringLiteral("餐饮"),
                            10 + i, QStringLiteral("爸爸"),
                            QStringLiteral("同样的备注 abcdefghijklmnopqrstuvwxyz"));
        folder.exec(QStringLiteral("COMMIT"));
        // The dataset works on a connection of its own; the one used for filling is closed first.
        folder.closeLedger();
        ledger = folder.openLedger();
        dataset = std::make_unique<Dataset>(*ledger);
        dataset->setBaseTable(QStringLiteral("shouzhi"), QStringLiteral("编号"));
        dataset->runQuery(kJournalSql);

        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(other);
        layout->addWidget(grid);
        if (presetColumns)
            grid->setPresetColumns(journalColumns());
        grid->setDataset(dataset.get());
        window.resize(size);
        window.show();
    }

    int column(const QString& name) const { return dataset->fieldIndex(name); }
    QModelIndex index(int row, const QString& name = QStringLiteral("备注")) const
    {
        return dataset->index(row, column(name));
    }
    // Walks the header by visual position, not by field number, so a column the user has moved
    // appears where it is seen; hidden columns are skipped.
    QStringList shownTitles() const
    {
        QStringList titles;
        const QHeaderView* header = grid->horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical))
                titles << dataset->headerData(logical, Qt::Horizontal).toString();
        }
        return titles;
    }
    // Gives -1 when no row is selected and also when several are, so a comparison with a row
    // number proves that it is the only one.
    int selectedRow() const
    {
        const QModelIndexList rows = grid->selectionModel()->selectedRows(column(QStringLiteral("日期")));
        return rows.size() == 1 ? rows.first().row() : -1;
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // window with its grid goes before the dataset, the dataset before its connection, and the
    // folder last. The layout makes the window the owner of the line edit and the grid.
    TempProgramFolder folder;
    std::unique_ptr<Ledger> ledger;
    std::unique_ptr<Dataset> dataset;
    QWidget window;
    QLineEdit* other = new QLineEdit;
    DataGrid* grid = new DataGrid;
};

QColor cellColour(const QImage& viewport, const QRect& cell)
{
    // Near the right end of the wide remark cell, clear of its text and lines.
    return viewport.pixelColor(cell.right() - 6, cell.center().y());
}

// How far right the text of a cell reaches: bold text of the same words is wider.
int inkRight(const QImage& image, const QRect& cell)
{
    const QColor background = cellColour(image, cell);
    int right = -1;
    for (int y = cell.top() + 1; y < cell.bottom(); ++y) {
        for (int x = cell.left() + 1; x < cell.right() - 1; ++x) {
            const QColor c = image.pixelColor(x, y);
            const int distance = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                                 qAbs(c.blue() - background.blue());
            // The distance adds up the differences of the three colour channels, from 0 to 765. On
            // white, black text gives 765 and counts, while a faint edge of 220, 220, 220 gives
            // 105 and does not. The result is measured from the cell's left edge, and stays -1
            // when no pixel counts.
            if (distance > 150)
                right = qMax(right, x - cell.left());
        }
    }
    return right;
}

} // namespace

// Qt Test runs these slots as tests, except that one ending in _data fills the table for the slot
// of the same name without the ending. The two names must therefore be changed together.
class DataGridTest final : public QObject
{
    Q_OBJECT
private slots:
    void rowLook_data();
    void rowLook();
    void paintsCurrentRowAndStripes_data();
    void paintsCurrentRowAndStripes();
    void presetColumnsShownInOrderAndWidth();
    void userColumnChangesOutliveReopening();
    void withoutPresetEveryColumnShows();
    void selectionFollowsDataset();
    void datasetFollowsSelection();
    void doubleClickAnywhere();
    void widestDateAndAmountFitTheirColumns_data();
    void widestDateAndAmountFitTheirColumns();
};

// Rows count from 0 but records from 1, so row 1 is record 2 and has the even colour. A currentRow
// of -1 means that no row is current.
void DataGridTest::rowLook_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<bool>("boldSelectedRow");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("bold");
    // The same colour that rowLook() passes to lookFor(). Odd records must come back with it, so
    // the two places have to agree.
    const QColor window(250, 250, 240);
    QTest::newRow("current row, journal grid") << 1 << 1 << true << Colors::selectedRow << true;
    QTest::newRow("current row, statistics grid") << 1 << 1 << false << Colors::selectedRow << false;
    QTest::newRow("record 1 is odd") << 0 << 1 << true << window << false;
    QTest::newRow("record 2 is even") << 1 << 0 << true << Colors::evenRow << false;
    QTest::newRow("record 3 is odd") << 2 << 1 << true << window << false;
    QTest::newRow("record 4 is even, no current row") << 3 << -1 << true << Colors::evenRow << false;
    // Row 3 would be striped as an even record; being current has to win over that.
    QTest::newRow("current even record is still green") << 3 << 3 << true << Colors::selectedRow << true;
}

void DataGridTest::rowLook()
{
    QFETCH(int, row);
    QFETCH(int, currentRow);
    QFETCH(bool, boldSelectedRow);
    QFETCH(QColor, background);
    QFETCH(bool, bold);
    const RowPainter::RowLook look =
        RowPainter::lookFor(row, currentRow, boldSelectedRow, QColor(250, 250, 240));
    QCOMPARE(look.background, background);
    QCOMPARE(look.bold, bold);
}

void DataGridTest::paintsCurrentRowAndStripes_data()
{
    QTest::addColumn<bool>("boldSelectedRow");
    QTest::newRow("journal grid") << true;
    QTest::newRow("statistics grid") << false;
}

// Three rows with the second current: white, green, white; then the first
// current: green, light blue, white. The green bar stays while another control
// has the focus, and only the journal grid writes it in bold.
void DataGridTest::paintsCurrentRowAndStripes()
{
    QFETCH(bool, boldSelectedRow);
    GridFixture f(3);
    f.grid->setRowPainter(boldSelectedRow);
    f.other->setFocus();
    const QColor white = f.grid->palette().color(QPalette::Base);

    f.dataset->setCurrentRow(1);
    // grab() paints the viewport at once, so there is no need to wait for a paint event. The image
    // does not follow later changes and has to be taken again after each one.
    QImage shot = f.grid->viewport()->grab().toImage();
    QCOMPARE(cellColour(shot, f.grid->visualRect(f.index(0))), white);
    QCOMPARE(cellColour(shot, f.grid->visualRect(f.index(1))), Colors::selectedRow);
    QCOMPARE(cellColour(shot, f.grid->visualRect(f.index(2))), white);
    // Same remark in every row: bold text reaches further right.
    const int selectedInk = inkRight(shot, f.grid->visualRect(f.index(1)));
    const int plainInk = inkRight(shot, f.grid->visualRect(f.index(0)));
    // Without this check, cells in which no text was found would both give -1 and pass as equal.
    QVERIFY(plainInk > 0);
    // Bold has to reach more than 5 pixels further, while without bold the same words must end at
    // the very same pixel.
    if (boldSelectedRow)
        QVERIFY2(selectedInk > plainInk + 5,
                 qPrintable(QStringLiteral("%1 vs %2").arg(selectedInk).arg(plainInk)));
    else
        QCOMPARE(selectedInk, plainInk);

    f.dataset->setCurrentRow(0);
    shot = f.grid->viewport()->grab().toImage();
    QCOMPARE(cellColour(shot, f.grid->visualRect(f.index(0))), Colors::selectedRow);
    QCOMPARE(cellColour(shot, f.grid->visualRect(f.index(1))), Colors::evenRow);
    QCOMPARE(cellColour(shot, f.grid->visualRect(f.index(2))), white);
    // Row 1 was current before; its text must be back at the plain width.
    QCOMPARE(inkRight(shot, f.grid->visualRect(f.index(1))), plainInk);

    // Column titles in money green.
    const QImage titles = f.grid->horizontalHeader()->grab().toImage();
    // The five columns before 备注 take 70 + 50 + 180 + 50 + 70 = 420 pixels, so x is 720, still
    // inside the 360 pixels of that title's section.
    const int x = f.grid->horizontalHeader()->sectionViewportPosition(f.column(QStringLiteral("备注"))) + 300;
    QCOMPARE(titles.pixelColor(x, titles.height() / 2), Colors::moneyGreen);
}

void DataGridTest::presetColumnsShownInOrderAndWidth()
{
    GridFixture f(2);
    const QStringList expected{QStringLiteral("日期"), QStringLiteral("方向"), QStringLiteral("项目"),
                               QStringLiteral("金额"), QStringLiteral("成员"), QStringLiteral("备注")};
    QCOMPARE(f.shownTitles(), expected);
    QVERIFY(f.grid->isColumnHidden(f.column(QStringLiteral("编号"))));
    QVERIFY(f.grid->isColumnHidden(f.column(QStringLiteral("是否必须"))));
    for (const auto& [name, width] : journalColumns())
        QCOMPARE(f.grid->columnWidth(f.column(name)), width);

    // The dataset reopens (journal reload): the same columns again.
    f.dataset->close();
    f.dataset->open();
    QCOMPARE(f.shownTitles(), expected);
    QVERIFY(f.grid->isColumnHidden(f.column(QStringLiteral("编号"))));
    QCOMPARE(f.grid->columnWidth(f.column(QStringLiteral("项目"))), 180);
}

void DataGridTest::userColumnChangesOutliveReopening()
{
    GridFixture f(2);
    QHeaderView* header = f.grid->horizontalHeader();
    // The user drags 备注 to the front and widens 金额.
    header->moveSection(header->visualIndex(f.column(QStringLiteral("备注"))), 0);
    header->resizeSection(f.column(QStringLiteral("金额")), 95);

    // Running the query again must bring back the user's order and widths, not those of the
    // preset.
    f.dataset->runQuery(kJournalSql);
    const QStringList expected{QStringLiteral("备注"), QStringLiteral("日期"), QStringLiteral("方向"),
                               QStringLiteral("项目"), QStringLiteral("金额"), QStringLiteral("成员")};
    QCOMPARE(f.shownTitles(), expected);
    QCOMPARE(f.grid->columnWidth(f.column(QStringLiteral("金额"))), 95);
    // Moving a column must not change its width.
    QCOMPARE(f.grid->columnWidth(f.column(QStringLiteral("备注"))), 360);
}

void DataGridTest::withoutPresetEveryColumnShows()
{
    GridFixture f(2, false);
    f.dataset->runQuery(QStringLiteral("select 日期 as 日期, sum(金额) as 金额 from shouzhi group by 日期"));
    QCOMPARE(f.shownTitles(), (QStringList{QStringLiteral("日期"), QStringLiteral("金额")}));
    // Set by position in the query's result: 1 is 金额 here.
    f.grid->setColumnWidthAt(1, 123);
    QCOMPARE(f.grid->columnWidth(1), 123);

    f.dataset->runQuery(kJournalSql);
    // The six columns of the journal plus 编号 and 是否必须, as no preset hides them.
    QCOMPARE(f.shownTitles().size(), 8);
}

void DataGridTest::selectionFollowsDataset()
{
    // So many rows in so low a window put row 250 out of sight, unless the grid scrolls to it.
    GridFixture f(300, true, QSize(400, 200));
    QCOMPARE(f.selectedRow(), 0);

    f.dataset->setCurrentRow(250);
    QCOMPARE(f.selectedRow(), 250);
    QCOMPARE(f.grid->currentIndex().row(), 250);
    QVERIFY(f.grid->viewport()->rect().intersects(f.grid->visualRect(f.index(250, QStringLiteral("日期")))));

    // A new query selects the dataset's current row (the first) again.
    f.dataset->runQuery(kJournalSql);
    QCOMPARE(f.dataset->currentRow(), 0);
    QCOMPARE(f.selectedRow(), 0);

    // Deleting the current row: the grid follows the dataset's new current row.
    f.dataset->setCurrentRow(5);
    // Taken before the deletion: row 6 moves up to row 5, and as the dates differ, its date
    // identifies it afterwards.
    const QString nextDate = f.dataset->displayText(6, f.column(QStringLiteral("日期")));
    // Made after the move to row 5, so that this change is not counted.
    QSignalSpy rowChanges(f.dataset.get(), &Dataset::currentRowChanged);
    const qint64 key = f.dataset->fieldKey();
    // Deletes the entry in the ledger alone; dropWritten() then tells the dataset which key and
    // row have gone.
    JournalWriter(*f.ledger, nullptr).remove(key);
    f.dataset->dropWritten(key, 5);
    QCOMPARE(f.dataset->recordCount(), 299);
    // The grid moving its own current row away from the vanishing row must not
    // reach the dataset: one change only, to the row that took its place.
    QCOMPARE(rowChanges.count(), 1);
    QCOMPARE(rowChanges.first().first().toInt(), 5);
    QCOMPARE(f.selectedRow(), f.dataset->currentRow());
    QCOMPARE(f.dataset->fieldText(QStringLiteral("日期")), nextDate);

    f.dataset->close();
    // A closed dataset has no rows, so nothing may stay selected.
    QCOMPARE(f.selectedRow(), -1);
}

void DataGridTest::datasetFollowsSelection()
{
    GridFixture f(5);
    // The mouse events below are aimed at positions in the viewport, so the window has to be on
    // screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, f.grid->visualRect(f.index(3)).center());
    QCOMPARE(f.dataset->currentRow(), 3);
    QCOMPARE(f.selectedRow(), 3);

    f.grid->setFocus();
    QTest::keyClick(f.grid, Qt::Key_Up);
    QCOMPARE(f.dataset->currentRow(), 2);
    // Ctrl+End goes to the last of the five rows, which is row 4.
    QTest::keyClick(f.grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(f.dataset->currentRow(), 4);

    // A selection made by code has to reach the dataset just like a click or a key.
    f.grid->selectRow(1);
    QCOMPARE(f.dataset->currentRow(), 1);
}

void DataGridTest::doubleClickAnywhere()
{
    GridFixture f(2);
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QSignalSpy doubleClicks(f.grid, &DataGrid::doubleClicked);

    QTest::mouseDClick(f.grid->viewport(), Qt::LeftButton, {}, f.grid->visualRect(f.index(1)).center());
    QCOMPARE(doubleClicks.count(), 1);
    QCOMPARE(f.dataset->currentRow(), 1);

    const QRect lastRow = f.grid->visualRect(f.index(1));
    // Makes sure that there is empty space under the last row; otherwise the click 30 pixels below
    // it might not land in the viewport.
    QVERIFY(lastRow.bottom() + 40 < f.grid->viewport()->height());
    QTest::mouseDClick(f.grid->viewport(), Qt::LeftButton, {},
                       QPoint(lastRow.center().x(), lastRow.bottom() + 30));
    QCOMPARE(doubleClicks.count(), 2);
    // A double click below the rows is reported too, but leaves the current row as it was.
    QCOMPARE(f.dataset->currentRow(), 1);
}

void DataGridTest::widestDateAndAmountFitTheirColumns_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("date") << QStringLiteral("日期") << QStringLiteral("2026-12-16");
    QTest::newRow("amount 12345.6") << QStringLiteral("金额") << QStringLiteral("12345.6");
    QTest::newRow("amount 1570.55") << QStringLiteral("金额") << QStringLiteral("1570.55");
}

// The grid's font writes the widest date and a seven-character amount within
// the journal's column widths, in bold on the current row, inside the text
// margins the style keeps in a cell, so none of them ends in an ellipsis.
void DataGridTest::widestDateAndAmountFitTheirColumns()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    // Starts without entries, so that the two added here are the only rows; the query is run again
    // afterwards to load them.
    GridFixture f(0);
    f.folder.addEntry(QStringLiteral("2026-12-16"), QStringLiteral("支"), QStringLiteral("餐饮"), 1570.55,
                      QStringLiteral("妈妈"));
    f.folder.addEntry(QStringLiteral("2026-12-15"), QStringLiteral("收"), QStringLiteral("工资"), 12345.6,
                      QStringLiteral("爸爸"));
    f.folder.closeLedger();
    f.dataset->runQuery(kJournalSql);
    f.grid->setRowPainter(true);

    // Finds the row by the text shown, which also checks the format: if 12345.6 were shown as
    // 12345.60, no row would match and the test would fail.
    int row = -1;
    for (int r = 0; r < f.dataset->rowCount(); ++r)
        if (f.index(r, field).data().toString() == text)
            row = r;
    QVERIFY(row >= 0);
    // The current row is the one written in bold, and so the one that needs the most room.
    f.dataset->setCurrentRow(row);
    QCOMPARE(f.grid->columnWidth(f.column(field)), field == QStringLiteral("日期") ? 70 : 50);

    const QRect cell = f.grid->visualRect(f.index(row, field));
    // The margin Qt's item delegates keep on either side of a text. With a metric of 2 it is 3,
    // which leaves 44 of 50 pixels for the words.
    const int margin = f.grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, f.grid) + 1;
    QFont bold = f.grid->font();
    bold.setBold(true);
    const qreal width = QFontMetricsF(bold).horizontalAdvance(text);
    QVERIFY2(width <= cell.width() - 2 * margin,
             qPrintable(QStringLiteral("%1 in %2 - 2 × %3").arg(width).arg(cell.width()).arg(margin)));

    // Chinese text in the CJK face itself, large enough to stay crisp.
    const QFontInfo face(f.grid->font());
    QCOMPARE(face.family(), QStringLiteral("Noto Sans CJK SC"));
    QVERIFY(face.pixelSize() >= 11);
    QCOMPARE(QFontInfo(f.grid->horizontalHeader()->font()).family(), QStringLiteral("Noto Sans CJK SC"));
}

// Returns 0 when all tests pass, so the caller can use the result as an exit code.
int runDataGridTest(int argc, char** argv)
{
    DataGridTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DataGridTest.moc"
