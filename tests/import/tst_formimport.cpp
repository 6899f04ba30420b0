/*
 * Drives the bill import window as a user would, then checks what the window shows and what ends
 * up in the ledger. Each test gets a new program folder with a rules file and a ledger. It opens a
 * form on them, feeds it a bill with openFile, and works the real buttons, combos and grid.
 * Results are read back three ways: from the preview model, from the recorded message boxes, and
 * by SQL on the same ledger connection. The rules file has to be saved before openForm, and the
 * form has to go before the data module it refers to.
 */
#include "FormImport.h"
#include "ImportPreviewModel.h"
#include "ImportRules.h"
#include "Ledger.h"
#include "ListFiles.h"
#include "MessageBoxRecorder.h"
#include "Modal.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"
#include "TestEnvironment.h"

#include <memory>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTableView>
#include <QTest>

using MessageBoxes::Icon;

namespace {

// ZB_BILLS_DIR is a macro the build has to supply as a string literal; the sample bills are read
// from there and the tests do not write to it.
QString billPath(const QString& name)
{
    return QDir(QStringLiteral(ZB_BILLS_DIR)).filePath(name);
}

// Picks an entry as the user does, so the window's "activated" handler runs.
void pick(QComboBox* combo, const QString& text)
{
    // QVERIFY2 leaves only this helper when the text is missing. The calling test runs on,
    // although the failure is already recorded.
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt keeps for choices made by the user,
    // so the signal is sent by hand after the index is in place.
    emit combo->activated(index);
}

} // namespace

class TestFormImport : public QObject
{
    Q_OBJECT

private:
    // The order matters: the form holds a reference to the data module, whose ledger lies in the
    // folder. Members are destroyed in reverse order, the same order cleanup() uses.
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<TDataModule2> m_data;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<FormImport> m_form;

    // Finds a control by object name and type, so renaming a control in the form breaks these
    // tests. A missing control ends the whole run through qFatal, which is why callers can use the
    // pointer unchecked.
    template <class T> T* w(const char* name)
    {
        auto* found = m_form->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QAbstractItemModel* model() { return w<QTableView>("gridPreview")->model(); }
    QString rulesPath() const { return ListFiles::listPath(m_folder->path(), ImportRules::kFile); }

    // Needs m_data and m_folder from init(). Files the window should see from the start, such as
    // the member list, are written before this call. The form is shown and exposed because
    // visibility and keyboard focus mean nothing on a hidden window.
    void openForm()
    {
        m_form = std::make_unique<FormImport>(*m_data, m_folder->path());
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    // Takes the display text of every row in preview order, so an index in the result is a preview
    // row. The model is fetched again on each call rather than kept.
    QStringList column(int column)
    {
        QStringList texts;
        for (int row = 0; row < model()->rowCount(); ++row)
            texts << model()->index(row, column).data().toString();
        return texts;
    }
    QList<int> checkedRows()
    {
        QList<int> rows;
        for (int row = 0; row < model()->rowCount(); ++row)
            if (model()->index(row, ImportPreviewModel::Import).data(Qt::CheckStateRole).toInt() ==
                Qt::Checked)
                rows << row;
        return rows;
    }
    // Space on a row's check box, as the keyboard toggles it.
    void toggle(int row)
    {
        // The view sends the key to its current cell, so focus and current index are set first. A
        // row whose box is not user-checkable stays as it is.
        auto* grid = w<QTableView>("gridPreview");
        grid->setFocus();
        grid->setCurrentIndex(model()->index(row, ImportPreviewModel::Import));
        QTest::keyClick(grid, Qt::Key_Space);
    }
    QString totals() { return w<QLabel>("labelTotals")->text(); }
    void import() { w<QPushButton>("buttonImport")->click(); }

    // Reads through the form's own connection, one line per entry in the order of 编号. Amounts come
    // back as SQLite prints a REAL, so 5000 reads "5000.0" and 25.50 reads "25.5".
    QStringList journal()
    {
        Statement rows(
            m_data->ledger(),
            QStringLiteral("select 日期, 方向, 项目, 金额, 成员, 是否必须, 备注 from shouzhi order by 编号"));
        QStringList lines;
        while (rows.step()) {
            QStringList cells;
            for (int c = 0; c < 7; ++c)
                cells << rows.columnText(c);
            lines << cells.join(QLatin1Char('|'));
        }
        return lines;
    }

private slots:
    // Fixes the logical DPI at 96, so fonts and layouts do not follow the screen of the machine
    // running the tests.
    void initTestCase() { QApplication::setAttribute(Qt::AA_Use96Dpi, true); }

    // Gives each test its own folder, rules and message box recorder, so box counts start at zero.
    // The folder's own ledger is closed before the data module gets the same path and key; from
    // then on the tests use m_data->ledger().
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        ImportRules rules;
        rules.setRules(QStringLiteral("支"), {{QStringLiteral("面馆"), QStringLiteral("餐饮")},
                                              {QStringLiteral("地铁"), QStringLiteral("交通--公交")},
                                              {QStringLiteral("早餐"), QStringLiteral("餐饮")}});
        rules.setRules(QStringLiteral("收"), {{QStringLiteral("转账"), QStringLiteral("奖金")}});
        rules.save(rulesPath());
        m_folder->closeLedger();
        m_data = std::make_unique<TDataModule2>(m_folder->ledgerPath(), m_folder->key());
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }

    void cleanup()
    {
        m_form.reset();
        m_boxes.reset();
        m_data.reset();
        m_folder.reset();
    }

    void windowShowsItsControls()
    {
        openForm();
        QCOMPARE(m_form->objectName(), QStringLiteral("FormImport"));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("导入账单"));
        QVERIFY(m_form->isModal());
        QCOMPARE(m_form->size(), QSize(900, 600));
        // This says something only because openForm() has shown the window: the children of a
        // hidden window all report themselves as not visible.
        QVERIFY(!w<QGroupBox>("groupMapping")->isVisible());
        auto* member = w<QComboBox>("comboMember");
        QVERIFY(!member->isEditable());
        QCOMPARE(member->count(), 2);
        QCOMPARE(member->currentText(), QStringLiteral("爸爸"));
        QStringList titles;
        for (int c = 0; c < model()->columnCount(); ++c)
            titles << model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, QStringList({"导入", "日期", "方向", "项目", "金额", "成员", "备注", "状态"}));
        QCOMPARE(totals(), QStringLiteral("收入 0 笔，合计 0 元；支出 0 笔，合计 0 元"));
        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("没有选中要导入的记录。"));
    }

    // Follows one bill through preview, edits, import, a second import of a leftover row, and
    // reopening. The steps build on each other: importedCount() adds up over the window's life, 3
    // and then 1 more.
    void alipayBillImportsTheCheckedRowsOnce()
    {
        openForm();
        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        QCOMPARE(m_boxes->count(), 0);
        // The unreadable row is counted among the 8 and stays in the grid as row 7, where its
        // remark names the line of the file.
        QCOMPARE(w<QLabel>("labelSummary")->text(), QStringLiteral("支付宝账单，共 8 行，其中 1 行无法读取"));
        QCOMPARE(column(ImportPreviewModel::State),
                 QStringList({"新", "新", "不计收支", "不计收支（交易关闭）", "不计收支（退款成功）", "新",
                              "新", "无法读取"}));
        QCOMPARE(column(ImportPreviewModel::Item),
                 QStringList({"餐饮", "奖金", "", "（请选择）", "", "（请选择）", "交通--公交", ""}));
        QCOMPARE(column(ImportPreviewModel::Remark).at(1), QStringLiteral("李四 转账收款 房租 三月"));
        QVERIFY(column(ImportPreviewModel::Remark).at(7).contains(QStringLiteral("第 29 行")));
        // Row 5 is new as well, but no rule gave it an item, so it starts unchecked. The expenses
        // are rows 0 and 6: 25.5 + 8 = 33.5.
        QCOMPARE(checkedRows(), QList<int>({0, 1, 6}));
        QCOMPARE(totals(), QStringLiteral("收入 1 笔，合计 5000 元；支出 2 笔，合计 33.5 元"));

        pick(w<QComboBox>("comboMember"), QStringLiteral("妈妈"));
        QCOMPARE(column(ImportPreviewModel::Member), QStringList(8, QStringLiteral("妈妈")));

        // An item picked for the row no rule knew checks it; a row unchecked by hand.
        QVERIFY(model()->setData(model()->index(5, ImportPreviewModel::Item), QStringLiteral("餐饮")));
        // Row 5 brings in 1288: 33.5 + 1288 = 1321.5. Unchecking row 6 then takes off 8, leaving
        // 1313.5.
        QCOMPARE(totals(), QStringLiteral("收入 1 笔，合计 5000 元；支出 3 笔，合计 1321.5 元"));
        toggle(6);
        QCOMPARE(checkedRows(), QList<int>({0, 1, 5}));
        QCOMPARE(totals(), QStringLiteral("收入 1 笔，合计 5000 元；支出 2 笔，合计 1313.5 元"));

        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("已导入 3 条记录。"));
        QCOMPARE(m_form->importedCount(), 3);
        QCOMPARE(journal(), QStringList({"2024-03-05|支|餐饮|25.5|妈妈|是|张三的面馆 牛肉面",
                                         "2024-03-06|收|奖金|5000.0|妈妈|是|李四 转账收款 房租 三月",
                                         "2024-03-10|支|餐饮|1288.0|妈妈|是|孙七数码 耳机"}));
        // The preview shows what is in the journal now; the row left out stays left out.
        QCOMPARE(column(ImportPreviewModel::State).mid(5, 2), QStringList({"已导入", "新"}));
        QCOMPARE(checkedRows(), QList<int>());
        QCOMPARE(totals(), QStringLiteral("收入 0 笔，合计 0 元；支出 0 笔，合计 0 元"));

        // Row 6 was left out by hand and is still new, so it can be checked and imported in the
        // same window without opening the bill again.
        toggle(6);
        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("已导入 1 条记录。"));
        QCOMPARE(m_form->importedCount(), 4);

        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        // The states now come from what the ledger has recorded, not from the window's memory of
        // the last import. Rows 0, 1, 5 and 6 make the four in the summary.
        QCOMPARE(column(ImportPreviewModel::State),
                 QStringList({"已导入", "已导入", "不计收支", "不计收支（交易关闭）", "不计收支（退款成功）",
                              "已导入", "已导入", "无法读取"}));
        QCOMPARE(w<QLabel>("labelSummary")->text(),
                 QStringLiteral("支付宝账单，共 8 行，其中 1 行无法读取，4 行已导入"));
        QVERIFY(!(model()->flags(model()->index(0, ImportPreviewModel::Import)) & Qt::ItemIsUserCheckable));
        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("没有选中要导入的记录。"));
        QCOMPARE(journal().size(), 4);
        QCOMPARE(m_form->importedCount(), 4);
    }

    void checkButtonsSelectNewRowsOrNone()
    {
        openForm();
        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        // Row 3 needs an item before its box can be checked. Unlike a new row, an excluded one is
        // not checked by receiving the item, hence the separate toggle.
        QVERIFY(model()->setData(model()->index(3, ImportPreviewModel::Item), QStringLiteral("餐饮")));
        toggle(3); // 交易关闭: checked only by hand
        QCOMPARE(checkedRows(), QList<int>({0, 1, 3, 6}));
        w<QPushButton>("buttonUncheckAll")->click();
        QCOMPARE(checkedRows(), QList<int>());
        QCOMPARE(totals(), QStringLiteral("收入 0 笔，合计 0 元；支出 0 笔，合计 0 元"));
        w<QPushButton>("buttonCheckAll")->click();
        // Checking all brings back the rows a fresh preview would check. Row 3, checked by hand
        // before, stays out, and so does row 5, which has no item.
        QCOMPARE(checkedRows(), QList<int>({0, 1, 6}));
    }

    // Rows 0, 5 and 6 cover the three outcomes of new rules: a pick by hand is kept although 张三
    // now matches, a row without an item gains one, and a row whose rule is gone loses its item
    // and its check.
    void rulesWindowGivesItemsToRowsNotPickedByHand()
    {
        openForm();
        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        QVERIFY(model()->setData(model()->index(0, ImportPreviewModel::Item), QStringLiteral("交通--打车")));
        ImportRules rules = ImportRules::load(rulesPath());
        // Replaces the rules for 支 only. The rule for 收 stays, which is why row 1 is still checked
        // at the end.
        rules.setRules(QStringLiteral("支"), {{QStringLiteral("张三"), QStringLiteral("交通--公交")},
                                              {QStringLiteral("数码"), QStringLiteral("交通--打车")}});
        rules.save(rulesPath());
        // Set up before the click, because the click is what opens the rules window. The handler
        // presses Save on the rules already written to disk.
        whenModal([](QWidget* modal) {
            QCOMPARE(modal->windowTitle(), QStringLiteral("项目规则"));
            modal->findChild<QPushButton*>(QStringLiteral("buttonSave"))->click();
        });
        w<QPushButton>("buttonRules")->click();
        const QStringList items = column(ImportPreviewModel::Item);
        QCOMPARE(items.at(0), QStringLiteral("交通--打车")); // picked by hand
        QCOMPARE(items.at(5), QStringLiteral("交通--打车"));
        QCOMPARE(items.at(6), QStringLiteral("（请选择）"));
        QCOMPARE(checkedRows(), QList<int>({0, 1, 5}));
    }

    // A CSV of no known source shows no rows until date, amount and direction are mapped. The
    // other columns only refine rows already on show. The mapping is stored under the bill's
    // header row and found again by a new window.
    void genericCsvImportsUnderTheMappingItRemembers()
    {
        m_folder->writeList(ListFiles::kMembers, QStringLiteral("爸爸\r\n张三\r\n"));
        openForm();
        const QString file = billPath(QStringLiteral("generic.csv"));
        m_form->openFile(file);
        QVERIFY(w<QGroupBox>("groupMapping")->isVisible());
        auto* date = w<QComboBox>("comboMapDate");
        // Six columns of the file plus the entry for none, which is selected at first.
        QCOMPARE(date->count(), 7);
        QCOMPARE(date->itemText(0), QStringLiteral("（无）"));
        QCOMPARE(date->currentIndex(), 0);
        QCOMPARE(model()->rowCount(), 0);

        pick(date, QStringLiteral("日期"));
        pick(w<QComboBox>("comboMapAmount"), QStringLiteral("金额"));
        QCOMPARE(model()->rowCount(), 0); // no direction yet
        pick(w<QComboBox>("comboMapDirection"), QStringLiteral("收支"));
        QCOMPARE(model()->rowCount(), 8);
        pick(w<QComboBox>("comboMapItem"), QStringLiteral("摘要"));
        pick(w<QComboBox>("comboMapMember"), QStringLiteral("成员"));
        pick(w<QComboBox>("comboMapRemark"), QStringLiteral("备注"));
        QCOMPARE(column(ImportPreviewModel::State),
                 QStringList({"新", "新", "新", "新", "新", "无法读取", "无法读取", "无法读取"}));
        // No rule in init() yields 工资, so that item comes from the mapped 摘要 column. Row 1 has no
        // item and stays unchecked, which leaves 1 income and 3 expenses, the 4 records imported
        // below.
        QCOMPARE(column(ImportPreviewModel::Item).mid(0, 5),
                 QStringList({"工资", "（请选择）", "餐饮", "餐饮", "餐饮"}));
        QCOMPARE(column(ImportPreviewModel::Member).mid(0, 5),
                 QStringList({"张三", "爸爸", "张三", "张三", "张三"}));
        QCOMPARE(totals(), QStringLiteral("收入 1 笔，合计 12000 元；支出 3 笔，合计 36 元"));

        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("已导入 4 条记录。"));
        QCOMPARE(journal().first(), QStringLiteral("2024-03-01|收|工资|12000.0|张三|是|三月工资"));
        ColumnMapping expected;
        // Column numbers count from 0 in the order of the header, so the combos' leading entry for
        // none is not counted here.
        expected.date = 0;
        expected.item = 1;
        expected.direction = 2;
        expected.amount = 3;
        expected.member = 4;
        expected.remark = 5;
        QVERIFY(ImportRules::load(rulesPath()).mappingFor({"日期", "摘要", "收支", "金额", "成员", "备注"}) ==
                expected);

        // A new window preselects the mapping and shows the rows as imported.
        m_form.reset();
        openForm();
        m_form->openFile(file);
        QCOMPARE(w<QComboBox>("comboMapDirection")->currentText(), QStringLiteral("收支"));
        QCOMPARE(w<QComboBox>("comboMapRemark")->currentText(), QStringLiteral("备注"));
        QCOMPARE(column(ImportPreviewModel::State).mid(0, 5),
                 QStringList({"已导入", "新", "已导入", "已导入", "已导入"}));
        QCOMPARE(checkedRows(), QList<int>());
        import();
        QCOMPARE(m_boxes->last().text, QStringLiteral("没有选中要导入的记录。"));
    }

    // The sign stands in for the direction column: -12.50 becomes 支 and +100 becomes 收. Date and
    // amount alone still give no rows until the box is ticked.
    void signedAmountsNeedNoDirectionColumn()
    {
        const QString file = QDir(m_folder->path()).filePath(QStringLiteral("signed.csv"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("时间,金额,说明\n2024-03-01,-12.50,早餐\n2024-03-02,+100,退款\n");
        // Closing flushes QFile's buffer; without it the form could read a file that is still
        // empty.
        out.close();
        openForm();
        m_form->openFile(file);
        pick(w<QComboBox>("comboMapDate"), QStringLiteral("时间"));
        pick(w<QComboBox>("comboMapAmount"), QStringLiteral("金额"));
        pick(w<QComboBox>("comboMapRemark"), QStringLiteral("说明"));
        QCOMPARE(model()->rowCount(), 0);
        w<QCheckBox>("checkSignedAmount")->click();
        QVERIFY(!w<QComboBox>("comboMapDirection")->isEnabled());
        QCOMPARE(column(ImportPreviewModel::Direction), QStringList({"支", "收"}));
        QCOMPARE(column(ImportPreviewModel::Item), QStringList({"餐饮", "（请选择）"}));
    }

    void unreadableFileIsReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // "<none>": no such file

        QTest::newRow("missing") << "missing.csv" << QByteArray("<none>");
        QTest::newRow("empty") << "empty.csv" << QByteArray();
        // The quote opens the second line and is still open at the end of the file, so the record
        // has no end.
        QTest::newRow("quote never closed") << "open.csv" << QByteArray("日期,金额\n\"2024-03-01,12\n");
    }

    void unreadableFileIsReported()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);

        const QString file = QDir(m_folder->path()).filePath(name);
        if (bytes != "<none>") {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        openForm();
        // A good bill is opened first to show that a failed open leaves the rows and the file
        // label alone. It raises no box itself, so the count of 1 belongs to the bad file.
        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        m_form->openFile(file);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().icon, Icon::Critical);
        QVERIFY2(m_boxes->last().text.contains(name), qPrintable(m_boxes->last().text));
        // The bill shown before stays.
        QCOMPARE(model()->rowCount(), 8);
        QCOMPARE(w<QLabel>("labelFile")->text(),
                 QDir::toNativeSeparators(billPath(QStringLiteral("alipay.csv"))));
    }

    // Times the opening of a large bill but asserts no limit; the time is only logged. The rows
    // share dates and amounts, as rows 0 and 700 do, and differ by transaction number, so all of
    // them must stay checked.
    void tenThousandRowsShowAtOnce()
    {
        // The sample bill's preamble and header, then rows of the same shape.
        QFile sample(billPath(QStringLiteral("alipay.csv")));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        QStringDecoder fromGb18030("GB18030");
        const QString sampleText = fromGb18030.decode(sample.readAll());
        QString text = sampleText.left(sampleText.indexOf(QStringLiteral("交易时间,")));
        // Adds the header line with its line break: text.size() is where the header starts, and
        // the search for the break begins there.
        text +=
            sampleText.mid(text.size(), sampleText.indexOf(QLatin1Char('\n'), text.size()) - text.size() + 1);
        for (int i = 0; i < 10000; ++i)
            text +=
                QStringLiteral("2024-03-%1 12:00:00,餐饮美食,张三的面馆,,牛肉面,支出,%2.10,余额宝,交易成功,"
                               "20240305220014%3,,,\r\n")
                    .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                    .arg(i % 50)
                    .arg(i, 8, 10, QLatin1Char('0'));
        const QString file = QDir(m_folder->path()).filePath(QStringLiteral("big.csv"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QStringEncoder toGb18030("GB18030");
        out.write(toGb18030.encode(text));
        out.close();

        openForm();
        QElapsedTimer clock;
        clock.start();
        m_form->openFile(file);
        QCoreApplication::processEvents();
        qInfo("opening a bill of 10000 rows: %lld ms", clock.elapsed());
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(model()->rowCount(), 10000);
        QCOMPARE(checkedRows().size(), 10000);
        // Amounts run from 0.10 to 49.10 in cycles of 50. One cycle adds up to 1225 + 5 = 1230,
        // and 200 cycles make 246000.
        QCOMPARE(totals(), QStringLiteral("收入 0 笔，合计 0 元；支出 10000 笔，合计 246000 元"));
    }

    void failedImportWritesNothing()
    {
        openForm();
        m_form->openFile(billPath(QStringLiteral("alipay.csv")));
        // A temporary trigger exists only on the connection that made it, so it is created on the
        // ledger the form writes to. The first of the three checked rows goes in and the second is
        // aborted.
        m_data->ledger().exec(QStringLiteral("CREATE TEMP TRIGGER stop_second BEFORE INSERT ON main.shouzhi "
                                             "WHEN (SELECT count(*) FROM main.shouzhi) >= 1 "
                                             "BEGIN SELECT RAISE(ABORT, '磁盘已满'); END"));
        import();
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().icon, Icon::Critical);
        QCOMPARE(m_boxes->last().text, QStringLiteral("导入失败，没有写入任何记录：磁盘已满。"));
        QCOMPARE(journal(), QStringList());
        QCOMPARE(m_form->importedCount(), 0);
        // The checks survive the failure, so the user can try again without choosing the rows
        // anew.
        QCOMPARE(checkedRows(), QList<int>({0, 1, 6}));
    }
};

int main(int argc, char** argv)
{
    // Runs before QApplication is built, because Qt reads settings such as the platform plugin
    // while constructing it.
    prepareTestEnvironment();
    QApplication app(argc, argv);
    TestFormImport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formimport.moc"
