#include "BoundedRun.h"
#include "FormImport.h"
#include "ImportPreviewModel.h"
#include "ImportRules.h"
#include "ListFiles.h"
#include "MessageBoxRecorder.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"
#include "TestEnvironment.h"

#include <memory>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>

// The generic CSV's column drop-downs under header rows no bill has: a name of
// 50 MB, a hundred thousand columns, names that are markup. Each drop-down offers
// a bounded list of bounded texts, a shortened name keeps its full text in the
// tooltip, and what is picked is still the column the user meant.

namespace {

const char* const kMapCombos[] = {"comboMapDate", "comboMapDirection", "comboMapAmount",
                                  "comboMapItem", "comboMapMember",    "comboMapRemark"};

// No drop-down text is longer than this, nor a tooltip's text (as shown) longer
// than the second: enough to tell real column names apart, far below what makes
// a list or a tooltip lay out for seconds.
constexpr int kShownBound = 64;
constexpr int kTipBound = 4096;
// Drop-down entries: the real bills have a few dozen columns.
constexpr int kEntriesBound = 1100;

QString repeated(const QString& unit, int times)
{
    QString text;
    text.reserve(unit.size() * times);
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

// The header, then one data row with a date and a signed amount in the given
// columns, as UTF-8.
QByteArray csv(const QStringList& header, int dateColumn, int amountColumn)
{
    QByteArray bytes;
    for (int i = 0; i < header.size(); ++i) {
        if (i > 0)
            bytes += ',';
        bytes += '"';
        bytes += header.at(i).toUtf8().replace('"', "\"\"");
        bytes += '"';
    }
    bytes += "\r\n";
    for (int i = 0; i < header.size(); ++i) {
        if (i > 0)
            bytes += ',';
        if (i == dateColumn)
            bytes += "2024-01-05";
        else if (i == amountColumn)
            bytes += "-12.50";
    }
    bytes += "\r\n";
    return bytes;
}

// The text a tooltip shows: markup read as such, plain text as it stands.
QString tipAsShown(const QString& tip)
{
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

} // namespace

class TestMappingColumns : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<TDataModule2> m_data;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<FormImport> m_form;

    template <class T> T* w(const char* name)
    {
        auto* found = m_form->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QAbstractItemModel* preview() { return w<QTableView>("gridPreview")->model(); }

    // The bill written and opened in a shown window; true once its drop-downs are filled.
    bool openBill(const QByteArray& bytes)
    {
        const QString path = m_folder->path() + QStringLiteral("/账单.csv");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        file.close();
        m_form = std::make_unique<FormImport>(*m_data, m_folder->path());
        m_form->show();
        if (!QTest::qWaitForWindowExposed(m_form.get()))
            return false;
        m_form->openFile(path);
        auto* date = w<QComboBox>("comboMapDate");
        return QTest::qWaitFor([&] { return w<QGroupBox>("groupMapping")->isVisible() && date->count() > 1; },
                               120000);
    }

    // A pick as the user makes it, so the window's "activated" handler runs.
    void pickColumn(const char* combo, int column)
    {
        auto* box = w<QComboBox>(combo);
        QVERIFY2(column + 1 < box->count(), combo);
        box->setCurrentIndex(column + 1);
        emit box->activated(column + 1);
    }

private slots:
    void initTestCase() { QApplication::setAttribute(Qt::AA_Use96Dpi, true); }

    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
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

    void columnNamesOfferedAreBounded_data()
    {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<int>("dateColumn");
        QTest::addColumn<int>("amountColumn");

        const QString longName = QStringLiteral("交易对方") + repeated(QStringLiteral("很长的列名"), 30);
        QTest::newRow("a first line of 50 MB, nearly all one name")
            << QStringList{QStringLiteral("日期"), repeated(QStringLiteral("x"), 50 * 1024 * 1024),
                           QStringLiteral("金额")}
            << 0 << 2;
        QStringList many{QStringLiteral("日期"), QStringLiteral("金额")};
        for (int i = 3; i <= 100000; ++i)
            many << QStringLiteral("列%1").arg(i);
        QTest::newRow("100 000 columns") << many << 0 << 1;
        QTest::newRow("a long name, picked by its shortened text")
            << QStringList{longName, QStringLiteral("备注"), QStringLiteral("金额")} << 0 << 2;
        QTest::newRow("two long names alike up to their ends")
            << QStringList{longName + QStringLiteral("甲"), longName + QStringLiteral("乙"),
                           QStringLiteral("金额")}
            << 1 << 2;
        QTest::newRow("a long name that is markup naming a device")
            << QStringList{QStringLiteral("日期"), QStringLiteral("<img src=\"/dev/zero\"><b>金额</b>") +
                                                       repeated(QStringLiteral(" &lt;"), 40)}
            << 0 << 1;
        QTest::newRow("a character of two code units at the cut")
            << QStringList{QStringLiteral("日期"),
                           QStringLiteral("x") + repeated(QStringLiteral("\U0001D11E"), 3000)}
            << 0 << 1;
    }

    void columnNamesOfferedAreBounded()
    {
        QFETCH(QStringList, header);
        QFETCH(int, dateColumn);
        QFETCH(int, amountColumn);

        QVERIFY(openBill(csv(header, dateColumn, amountColumn)));
        QCOMPARE(m_boxes->count(), 0);
        for (const char* name : kMapCombos) {
            auto* combo = w<QComboBox>(name);
            QVERIFY2(combo->count() <= kEntriesBound, name);
            QCOMPARE(combo->itemText(0), QStringLiteral("（无）"));
            QCOMPARE(combo->currentIndex(), 0);
            // Columns left out are said to be, in a last entry that cannot be picked.
            const auto* entries = qobject_cast<QStandardItemModel*>(combo->model());
            QVERIFY(entries);
            const bool leftOut = !entries->item(combo->count() - 1)->isEnabled();
            const int offered = combo->count() - (leftOut ? 2 : 1);
            if (leftOut) {
                QVERIFY(offered >= 100);
                QVERIFY(
                    combo->itemText(combo->count() - 1).contains(QString::number(header.size() - offered)));
            } else {
                QCOMPARE(offered, header.size());
            }
            for (int entry = 1; entry <= offered; ++entry) {
                const QString shown = combo->itemText(entry);
                QVERIFY2(shown.size() <= kShownBound,
                         qPrintable(QStringLiteral("%1 #%2").arg(name).arg(entry)));
                QVERIFY(shown.isValidUtf16());
                QVERIFY(entries->item(entry)->isEnabled());
                const QString& full = header.at(entry - 1);
                if (shown == full)
                    continue;
                // Shortened: its text starts the name, and the tooltip holds the whole
                // name, or as much as a tooltip can show.
                const QString tip = tipAsShown(combo->itemData(entry, Qt::ToolTipRole).toString());
                QVERIFY(!shown.isEmpty());
                QVERIFY(full.startsWith(shown.chopped(1)));
                QVERIFY(tip.size() <= kTipBound);
                QVERIFY(tip.isValidUtf16());
                if (full.size() < kTipBound)
                    QCOMPARE(tip, full);
                else
                    QVERIFY(full.startsWith(tip.chopped(1)));
            }
        }

        // What is picked is the column meant: the row reads with its date and amount.
        pickColumn("comboMapDate", dateColumn);
        pickColumn("comboMapAmount", amountColumn);
        w<QCheckBox>("checkSignedAmount")->click();
        QCOMPARE(preview()->rowCount(), 1);
        QCOMPARE(preview()->index(0, ImportPreviewModel::Date).data().toString(),
                 QStringLiteral("2024-01-05"));
        QCOMPARE(preview()->index(0, ImportPreviewModel::Direction).data().toString(), QStringLiteral("支"));
        QCOMPARE(preview()->index(0, ImportPreviewModel::State).data().toString(), QStringLiteral("新"));
        QCOMPARE(m_boxes->count(), 0);
    }

    // A remembered choice of a column the drop-downs no longer offer is shown as
    // none, never as another column.
    void rememberedColumnBeyondThoseOfferedIsNone()
    {
        QStringList header;
        for (int i = 1; i <= 5000; ++i)
            header << QStringLiteral("列%1").arg(i);
        ImportRules rules;
        ColumnMapping remembered;
        remembered.date = 4000;
        remembered.amount = 1;
        remembered.signedAmount = true;
        rules.rememberMapping(header, remembered);
        rules.save(ListFiles::listPath(m_folder->path(), ImportRules::kFile));

        QVERIFY(openBill(csv(header, 4000, 1)));
        QCOMPARE(w<QComboBox>("comboMapAmount")->currentIndex(), 2);
        QCOMPARE(w<QComboBox>("comboMapDate")->currentIndex(), 0);
        QCOMPARE(preview()->rowCount(), 0);
    }

    // Opening each drop-down of a 50 MB header row lays out only what it shows:
    // the process's peak grows by a few megabytes, not by gigabytes.
    void dropDownsOfAHugeHeaderStayWithinMemory()
    {
        const QStringList header{QStringLiteral("日期"), repeated(QStringLiteral("栎"), 16 * 1024 * 1024),
                                 QStringLiteral("金额")};
        QVERIFY(openBill(csv(header, 0, 2)));
        QCoreApplication::processEvents();
        if (!BoundedRun::resetPeak())
            QSKIP("this system cannot reset the peak of a process");
        const qint64 before = BoundedRun::residentBytes();
        for (const char* name : kMapCombos) {
            auto* combo = w<QComboBox>(name);
            if (!combo->isEnabled())
                continue;
            combo->showPopup();
            QVERIFY(QTest::qWaitForWindowExposed(combo->view()->window()));
            combo->view()->setCurrentIndex(combo->model()->index(2, 0));
            QVERIFY(QTest::qWaitFor([&] { return combo->view()->isVisible(); }, 1000));
            QCoreApplication::processEvents();
            // The tooltip of the huge name, as hovering it shows.
            const QString tip = combo->itemData(2, Qt::ToolTipRole).toString();
            if (!tip.isEmpty()) {
                QToolTip::showText(combo->view()->mapToGlobal(
                                       combo->view()->visualRect(combo->view()->currentIndex()).center()),
                                   tip, combo->view());
                QCoreApplication::processEvents();
                QToolTip::hideText();
            }
            combo->hidePopup();
        }
        const qint64 grown = (BoundedRun::peakBytes() - before) / 1024;
        QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("the peak grew by %1 kB").arg(grown)));
    }
};

int main(int argc, char** argv)
{
    prepareTestEnvironment();
    QApplication app(argc, argv);
    TestMappingColumns test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mappingcolumns.moc"
