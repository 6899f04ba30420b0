/*
 * Drives a real query page window over a temporary ledger and checks what the user would see:
 * rows, total, message boxes, focus and the exported workbook. init() builds a new program folder
 * with ten fixed entries before a test or data row, and openPage() then loads the journal and
 * shows the page. Tests set the widgets through setFilter(), press the button with query(), and
 * read the result back from the same data module the page was given. Expected keys and sums are
 * worked out by hand from the entries in init(), so a change there shifts many of them. Entries a
 * test needs beyond those ten are added before openPage(), since the journal is loaded there.
 */
#include "Dataset.h"
#include "MessageBoxRecorder.h"
#include "QueryPage.h"
#include "QuickRanges.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"

#include <climits>
#include <memory>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using Keys = QList<qint64>;
// The range column of quickRangeSetsOnlyThePickers_data() carries a DateRange, and QTest stores
// column values by their metatype.
Q_DECLARE_METATYPE(DateRange)

// While it lives, exports of the page go to the temporary folder given and no
// spreadsheet program is found on the PATH but one the test puts in bin/: a
// workbook goes to the desktop's file handler, which the test stands in for.
class ExportPlace final
{
public:
    // The old PATH and TMPDIR are copied in the initialiser list, before the body overwrites them.
    // The handler is called by slot name, so the object passed in needs an invokable openUrl
    // taking a QUrl.
    ExportPlace(QObject& handler, const QString& scratch, const QString& temporary)
        : m_path(qgetenv("PATH")), m_tmpdir(qgetenv("TMPDIR"))
    {
        QDir(scratch).mkdir(QStringLiteral("bin"));
        // PATH is replaced, not extended, so a spreadsheet program installed on the machine
        // running the test cannot be picked up.
        qputenv("PATH", QFile::encodeName(QDir(scratch).filePath(QStringLiteral("bin"))));
        qputenv("TMPDIR", QFile::encodeName(temporary));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &handler, "openUrl");
    }
    // Environment and URL handler belong to the whole process, so they have to be put back before
    // the next test runs, also when a check fails and the test returns early.
    ~ExportPlace()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        qputenv("PATH", m_path);
        // qgetenv() returns a null array for a variable that was not set and an empty one for a
        // variable set to nothing. Telling them apart keeps an unset TMPDIR unset instead of
        // turning it into an empty one.
        if (m_tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_tmpdir);
    }
    // A copy would restore the environment a second time, possibly while another instance still
    // relies on its own settings.
    ExportPlace(const ExportPlace&) = delete;
    ExportPlace& operator=(const ExportPlace&) = delete;

private:
    QByteArray m_path;
    QByteArray m_tmpdir;
};

// The query page on a small invented journal: which entries a filter finds, the
// exact total, the failures, the pickers and the quick date ranges.
class TestQueryPage : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the desktop's file handler while a test exports.
    void openUrl(const QUrl& url) { m_opened << url; }

private:
    // What openUrl() received, in order. One test object serves the whole run, so init() has to
    // clear it.
    QList<QUrl> m_opened;
    // These four depend on each other from top to bottom: the data module opens the folder's
    // ledger and the page works on the data module's journal. cleanup() releases them in the
    // opposite order.
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<TDataModule2> m_data;
    std::unique_ptr<QueryPage> m_page;

    // Finds a widget by object name and type. findChild() returns null when either does not match,
    // and the accessors below are used without a check, so renaming a widget of the page crashes
    // the tests that use it.
    template <class T> T* w(const char* name) { return m_page->findChild<T*>(QLatin1String(name)); }
    QComboBox* direction() { return w<QComboBox>("ComboBox5"); }
    QComboBox* item() { return w<QComboBox>("ComboBox6"); }
    QComboBox* member() { return w<QComboBox>("ComboBox7"); }
    QLineEdit* remark() { return w<QLineEdit>("Edit3"); }
    QDateEdit* start() { return w<QDateEdit>("DateTimePicker2"); }
    QDateEdit* end() { return w<QDateEdit>("DateTimePicker3"); }
    QLabel* total() { return w<QLabel>("Label12"); }
    Dataset& journal() { return m_data->ADOQuery1(); }

    // The journal is reloaded without a filter first, so the page starts with all entries listed.
    // A QVERIFY that fails here leaves only this helper; the calling test carries on, though it is
    // marked as failed.
    void openPage()
    {
        m_data = std::make_unique<TDataModule2>(m_folder->ledgerPath(), m_folder->key());
        m_data->journalReload();
        m_page = std::make_unique<QueryPage>(m_data->journal(), m_folder->path());
        m_page->show();
        // Widgets report hasFocus() only in an active window, and many tests check where the focus
        // is.
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    }
    // Writes into the edit fields without moving the focus. That matters because the item and
    // member pickers refill and fall back to 全部 when they receive it, which would wipe the texts
    // set here.
    void setFilter(const QString& dir, const QString& it, const QString& mem, const QString& rem,
                   const QDate& from, const QDate& to)
    {
        direction()->setEditText(dir);
        item()->setEditText(it);
        member()->setEditText(mem);
        remark()->setText(rem);
        start()->setDate(from);
        end()->setDate(to);
    }
    // click() triggers the button without giving it the focus, as a mouse click could. Any focus
    // change seen afterwards therefore comes from the page itself.
    void query() { w<QPushButton>("RzButton6")->click(); }
    // Returns the 编号 of the listed rows in ascending order, so tests can compare which entries
    // were found apart from how they are sorted. The order itself is checked in
    // resultComesOldestDateFirst().
    Keys resultKeys()
    {
        Keys keys;
        const int column = journal().fieldIndex(QStringLiteral("编号"));
        for (int row = 0; row < journal().recordCount(); ++row)
            keys << journal().value(row, column).toLongLong();
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    static QStringList items(QComboBox* box)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }
    // Returns the key of the new entry. Tests keep it when a message or a row has to be matched to
    // that very entry.
    qint64 add(const char* date, const char* dir, const char* it, double amount, const char* mem,
               const char* rem = "")
    {
        return m_folder->addEntry(QString::fromUtf8(date), QString::fromUtf8(dir), QString::fromUtf8(it),
                                  amount, QString::fromUtf8(mem), QString::fromUtf8(rem));
    }

private slots:
    // QTest calls this before a test function and, for data-driven ones, before each data row.
    // Keys thus start again at 1, and what one row drops or deletes does not reach the next.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_boxes = std::make_unique<MessageBoxRecorder>();
        m_opened.clear();
        // 编号 1 to 10, in this order.
        add("2024-03-01", "支", "餐饮", 12.5, "爸爸", "早餐");
        add("2024-03-05", "支", "交通--公交", 2, "妈妈");
        add("2024-03-05", "收", "工资", 5000, "爸爸", "三月工资");
        add("2024-03-10", "支", "交通--打车", 30, "妈妈", "下雨 打车");
        add("2024-03-31", "收", "奖金", 200, "妈妈", "季度奖");
        add("2024-04-01", "支", "餐饮", 8, "爸爸");
        add("2024-02-29", "支", "餐饮", 9, "爸爸");
        // Plain SQL puts real nulls into 项目 and 备注. This is entry 8, which tells 全部 apart from an
        // empty item text in queryFindsAndSums_data().
        m_folder->exec(QStringLiteral("insert into shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                                      "values ('2024-03-15', '支', null, 7, '爸爸', '是', null)"));
        // 0.1 and 0.2 are chosen because adding them as doubles gives 0.30000000000000004, which
        // an exact total must not show.
        add("2024-05-01", "支", "零钱", 0.1, "妈妈");
        const qint64 last = add("2024-05-02", "支", "零钱", 0.2, "妈妈");
        // Guards the numbering that the expected key lists are written against: an entry inserted
        // or removed above fails here at once.
        QCOMPARE(last, qint64(10));
    }
    // Runs after a failed test too. The page goes first because it uses the journal owned by the
    // data module, and the folder last because the ledger lies in it.
    void cleanup()
    {
        m_page.reset();
        m_data.reset();
        m_boxes.reset();
        m_folder.reset();
    }

    // An empty QRect leaves the position unchecked, as for the plain captions. For the date
    // pickers the text column is not compared; their display format is checked instead.
    void controlsAsDesigned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << "DateTimePicker2" << QRect(105, 20, 89, 21) << "";
        QTest::newRow("end") << "DateTimePicker3" << QRect(208, 20, 89, 21) << "";
        QTest::newRow("direction") << "ComboBox5" << QRect(104, 58, 89, 21) << "支";
        QTest::newRow("item") << "ComboBox6" << QRect(284, 58, 185, 21) << "全部";
        QTest::newRow("member") << "ComboBox7" << QRect(105, 96, 89, 21) << "全部";
        QTest::newRow("remark") << "Edit3" << QRect(284, 96, 185, 21) << "";
        QTest::newRow("query") << "RzButton6" << QRect(560, 92, 80, 25) << "查询";
        QTest::newRow("export") << "RzButton7" << QRect(656, 92, 80, 25) << "导出结果";
        QTest::newRow("total") << "Label12" << QRect(565, 39, 184, 19) << "金额合计";
        QTest::newRow("range caption") << "Label8" << QRect() << "时间区间：";
        QTest::newRow("direction caption") << "Label9" << QRect() << "方向：";
        QTest::newRow("item caption") << "Label10" << QRect() << "项目：";
        QTest::newRow("member caption") << "Label11" << QRect() << "成员：";
        QTest::newRow("remark caption") << "Label13" << QRect() << "备注：";
        QTest::newRow("today") << "Label29" << QRect(304, 24, 30, 13) << "今天";
        QTest::newRow("yesterday") << "Label30" << QRect(332, 8, 30, 13) << "昨天";
        QTest::newRow("this month") << "Label27" << QRect(360, 24, 30, 13) << "本月";
        QTest::newRow("last month") << "Label28" << QRect(387, 8, 30, 13) << "上月";
        QTest::newRow("this year") << "Label25" << QRect(416, 24, 30, 13) << "今年";
        QTest::newRow("last year") << "Label26" << QRect(443, 8, 30, 13) << "去年";
    }
    void controlsAsDesigned()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        openPage();
        auto* widget = m_page->findChild<QWidget*>(name);
        QVERIFY(widget);
        // A default QRect has no width or height and so is not valid, which skips the comparison.
        if (geometry.isValid())
            QCOMPARE(widget->geometry(), geometry);
        if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), text);
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            QCOMPARE(button->text(), text);
        else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // An editable box can show a text that is not among its choices: item and member read
            // 全部 here while their lists are still empty, as initialStateAndTabOrder() confirms.
            QCOMPARE(combo->currentText(), text);
            QVERIFY(combo->isEditable());
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            QCOMPARE(edit->text(), text);
        else if (auto* picker = qobject_cast<QDateEdit*>(widget))
            QCOMPARE(picker->displayFormat(), QStringLiteral("yyyy-MM-dd"));
    }

    void initialStateAndTabOrder()
    {
        openPage();
        QCOMPARE(items(direction()), (QStringList{QStringLiteral("支"), QStringLiteral("收")}));
        QCOMPARE(item()->count(), 0);
        QCOMPARE(member()->count(), 0);

        QStringList order;
        QWidget* next = start();
        // The focus chain is a ring, so the walk ends when it is back at its first widget. It also
        // passes through the inner line edits of combo boxes and date pickers; the parent check
        // drops those, and the policy check drops labels.
        do {
            if (next->parentWidget() == m_page.get() && (next->focusPolicy() & Qt::TabFocus))
                order << next->objectName();
            next = next->nextInFocusChain();
        } while (next != start());
        QCOMPARE(order, (QStringList{"DateTimePicker2", "DateTimePicker3", "ComboBox5", "ComboBox6",
                                     "ComboBox7", "Edit3", "RzButton6", "RzButton7"}));
    }

    void lookOfTotalButtonAndLinks()
    {
        openPage();
        QCOMPARE(total()->font().families().value(0), QStringLiteral("宋体"));
        QVERIFY(total()->font().families().contains(QStringLiteral("Noto Serif CJK SC")));
        QCOMPARE(total()->font().pixelSize(), 19);

        // The query button: dark blue frame on a light face.
        const QImage button = w<QPushButton>("RzButton6")->grab().toImage();
        // The middle of the left edge lies on the frame, away from the corners; the pixel at (4,
        // 4) lies inside the frame on the face.
        QCOMPARE(button.pixelColor(0, button.height() / 2), QColor(0, 60, 116));
        QCOMPARE(button.pixelColor(4, 4), QColor(244, 244, 240));

        for (const char* name : {"Label25", "Label26", "Label27", "Label28", "Label29", "Label30"}) {
            auto* link = w<QLabel>(name);
            // Qt applies style sheet colours to a widget when it is polished, so this comes before
            // the palette is read.
            link->ensurePolished();
            QCOMPARE(link->palette().color(QPalette::WindowText), QColor(192, 220, 192));
            QCOMPARE(link->alignment(), Qt::AlignCenter);
            QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        }
    }

    void totalIsAsWideAsItsText_data()
    {
        QTest::addColumn<double>("amount"); // of each of the three entries found
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("designedPlace"); // in the page's designed 807 pixels
        // Three entries of 1.5 give 4.5, three of 833360006.48 give 2500080019.44, and three of
        // -4.1152263004115e-6 give -1.23456789012345E-5.
        QTest::newRow("a short total") << 1.5 << "累计：4.5元" << true;
        QTest::newRow("wider than the designed label") << 833360006.48 << "累计：2500080019.44元" << true;
        // As long as a total gets (sign, fifteen digits, exponent): longer than
        // the page leaves after the label's designed place.
        QTest::newRow("past the page's right edge")
            << -4.1152263004115e-6 << "累计：-1.23456789012345E-5元" << false;
    }
    // Sized to its text as the balance line's labels are: it keeps its designed
    // place while it fits and draws back from the page's right edge otherwise.
    void totalIsAsWideAsItsText()
    {
        QFETCH(double, amount);
        QFETCH(QString, caption);
        QFETCH(bool, designedPlace);
        for (const char* date : {"2024-08-01", "2024-08-02", "2024-08-03"})
            add(date, "支", "大额", amount, "爸爸");
        openPage();
        // Taken before the first query, so a label that grows or moves sideways must still keep
        // its vertical centre.
        const int centre = total()->geometry().center().y();
        setFilter(QStringLiteral("支"), QStringLiteral("大额"), QStringLiteral("全部"), QString(),
                  QDate(2024, 8, 1), QDate(2024, 8, 31));
        // The narrower page leaves less room to the right of the label. The query is repeated
        // after the resize, so the position checked is the one chosen for the current width.
        for (const int pageWidth : {807, 760}) {
            m_page->resize(pageWidth, m_page->height());
            query();
            QCOMPARE(m_boxes->count(), 0);
            QCOMPARE(total()->text(), caption);
            const QRect r = total()->geometry();
            const QString what =
                QStringLiteral("at %1, %2 wide in %3").arg(r.x()).arg(r.width()).arg(pageWidth);
            QVERIFY2(r.width() >= total()->fontMetrics().horizontalAdvance(caption), qPrintable(what));
            QVERIFY2(r.height() >= total()->fontMetrics().height(), qPrintable(what));
            // QRect::right() is left + width - 1, the last pixel covered, so it must be less than
            // the page width and not merely equal to it.
            QVERIFY2(r.left() >= 0 && r.right() < pageWidth, qPrintable(what));
            QCOMPARE(r.center().y(), centre);
            // 565 is the designed x from controlsAsDesigned_data(). It is compared at the designed
            // width alone, as at 760 a longer text may have to move.
            if (pageWidth == 807)
                QCOMPARE(r.x() == 565, designedPlace);
        }
    }

    void queryFindsAndSums_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("it");
        QTest::addColumn<QString>("mem");
        QTest::addColumn<QString>("rem");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("caption");
        const QDate first(2024, 3, 1);
        const QDate last(2024, 3, 31);

        // 12.5 + 2 + 30 + 7 = 51.5. Entry 8 has neither item nor remark, so neither 全部 nor an
        // empty remark may put a condition on its column.
        QTest::newRow("expenses of a month, entry without item included")
            << "支"
            << "全部"
            << "全部"
            << "" << first << last << Keys{1, 2, 4, 8} << "累计：51.5元";
        QTest::newRow("blanks around the texts")
            << "\t支 "
            << " 全部"
            << "全部\t"
            << "  " << first << last << Keys{1, 2, 4, 8} << "累计：51.5元";
        // An empty direction does not restrict, and income is added to expenses rather than set
        // off against them: 51.5 + 5000 + 200 = 5251.5.
        QTest::newRow("cleared direction adds both kinds")
            << ""
            << "全部"
            << "全部"
            << "" << first << last << Keys{1, 2, 3, 4, 5, 8} << "累计：5251.5元";
        // An emptied item is not the same as 全部: it still excludes a null 项目, as a LIKE pattern is
        // not true for null. The 7 of entry 8 drops out and 51.5 becomes 44.5.
        QTest::newRow("cleared item drops the entry without item")
            << "支"
            << ""
            << "全部"
            << "" << first << last << Keys{1, 2, 4} << "累计：44.5元";
        // The typed text must be contained in the stored one, not the other way round, and neither
        // 支 nor 收 contains 收支. A result without rows still gets a total of 0.
        QTest::newRow("both directions typed together") << "收支"
                                                        << "全部"
                                                        << "全部"
                                                        << "" << first << last << Keys{} << "累计：0元";
        QTest::newRow("start after end") << "支"
                                         << "全部"
                                         << "全部"
                                         << "" << last << first << Keys{} << "累计：0元";
        // Two entries fall on this single day: 2 + 5000 = 5002.
        QTest::newRow("start equals end")
            << ""
            << "全部"
            << "全部"
            << "" << QDate(2024, 3, 5) << QDate(2024, 3, 5) << Keys{2, 3} << "累计：5002元";
        // Entry 7 lies exactly on the start date and entry 6 on the end date; they add 9 and 8 to
        // the 5251.5 of March.
        QTest::newRow("bounds included") << ""
                                         << "全部"
                                         << "全部"
                                         << "" << QDate(2024, 2, 29) << QDate(2024, 4, 1)
                                         << Keys{1, 2, 3, 4, 5, 6, 7, 8} << "累计：5268.5元";
        QTest::newRow("single character finds several items")
            << "支"
            << "交"
            << "全部"
            << "" << first << last << Keys{2, 4} << "累计：32元";
        QTest::newRow("member by containment") << ""
                                               << "全部"
                                               << "妈"
                                               << "" << first << last << Keys{2, 4, 5} << "累计：232元";
        QTest::newRow("remark by containment") << "支"
                                               << "全部"
                                               << "全部"
                                               << "打车" << first << last << Keys{4} << "累计：30元";
        // 交%车 matches 交通--打车 but not 交通--公交, so a typed % has to reach the pattern unescaped.
        QTest::newRow("typed % keeps its meaning") << "支"
                                                   << "交%车"
                                                   << "全部"
                                                   << "" << first << last << Keys{4} << "累计：30元";
        // Each _ stands for exactly one character, so _月_资 fits 三月工资.
        QTest::newRow("typed _ keeps its meaning") << ""
                                                   << "全部"
                                                   << "全部"
                                                   << "_月_资" << first << last << Keys{3} << "累计：5000元";
        QTest::newRow("0.1 + 0.2 is exact")
            << "支"
            << "零钱"
            << "全部"
            << "" << QDate(2024, 5, 1) << QDate(2024, 5, 31) << Keys{9, 10} << "累计：0.3元";
    }
    void queryFindsAndSums()
    {
        QFETCH(QString, dir);
        QFETCH(QString, it);
        QFETCH(QString, mem);
        QFETCH(QString, rem);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(Keys, keys);
        QFETCH(QString, caption);
        openPage();
        setFilter(dir, it, mem, rem, from, to);
        // Puts the focus elsewhere first, so that finding it on the start date afterwards proves
        // that the query moved it.
        remark()->setFocus();
        query();
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(resultKeys(), keys);
        QCOMPARE(total()->text(), caption);
        // A successful query ends on the last row. Without any rows this compares with -1, meaning
        // no current row.
        QCOMPARE(journal().currentRow(), journal().recordCount() - 1);
        QVERIFY(start()->hasFocus());
        // The filter is read, never rewritten.
        QCOMPARE(direction()->currentText(), dir);
        QCOMPARE(item()->currentText(), it);
    }

    void resultComesOldestDateFirst()
    {
        // Entries 7 and 8 were added after later dates; 2 and 3 share a date.
        openPage();
        setFilter(QString(), QStringLiteral("全部"), QStringLiteral("全部"), QString(), QDate(2024, 2, 1),
                  QDate(2024, 4, 30));
        query();
        // Collected in display order, since resultKeys() would sort it away. Entries 2 and 3 share
        // 2024-03-05 and come in the order of their keys.
        Keys shown;
        const int column = journal().fieldIndex(QStringLiteral("编号"));
        for (int row = 0; row < journal().recordCount(); ++row)
            shown << journal().value(row, column).toLongLong();
        QCOMPARE(shown, (Keys{7, 1, 2, 3, 4, 8, 5, 6}));
    }

    void smallTotalInScientificForm()
    {
        add("2024-06-01", "支", "零头", 0.0000015, "爸爸");
        openPage();
        setFilter(QStringLiteral("支"), QStringLiteral("零头"), QStringLiteral("全部"), QString(),
                  QDate(2024, 6, 1), QDate(2024, 6, 1));
        query();
        QCOMPARE(total()->text(), QStringLiteral("累计：1.5E-6元"));
    }

    // With direction, item and member all blank after trimming, the button does nothing at all,
    // even though a remark and dates are given.
    void allThreeEmptyRunsNothing()
    {
        openPage();
        // The caption and row 3 are marks set by the test: neither is what a query would leave
        // behind, so finding them unchanged shows that nothing ran.
        total()->setText(QStringLiteral("累计：9元"));
        journal().setCurrentRow(3);
        const QString sql = journal().sql();
        setFilter(QString(), QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("早餐"),
                  QDate(2024, 3, 1), QDate(2024, 3, 31));
        remark()->setFocus();
        query();
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(journal().sql(), sql);
        QCOMPARE(journal().recordCount(), 10);
        QCOMPARE(journal().currentRow(), 3);
        QCOMPARE(total()->text(), QStringLiteral("累计：9元"));
        QVERIFY(remark()->hasFocus());
    }

    void failingQueryLeavesGridEmptyAndTotal_data()
    {
        QTest::addColumn<QString>("rem");
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QString>("engineText");
        // 20 000 CJK characters are 60 000 bytes, more than a pattern may hold.
        QTest::newRow("pattern the engine refuses")
            << QString(20000, QChar(0x4E2D)) << false << "LIKE or GLOB pattern too complex";
        QTest::newRow("journal table gone") << "" << true << "no such table: shouzhi";
    }
    void failingQueryLeavesGridEmptyAndTotal()
    {
        QFETCH(QString, rem);
        QFETCH(bool, dropTable);
        QFETCH(QString, engineText);
        openPage();
        setFilter(QStringLiteral("支"), QStringLiteral("全部"), QStringLiteral("全部"), QString(),
                  QDate(2024, 3, 1), QDate(2024, 3, 31));
        // A first query that succeeds leaves 51.5 on display. The failing one must keep that total
        // while the rows go away.
        query();
        QCOMPARE(total()->text(), QStringLiteral("累计：51.5元"));

        // The table is dropped only now, after the page has loaded and queried it, so the error
        // comes up in the second query.
        if (dropTable)
            m_folder->exec(QStringLiteral("drop table shouzhi"));
        remark()->setText(rem);
        remark()->setFocus();
        query();
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().icon, MessageBoxes::Icon::Critical);
        QVERIFY2(m_boxes->last().text.contains(engineText), qPrintable(m_boxes->last().text));
        // The dataset is closed, not just empty, so the rows of the earlier query cannot be taken
        // for the result of the failed one.
        QVERIFY(!journal().isOpen());
        QCOMPARE(journal().rowCount(), 0);
        QCOMPARE(total()->text(), QStringLiteral("累计：51.5元"));
        QVERIFY(remark()->hasFocus());
    }

    // The rows are found but cannot be added up. The total stops at the offending entry, makes it
    // the current row and names its key in the message, while the old caption and the focus stay.
    void amountTheSumCannotHoldStopsTheTotal()
    {
        add("2024-07-01", "支", "巨款", 1, "爸爸");
        // Placed between two ordinary amounts, so the current row tells a stop at this entry from
        // a walk that went on to the end.
        const qint64 huge = add("2024-07-02", "支", "巨款", 1e300, "爸爸");
        add("2024-07-03", "支", "巨款", 2, "爸爸");
        openPage();
        total()->setText(QStringLiteral("累计：9元"));
        setFilter(QStringLiteral("支"), QStringLiteral("巨款"), QStringLiteral("全部"), QString(),
                  QDate(2024, 7, 1), QDate(2024, 7, 31));
        remark()->setFocus();
        query();
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().icon, MessageBoxes::Icon::Critical);
        QVERIFY2(m_boxes->last().text.contains(QString::number(huge)), qPrintable(m_boxes->last().text));
        QCOMPARE(journal().recordCount(), 3);
        const int key = journal().fieldIndex(QStringLiteral("编号"));
        QCOMPARE(journal().value(journal().currentRow(), key).toLongLong(), huge);
        QCOMPARE(total()->text(), QStringLiteral("累计：9元"));
        QVERIFY(remark()->hasFocus());
    }

    void amountsStoredAsTextAreAddedRowByRow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption"); // empty: the total stops at that row
        // The entries before and after hold 1 and 2, so a text read as 12.5 gives 15.5 and one
        // read as 40 gives 43.
        QTest::newRow("a decimal with blanks around it") << " 12.5\t"
                                                         << "累计：15.5元";
        QTest::newRow("a whole number") << "40"
                                        << "累计：43元";
        QTest::newRow("no number") << "十二"
                                   << "";
    }
    void amountsStoredAsTextAreAddedRowByRow()
    {
        // A file another tool wrote without the program's checks on 金额.
        QFETCH(QString, text);
        QFETCH(QString, caption);
        add("2024-08-01", "支", "旧账", 1, "爸爸");
        const qint64 stored = add("2024-08-02", "支", "旧账", 0, "爸爸");
        add("2024-08-03", "支", "旧账", 2, "爸爸");
        // Has to come before the update, which the table's check on 金额 could otherwise refuse.
        m_folder->exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        m_folder->exec(
            QStringLiteral("update shouzhi set 金额 = '%1' where 编号 = %2").arg(text).arg(stored));
        openPage();
        total()->setText(QStringLiteral("累计：9元"));
        setFilter(QStringLiteral("支"), QStringLiteral("旧账"), QStringLiteral("全部"), QString(),
                  QDate(2024, 8, 1), QDate(2024, 8, 31));
        query();
        QCOMPARE(journal().recordCount(), 3);
        if (!caption.isEmpty()) {
            QCOMPARE(m_boxes->count(), 0);
            QCOMPARE(total()->text(), caption);
            // Row 2 is the last of the three: the whole result was added up.
            QCOMPARE(journal().currentRow(), 2);
            return;
        }
        QCOMPARE(m_boxes->count(), 1);
        // The message is written out for 十二, the one text with an empty caption. Another text that
        // cannot be added needs its own expected message here.
        QVERIFY2(
            m_boxes->last().text.contains(QStringLiteral("编号为 %1 的记录，金额“十二”无法累计").arg(stored)),
            qPrintable(m_boxes->last().text));
        // Row 1 is the entry with the bad text, as the rows come by date.
        QCOMPARE(journal().currentRow(), 1);
        QCOMPARE(total()->text(), QStringLiteral("累计：9元"));
    }

    // Showing the tab again sets the dates to the first of the current month up to today, clears
    // the total and focuses the start date. The typed texts and the rows found before stay, so the
    // rows no longer correspond to the dates shown.
    void showResetsDatesAndTotalOnly()
    {
        openPage();
        setFilter(QStringLiteral("收"), QStringLiteral("工"), QStringLiteral("爸爸"), QStringLiteral("三月"),
                  QDate(2024, 3, 1), QDate(2024, 3, 31));
        query();
        QCOMPARE(resultKeys(), Keys{3});
        remark()->setFocus();
        m_page->TabSheet2Show();
        const QDate today = QDate::currentDate();
        QCOMPARE(start()->date(), QDate(today.year(), today.month(), 1));
        QCOMPARE(end()->date(), today);
        QVERIFY(total()->text().isEmpty());
        QVERIFY(start()->hasFocus());
        QCOMPARE(direction()->currentText(), QStringLiteral("收"));
        QCOMPARE(item()->currentText(), QStringLiteral("工"));
        QCOMPARE(member()->currentText(), QStringLiteral("爸爸"));
        QCOMPARE(remark()->text(), QStringLiteral("三月"));
        QCOMPARE(resultKeys(), Keys{3});
    }

    void itemPickerRefillsForTheDirection_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QStringList>("choices");
        QTest::newRow("expense") << "支" << QStringList{"全部", "餐饮", "交通--公交", "交通--打车"};
        QTest::newRow("income, trimmed") << " 收\t" << QStringList{"全部", "工资", "奖金"};
        // Only a direction that is exactly 支 or 收 after trimming has items of its own; anything
        // else leaves 全部 as the single choice.
        QTest::newRow("other direction") << "收支" << QStringList{"全部"};
        QTest::newRow("no direction") << "" << QStringList{"全部"};
    }
    void itemPickerRefillsForTheDirection()
    {
        QFETCH(QString, dir);
        QFETCH(QStringList, choices);
        openPage();
        direction()->setEditText(dir);
        // A text that is in neither list, to show that the refill replaces whatever was typed.
        item()->setEditText(QStringLiteral("乱打的"));
        // The refill happens as the picker receives the focus, so the focus must be somewhere else
        // beforehand; focusing a widget that already has it sends no event.
        direction()->setFocus();
        item()->setFocus(Qt::TabFocusReason);
        QCOMPARE(items(item()), choices);
        QCOMPARE(item()->currentText(), QStringLiteral("全部"));
        QCOMPARE(m_boxes->count(), 0);
    }

    void memberPickerRefills()
    {
        openPage();
        direction()->setEditText(QStringLiteral("收"));
        member()->setEditText(QStringLiteral("舅舅"));
        member()->setFocus(Qt::TabFocusReason);
        QCOMPARE(items(member()), (QStringList{"全部", "爸爸", "妈妈"}));
        QCOMPARE(member()->currentText(), QStringLiteral("全部"));

        // Emptying the file while the page is open shows that the list is read again on the next
        // focus and not kept from the first. The step through the remark field makes that second
        // focus a real change.
        m_folder->writeList(QStringLiteral("opt/cy.dll"), QString());
        remark()->setFocus(Qt::TabFocusReason);
        member()->setFocus(Qt::TabFocusReason);
        QCOMPARE(items(member()), QStringList{"全部"});
    }

    // A list file that cannot be read is reported by name and leaves the picker without any
    // choice, not even 全部, and without the text typed before.
    void missingListLeavesPickerEmpty()
    {
        openPage();
        QVERIFY(QFile::remove(m_folder->path() + QStringLiteral("/opt/xmz.dll")));
        item()->setEditText(QStringLiteral("餐饮"));
        item()->setFocus(Qt::TabFocusReason);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().icon, MessageBoxes::Icon::Critical);
        QVERIFY(m_boxes->last().text.contains(QStringLiteral("xmz.dll")));
        QCOMPARE(item()->count(), 0);
        QVERIFY(item()->currentText().isEmpty());
    }

    void quickRangeSetsOnlyThePickers_data()
    {
        using Range = DateRange (*)(const QDate&);
        QTest::addColumn<QString>("name");
        QTest::addColumn<DateRange>("range");
        const QDate today = QDate::currentDate();
        // The expected range is worked out while the data rows are built, by the QuickRanges
        // function belonging to the label. The test checks which label leads to which range, not
        // the date arithmetic.
        const auto row = [&](const char* tag, const char* name, Range range) {
            QTest::newRow(tag) << QString::fromLatin1(name) << range(today);
        };
        row("今天", "Label29", QuickRanges::today);
        row("昨天", "Label30", QuickRanges::yesterday);
        row("本月", "Label27", QuickRanges::thisMonth);
        row("上月", "Label28", QuickRanges::lastMonth);
        row("今年", "Label25", QuickRanges::thisYear);
        row("去年", "Label26", QuickRanges::lastYear);
    }
    void quickRangeSetsOnlyThePickers()
    {
        QFETCH(QString, name);
        QFETCH(DateRange, range);
        openPage();
        setFilter(QStringLiteral("支"), QStringLiteral("全部"), QStringLiteral("全部"), QString(),
                  QDate(2024, 3, 1), QDate(2024, 3, 31));
        query();
        // Row 1 is not where a query ends (that would be row 3 of these four), so a query run by
        // the click would show up in the current row.
        journal().setCurrentRow(1);
        const QString caption = total()->text();
        remark()->setFocus();
        QTest::mouseClick(m_page->findChild<QLabel*>(name), Qt::LeftButton);
        QCOMPARE(start()->date(), range.start);
        QCOMPARE(end()->date(), range.end);
        QCOMPARE(total()->text(), caption);
        // The pickers now hold other dates, but the March entries stay listed until the query
        // button is pressed.
        QCOMPARE(resultKeys(), (Keys{1, 2, 4, 8}));
        QCOMPARE(journal().currentRow(), 1);
        QCOMPARE(direction()->currentText(), QStringLiteral("支"));
        QVERIFY(remark()->hasFocus());
    }

    void exportButtonHandsTheResultOver()
    {
        QTemporaryDir scratch;
        // Declared after scratch and so destroyed before it: PATH and TMPDIR are restored before
        // the folder they point to is removed.
        const ExportPlace place(*this, scratch.path(), scratch.path());
        openPage();
        setFilter(QStringLiteral("支"), QStringLiteral("全部"), QStringLiteral("全部"), QString(),
                  QDate(2024, 3, 1), QDate(2024, 3, 31));
        query();
        // Starts on the first row so that the move to the last one, which a successful export
        // makes, can be seen.
        journal().setCurrentRow(0);
        w<QPushButton>("RzButton7")->click();

        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_opened.size(), 1);
        // With no spreadsheet program on the PATH, the workbook goes to openUrl() as a local file,
        // and it must still exist when the button's handler has returned.
        QVERIFY(m_opened.first().toLocalFile().endsWith(QStringLiteral(".xlsx")));
        QVERIFY(QFile::exists(m_opened.first().toLocalFile()));
        QCOMPARE(journal().currentRow(), journal().recordCount() - 1);
        QCOMPARE(total()->text(), QStringLiteral("累计：51.5元"));
    }

    void exportFailureIsSaid_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("box"); // its text; empty: no box
        // %1 is filled in by the test with the resolved path of the temporary folder, which is not
        // known until the folder has been made.
        QTest::newRow("no folder can be made in the temporary folder")
            << "deep"
            << "导出失败：无法在临时文件夹“%1”中建立导出文件夹（路径太长）。";
        // The spreadsheet's own failures are not the export's: nothing said.
        QTest::newRow("the spreadsheet does not start") << "start"
                                                        << "";
    }
    void exportFailureIsSaid()
    {
        QFETCH(QString, failure);
        QFETCH(QString, box);
        QTemporaryDir scratch;
        // Within PATH_MAX itself, but not with "/zhangbu-export-XXXXXX" added.
        QString temporary = scratch.filePath(QStringLiteral("tmp"));
        if (failure == "deep") {
            // Folders of 200 characters stay below the usual limit of 255 for one name. Starting
            // from 100 characters with a PATH_MAX of 4096, 19 rounds lead to 3919; another would
            // pass the bound of 4080.
            while (temporary.size() + 201 < PATH_MAX - 16)
                temporary += QLatin1Char('/') + QString(200, QLatin1Char('d'));
            // Fills up to exactly PATH_MAX - 16: in the example a slash and 160 characters, 4080
            // in all. The 22 characters of the export folder's name with its slash would make
            // 4102, more than the system accepts.
            temporary += QLatin1Char('/') + QString(PATH_MAX - 17 - temporary.size(), QLatin1Char('d'));
        }
        QVERIFY(QDir().mkpath(temporary));
        // Must come before the script below is written, because its constructor creates the bin
        // folder.
        const ExportPlace place(*this, scratch.path(), temporary);
        if (failure == "start") {
            // A spreadsheet program whose interpreter is missing: it cannot be started.
            QFile soffice(scratch.filePath(QStringLiteral("bin/soffice")));
            QVERIFY(soffice.open(QIODevice::WriteOnly));
            soffice.write("#!/nonexistent/sh\n");
            // Closed before the page tries to run it, since Linux refuses to execute a file that
            // is still open for writing.
            soffice.close();
            // A new file is not executable, and a lookup on the PATH passes over files without
            // that permission.
            QVERIFY(soffice.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        openPage();
        journal().setCurrentRow(0);
        w<QPushButton>("RzButton7")->click();

        if (box.isEmpty()) {
            QCOMPARE(m_boxes->count(), 0);
        } else {
            QCOMPARE(m_boxes->count(), 1);
            QCOMPARE(m_boxes->last().caption, QStringLiteral("栎川账簿"));
            QCOMPARE(m_boxes->last().icon, MessageBoxes::Icon::Critical);
            // The message shows the path with symbolic links resolved, so the expected text has to
            // use the canonical form too.
            QCOMPARE(m_boxes->last().text, box.arg(QFileInfo(temporary).canonicalFilePath()));
        }
        // When a spreadsheet program is found but does not start, the workbook is not handed to
        // the desktop's file handler instead.
        QVERIFY(m_opened.isEmpty());
        // Neither failure may leave an export folder behind.
        QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // Unlike a successful export, a failed one keeps the current row.
        QCOMPARE(journal().currentRow(), 0);
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. The moc output
// is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestQueryPage)
#include "tst_querypage.moc"
