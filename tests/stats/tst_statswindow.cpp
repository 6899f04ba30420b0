/*
 * Drives the statistics page of the running program through menu entries, keys and combo box
 * texts, then compares what the shared grid shows with sums worked out by hand. init() builds a
 * temporary ledger, a message box recorder and the program on top of them before every test and
 * every data row, and cleanup() drops them in reverse. Apart from the check of the untouched page,
 * each test triggers N14, which shows the page. Results are read back from the grid's model, and
 * what one action leaves there is the starting point of the next.
 */
#include "Colors.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "ExactSum.h"
#include "MessageBoxRecorder.h"
#include "ProgramFixture.h"
#include "RunningProgram.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"
#include "Typing.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using Widths = QList<int>;

// The statistics page inside the real main window: the grouped sums of the
// " 查 询 " menu, the comparison of both directions, and the grid they share
// with the balance summary.
class TestStatsWindow : public QObject, protected ProgramFixture
{
    Q_OBJECT

    QWidget* page() { return w<QWidget>("TabSheet9"); }
    DataGrid* grid() { return w<DataGrid>("DBGrid2"); }
    QComboBox* comparisonUnit() { return w<QComboBox>("ComboBox9"); }
    // The balance summary fills this same dataset, so before the first statistics statement it
    // still holds that summary's SQL and rows.
    Dataset& stats() { return m_program->data().ADOQuery_tongji(); }

    // The grid as the user sees it: titles, and each row's texts joined by "|".
    QStringList titles()
    {
        QStringList names;
        for (int c = 0; c < grid()->model()->columnCount(); ++c)
            names << grid()->model()->headerData(c, Qt::Horizontal).toString();
        return names;
    }
    // Reads the model rather than the painted cells, so it also works while the grid is hidden.
    // Two columns holding "2013" and "5200" give "2013|5200"; an empty result gives an empty list.
    QStringList rows()
    {
        QStringList texts;
        const QAbstractItemModel* model = grid()->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->index(r, c).data().toString();
            texts << cells.join(QLatin1Char('|'));
        }
        return texts;
    }
    // Widths of the first count columns from left to right: each visual position is mapped to its
    // logical index, so a moved column is measured where it is seen. Callers leave out the last
    // column, whose width is not checked.
    Widths widths(int count)
    {
        Widths sizes;
        for (int position = 0; position < count; ++position)
            sizes << grid()->horizontalHeader()->sectionSize(
                grid()->horizontalHeader()->logicalIndex(position));
        return sizes;
    }
    // Narrows every column, as a user dragging the borders would, and the width
    // a new result's columns start with, so only widths set by the page show 100.
    void narrowColumns()
    {
        // Without the smaller default, columns created for a new result could have a width the
        // page did not choose; without the loop, widths left by the previous result could pass for
        // newly set ones.
        grid()->horizontalHeader()->setDefaultSectionSize(30);
        for (int c = 0; c < grid()->model()->columnCount(); ++c)
            grid()->setColumnWidth(c, 30);
    }
    // Picks or types the comparison unit as the user would.
    void typeComparisonUnit(const QString& text)
    {
        comparisonUnit()->lineEdit()->clear();
        typeText(comparisonUnit()->lineEdit(), text);
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        // The recorder has to exist before the program starts, so that a box shown during startup
        // is counted too; the check at the end of init() relies on that.
        m_boxes = std::make_unique<MessageBoxRecorder>();
        m_folder->setOpening(QStringLiteral("2013-01-01"), 100.0, QStringLiteral("现金"));
        const auto add = [this](const char* date, const char* direction, const char* item, double amount,
                                const char* member) {
            m_folder->addEntry(QString::fromUtf8(date), QString::fromUtf8(direction), QString::fromUtf8(item),
                               amount, QString::fromUtf8(member));
        };
        // The sums expected below come from these seven entries. Two expenses share 2013-01-10 and
        // give 30 + 12.5 = 42.5, while 0.1 + 0.2 in February has to read 0.3. The single entry of
        // 2012 gives the yearly and monthly results a second year.
        add("2012-11-11", "支", "餐饮", 8, "妈妈");
        add("2013-01-10", "支", "餐饮", 30, "爸爸");
        add("2013-01-15", "收", "工资", 5000, "爸爸");
        add("2013-01-10", "支", "餐饮", 12.5, "爸爸");
        add("2013-02-02", "支", "交通", 0.1, "妈妈");
        add("2013-02-20", "支", "交通", 0.2, "妈妈");
        add("2013-02-25", "收", "奖金", 200, "妈妈");
        m_program = std::make_unique<RunningProgram>(*m_folder);
        QVERIFY(m_program->started());
        QCOMPARE(m_boxes->count(), 0);
    }
    void cleanup()
    {
        // The program was started on the folder's ledger, so it goes before the folder does.
        m_program.reset();
        m_boxes.reset();
        m_folder.reset();
    }

    void controlsBeforeTheFirstShowing()
    {
        // isVisible() would be false anyway while the page is not showing. isHidden() and
        // isVisibleTo() tell whether the grid itself is hidden, whatever the state of its parents.
        QVERIFY(grid()->isHidden());
        QVERIFY(!grid()->isVisibleTo(page()));

        const auto caption = [this](const char* name) { return w<QLabel>(name)->text(); };
        QCOMPARE(caption("RzLine2"), QStringLiteral("按收支方向、时间跨度、成员、项目详细统计"));
        QVERIFY(w<QLabel>("RzLine2")->font().bold());
        QCOMPARE(caption("RzLine1"), QStringLiteral("按时间跨度进行收支对比"));
        QVERIFY(w<QLabel>("RzLine1")->font().bold());
        QCOMPARE(caption("Label32"), QStringLiteral("方向："));
        QCOMPARE(caption("Label33"), QStringLiteral("时间跨度："));
        QCOMPARE(caption("RzLabel2"), QStringLiteral("请选择时间跨度计量单位："));

        const auto items = [](QComboBox* box) {
            QStringList texts;
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
            return texts;
        };
        auto* direction = w<QComboBox>("ComboBox10");
        auto* unit = w<QComboBox>("ComboBox8");
        QCOMPARE(items(direction), (QStringList{"收", "支"}));
        QCOMPARE(direction->currentText(), QStringLiteral("支"));
        QCOMPARE(items(unit), (QStringList{"日", "月", "年"}));
        QCOMPARE(unit->currentText(), QStringLiteral("月"));
        // The order differs from the other unit box, which starts with 日, and nothing is
        // preselected: index -1 with an empty text.
        QCOMPARE(items(comparisonUnit()), (QStringList{"月", "日", "年"}));
        QCOMPARE(comparisonUnit()->currentIndex(), -1);
        QVERIFY(comparisonUnit()->currentText().isEmpty());
        for (QComboBox* box : {direction, unit, comparisonUnit()})
            QVERIFY(box->isEditable());

        auto* button = w<QPushButton>("RzMenuButton1");
        QCOMPARE(button->text(), QStringLiteral(" 查 询 "));
        QVERIFY(button->menu());
        QCOMPARE(button->menu()->objectName(), QStringLiteral("PopupMenu1"));
        // Object name and text are joined so that one comparison covers both as well as the order,
        // in which N15 comes last.
        QStringList entries;
        for (QAction* entry : button->menu()->actions())
            entries << entry->objectName() + QLatin1Char(' ') + entry->text();
        QCOMPARE(entries, (QStringList{"N16 显示结果为：时间跨度+金额", "N17 显示结果为：时间跨度+成员+金额",
                                       "N18 显示结果为：时间跨度+项目+金额",
                                       "N15 显示结果为：时间跨度+项目+成员+金额"}));

        QStringList order;
        QWidget* first = direction;
        QWidget* next = first;
        // The focus chain is a ring through the whole window, so the walk ends when it is back at
        // the direction box, and widgets outside the page are skipped on the way.
        do {
            // Every control of the page that Tab stops at; a combo box's line edit is part of the box.
            const bool ownPart = qobject_cast<QComboBox*>(next->parentWidget()) != nullptr;
            if (page()->isAncestorOf(next) && !ownPart && (next->focusPolicy() & Qt::TabFocus))
                order << next->objectName();
            next = next->nextInFocusChain();
        } while (next != first);
        QCOMPARE(order, (QStringList{"ComboBox10", "ComboBox8", "RzMenuButton1", "DBGrid2", "ComboBox9"}));
    }

    void showingListsExpenseByMonthItemAndMember()
    {
        trigger("N14");
        QCOMPARE(w<QStackedWidget>("RzPageControl2")->currentWidget(), page());
        QVERIFY(grid()->isVisible());
        QCOMPARE(grid()->geometry(), QRect(0, 0, 425, page()->height()));
        QCOMPARE(grid()->dataset(), &stats());
        QCOMPARE(titles(), (QStringList{"月份", "项目", "成员", "收支金额"}));
        // Expense only, newest month first. The income entries of January and February are left
        // out, and the two January expenses become one row because month, item and member agree.
        QCOMPARE(rows(),
                 (QStringList{"2013-02|交通|妈妈|0.3", "2013-01|餐饮|爸爸|42.5", "2012-11|餐饮|妈妈|8"}));
        QCOMPARE(widths(3), (Widths{100, 120, 120}));
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(QApplication::focusWidget(), w<QWidget>("ComboBox10"));

        // Amounts right-aligned in the grid's font; rows painted by the row painter.
        const QModelIndex sum = grid()->model()->index(0, 3);
        QVERIFY(Qt::Alignment(sum.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignRight);
        QCOMPARE(grid()->font(), DataGrid::gridFont());
        // The viewport is grabbed because visualRect() gives viewport coordinates, so a cell's
        // position can be used directly as a pixel position in the image.
        const QImage shot = grid()->viewport()->grab().toImage();
        const auto colour = [&](int row) {
            const QRect cell = grid()->visualRect(grid()->model()->index(row, 2));
            return shot.pixelColor(cell.right() - 4, cell.center().y());
        };
        // Row 0 is the selected one. Row 1 has the even colour because rows count from one here,
        // which makes it the second; row 2 keeps the palette's base colour.
        QCOMPARE(colour(0), Colors::selectedRow);
        QCOMPARE(colour(1), Colors::evenRow);
        QCOMPARE(colour(2), grid()->palette().color(QPalette::Base));

        // The grid keeps to the left edge and the whole height as the window grows.
        m_program->form().resize(823, 700);
        QCOMPARE(grid()->geometry(), QRect(0, 0, 425, page()->height()));
        QVERIFY(page()->height() > 600);
    }

    // The widths list is one shorter than the columns list, since the last column's width is left
    // open.
    void menuEntryRunsItsLayout_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<Widths>("widths");

        QTest::newRow("income by year")
            << "收"
            << "年"
            << "N16" << QStringList{"年份", "收支金额"} << QStringList{"2013|5200"} << Widths{100};
        // Ordinary spaces and a tab around the texts are ignored, so these select 收 and 月.
        QTest::newRow("blanks around direction and unit")
            << " 收 "
            << "\t月 "
            << "N17" << QStringList{"月份", "成员", "收支金额"}
            << QStringList{"2013-02|妈妈|200", "2013-01|爸爸|5000"} << Widths{100, 120};
        QTest::newRow("day keys by 日期") << "支"
                                          << "日"
                                          << "N18" << QStringList{"日期", "项目", "收支金额"}
                                          << QStringList{"2013-02-20|交通|0.2", "2013-02-02|交通|0.1",
                                                         "2013-01-10|餐饮|42.5", "2012-11-11|餐饮|8"}
                                          << Widths{100, 120};
        // Pasted into the statement as text, this direction would make the condition true for
        // every entry. No rows under the usual titles show that it is compared as one plain value.
        QTest::newRow("a quote in the direction matches nothing")
            << "支' or '1'='1"
            << "月"
            << "N15" << QStringList{"月份", "项目", "成员", "收支金额"} << QStringList{}
            << Widths{100, 120, 120};
    }
    void menuEntryRunsItsLayout()
    {
        QFETCH(QString, direction);
        QFETCH(QString, unit);
        QFETCH(QString, entry);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, rows);
        QFETCH(Widths, widths);

        trigger("N14");
        narrowColumns();
        // Changing direction and unit alone runs nothing.
        typeText(w<QComboBox>("ComboBox10")->lineEdit(), QStringLiteral("x"));
        // setEditText() takes any text, including blanks and quotes that match no item of the
        // list.
        w<QComboBox>("ComboBox10")->setEditText(direction);
        w<QComboBox>("ComboBox8")->setEditText(unit);
        QCOMPARE(titles(), (QStringList{"月份", "项目", "成员", "收支金额"}));

        trigger(entry.toLatin1().constData());
        QCOMPARE(titles(), columns);
        // The fetched locals rows and widths hide the methods of the same names, hence this->.
        QCOMPARE(this->rows(), rows);
        QCOMPARE(this->widths(widths.size()), widths);
        QCOMPARE(m_boxes->count(), 0);
    }

    // Covers both starting points: a grid that still holds the balance summary, and one that
    // already holds a statistics result.
    void otherUnitRunsNothingAndKeepsTheGrid()
    {
        // Shown first with such a unit, the grid keeps the balance summary's last sum.
        const QString balanceSql = stats().sql();
        const QStringList balance = rows();
        QVERIFY(!balance.isEmpty());
        w<QComboBox>("ComboBox8")->setEditText(QStringLiteral("周"));
        trigger("N14");
        QVERIFY(grid()->isVisible());
        QCOMPARE(stats().sql(), balanceSql);
        QCOMPARE(rows(), balance);

        w<QComboBox>("ComboBox8")->setEditText(QStringLiteral("月"));
        trigger("N17");
        const QStringList byMember = rows();
        // The unit has to match as a whole, so 月份 fails although it begins with 月. The ideographic
        // space U+3000 is not stripped like the blanks accepted elsewhere, though
        // QString::trimmed() would remove it. If N15 ran, a fourth column would appear.
        for (const QString& unit : {QStringLiteral("月份"), QString(), QStringLiteral("\u3000月")}) {
            w<QComboBox>("ComboBox8")->setEditText(unit);
            trigger("N15");
            QCOMPARE(titles(), (QStringList{"月份", "成员", "收支金额"}));
            QCOMPARE(rows(), byMember);
        }
        QCOMPARE(m_boxes->count(), 0);
    }

    void comparisonPutsIncomeBesideExpense()
    {
        // The comparison covers all entries, so the one of 2012 would add a row to the month and
        // year results. Six entries remain.
        m_folder->exec(QStringLiteral("delete from shouzhi where 日期 < '2013-01-01'"));
        trigger("N14");
        narrowColumns();
        // Picked from the list: the first item, "月".
        comparisonUnit()->setFocus();
        // With no current item, Down moves from index -1 to index 0, and counts as a choice by the
        // user.
        QTest::keyClick(comparisonUnit(), Qt::Key_Down);
        QCOMPARE(comparisonUnit()->currentText(), QStringLiteral("月"));
        QCOMPARE(titles(), (QStringList{"时间", "方向", "收支金额"}));
        // Newest month first, and within a month 支 before 收. The period column is titled 时间 here
        // but 日期 when the unit is the day.
        QCOMPARE(rows(),
                 (QStringList{"2013-02|支|0.3", "2013-02|收|200", "2013-01|支|42.5", "2013-01|收|5000"}));
        QCOMPARE(widths(1), Widths{100});

        typeComparisonUnit(QStringLiteral("日"));
        QCOMPARE(titles(), (QStringList{"日期", "方向", "收支金额"}));
        // Six entries make five rows, as the two expenses of 2013-01-10 fall into one.
        QCOMPARE(rows().size(), 5);
        QCOMPARE(rows().first(), QStringLiteral("2013-02-25|收|200"));

        typeComparisonUnit(QStringLiteral(" 年 "));
        // Expense is 42.5 + 0.3 = 42.8 and income 5000 + 200 = 5200.
        QCOMPARE(rows(), (QStringList{"2013|支|42.8", "2013|收|5200"}));

        // A unit it does not know runs nothing.
        typeComparisonUnit(QStringLiteral("季"));
        QCOMPARE(rows(), (QStringList{"2013|支|42.8", "2013|收|5200"}));

        // A menu entry replaces the comparison again.
        trigger("N16");
        // N16 takes its direction and unit from the other two boxes, still 支 and 月, and not from
        // the comparison unit typed last.
        QCOMPARE(titles(), (QStringList{"月份", "收支金额"}));
        QCOMPARE(rows(), (QStringList{"2013-02|0.3", "2013-01|42.5"}));
        QCOMPARE(m_boxes->count(), 0);
    }

    void comparisonRunsOnlyForTheUser()
    {
        trigger("N14");
        const QStringList grouped = rows();
        // Three ways for code to change the box: its edit text, its index and its line edit. Qt
        // reports none of them as a user's edit or choice, so the grouped result has to stay.
        comparisonUnit()->setEditText(QStringLiteral("月"));
        comparisonUnit()->setCurrentIndex(2);
        comparisonUnit()->lineEdit()->setText(QStringLiteral("日"));
        QCOMPARE(titles(), (QStringList{"月份", "项目", "成员", "收支金额"}));
        QCOMPARE(rows(), grouped);
    }

    void refusedStatementShowsTheErrorAndAnEmptyGrid_data()
    {
        QTest::addColumn<bool>("comparison");
        QTest::newRow("menu entry") << false;
        QTest::newRow("comparison") << true;
    }
    void refusedStatementShowsTheErrorAndAnEmptyGrid()
    {
        QFETCH(bool, comparison);
        trigger("N14");
        // The grid must hold rows first, or the empty grid at the end would prove nothing.
        QVERIFY(!rows().isEmpty());
        // Stored by another program: an amount the exact sum cannot hold.
        const qint64 key = m_folder->addEntry(QStringLiteral("2013-03-01"), QStringLiteral("支"),
                                              QStringLiteral("餐饮"), 1e300, QStringLiteral("妈妈"));
        if (comparison)
            typeComparisonUnit(QStringLiteral("年"));
        else
            trigger("N16");
        // Exactly one box: the failure is reported once, whichever way the statement was started.
        QCOMPARE(m_boxes->count(), 1);
        const MessageBoxes::Request box = m_boxes->last();
        QCOMPARE(box.caption, MessageBoxes::applicationTitle());
        QCOMPARE(box.text, ExactSum::cannotHoldText(QString::number(key)) + QStringLiteral("。"));
        QCOMPARE(box.icon, MessageBoxes::Icon::Critical);
        QCOMPARE(box.buttons, QList<MessageBoxes::Button>{MessageBoxes::Button::Ok});
        // The rows of the earlier result are gone too, so old sums cannot be taken for the answer
        // to the refused statement.
        QCOMPARE(grid()->model()->rowCount(), 0);
        QVERIFY(grid()->isVisible());
    }
};

QTEST_MAIN(TestStatsWindow)
#include "tst_statswindow.moc"
