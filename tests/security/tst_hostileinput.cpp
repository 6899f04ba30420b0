#include "Dataset.h"
#include "Ledger.h"
#include "MessageBoxRecorder.h"
#include "RunningProgram.h"
#include "SheetFile.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"
#include "Typing.h"

#include <memory>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <sqlcipher/sqlite3.h>

using Keys = QSet<qint64>;

namespace {

const QDate kDecoyDay(2024, 5, 1);
const QDate kEntryDay(2024, 6, 1);

// Texts already in the journal that a filter may find besides the typed entry:
// each is the item, the member and the remark of one expense.
const QStringList kDecoys{QStringLiteral("50 percent off"), QStringLiteral("axb"), QStringLiteral("备注"),
                          QStringLiteral("o'brien \"说\"")};

// Text statements of every statement the connection prepares, as written:
// bound values are not part of them.
int recordStatement(unsigned type, void* statements, void* statement, void*)
{
    if (type == SQLITE_TRACE_STMT)
        static_cast<QStringList*>(statements)
            ->append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
    return 0;
}

// A long remark a person could paste: Chinese, Latin and digits mixed.
QString longText(int length)
{
    const QString unit = QStringLiteral("长备注abc123，");
    QString text;
    while (text.size() < length)
        text += unit;
    text.truncate(length);
    return text;
}

} // namespace

// Hostile texts and amounts typed or pasted into the windows: every text goes
// to the file as a bound value and comes back as typed, in the file, in a
// query and in the exported sheet; an amount is stored as typed or refused with
// the page's own message.
class TestHostileInput : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the desktop's file handler while a test exports.
    void openUrl(const QUrl& url) { m_opened << url; }

private:
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<RunningProgram> m_program;
    QTemporaryDir m_bin;
    QByteArray m_path;
    QString m_unzip;
    QList<QUrl> m_opened;
    QStringList m_statements;
    QHash<QString, qint64> m_decoyKeys;

    template <class T> T* w(const char* name) { return m_program->find<T>(QLatin1String(name)); }
    QLineEdit* amount() { return w<QLineEdit>("Edit1"); }
    QLineEdit* remark() { return w<QLineEdit>("Edit2"); }
    Dataset& journal() { return m_program->data().ADOQuery1(); }
    const MessageBoxes::Request firstBox() { return m_boxes->boxes().value(0); }

    // One expense through the entry panel, the amount as it stands in its box.
    void save(const QString& item, const QString& member, const QString& text)
    {
        w<QDateEdit>("DateTimePicker1")->setDate(kEntryDay);
        w<QComboBox>("ComboBox1")->setEditText(QStringLiteral("支"));
        w<QComboBox>("ComboBox2")->setEditText(item);
        w<QComboBox>("ComboBox3")->setEditText(member);
        remark()->setText(text);
        m_boxes->clear();
        w<QPushButton>("RzButton1")->click();
    }

    struct Stored
    {
        qint64 key = 0;
        QString item, member, remark;
        int amountType = SQLITE_NULL;
        double amount = 0;
    };
    // The newest entry as the file holds it, read on a connection of its own.
    Stored newestInFile()
    {
        auto ledger = m_folder->openLedger();
        Statement row(*ledger, QStringLiteral("select 编号, 项目, 成员, 备注, 金额 from shouzhi "
                                              "order by 编号 desc limit 1"));
        Stored stored;
        if (!row.step())
            return stored;
        stored = {row.columnInt(0),  row.columnText(1), row.columnText(2),
                  row.columnText(3), row.columnType(4), row.columnDouble(4)};
        return stored;
    }
    qint64 entriesInFile()
    {
        auto ledger = m_folder->openLedger();
        Statement count(*ledger, QStringLiteral("select count(*) from shouzhi"));
        return count.step() ? count.columnInt(0) : -1;
    }

    // "查询" on the query page with one of item, member or remark set to the text.
    void query(const QString& item, const QString& member, const QString& text)
    {
        auto& form = m_program->form();
        form.navigate(w<QWidget>("TabSheet5"), w<QWidget>("TabSheet2"));
        w<QDateEdit>("DateTimePicker2")->setDate(QDate(2024, 1, 1));
        w<QDateEdit>("DateTimePicker3")->setDate(QDate(2024, 12, 31));
        w<QComboBox>("ComboBox5")->setEditText(QStringLiteral("支"));
        w<QComboBox>("ComboBox6")->setEditText(item);
        w<QComboBox>("ComboBox7")->setEditText(member);
        w<QLineEdit>("Edit3")->setText(text);
        m_boxes->clear();
        w<QPushButton>("RzButton6")->click();
    }
    Keys resultKeys()
    {
        Keys keys;
        if (!journal().isOpen())
            return keys;
        const int column = journal().fieldIndex(QStringLiteral("编号"));
        for (int row = 0; row < journal().recordCount(); ++row)
            keys.insert(journal().value(row, column).toLongLong());
        return keys;
    }

private slots:
    void initTestCase()
    {
        m_unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
        QVERIFY2(!m_unzip.isEmpty(), "the sheet is read back with unzip");
        // No spreadsheet program on the PATH: the workbook goes to the desktop's handler.
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin.path()));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        qputenv("PATH", m_path);
    }
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_folder->setOpening(QStringLiteral("2024-01-01"), 0.0, QStringLiteral("开户"));
        const QString day = kDecoyDay.toString(QStringLiteral("yyyy-MM-dd"));
        m_decoyKeys.clear();
        for (const QString& decoy : kDecoys)
            m_decoyKeys.insert(decoy, m_folder->addEntry(day, QStringLiteral("支"), decoy, 3, decoy, decoy));
        m_folder->addEntry(day, QStringLiteral("收"), QStringLiteral("工资"), 5000, QStringLiteral("妈妈"));
        m_folder->closeLedger();
        m_boxes = std::make_unique<MessageBoxRecorder>();
        m_program = std::make_unique<RunningProgram>(*m_folder);
        QVERIFY(m_program->started());
        m_statements.clear();
        sqlite3_trace_v2(m_program->data().ledger().handle(), SQLITE_TRACE_STMT, &recordStatement,
                         &m_statements);
        m_opened.clear();
        m_boxes->clear();
    }
    void cleanup()
    {
        if (m_program)
            sqlite3_trace_v2(m_program->data().ledger().handle(), 0, nullptr, nullptr);
        m_program.reset();
        m_boxes.reset();
        m_folder.reset();
    }

    void hostileText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("alsoFinds"); // decoys the filter finds besides the entry
        QTest::addColumn<bool>("patternRefused");   // the engine refuses the filter's pattern
        QTest::addColumn<QString>("stored");        // the text as the entry page stores it
        // The cell that shows the text when another program wrote it into the
        // ledger as it stands; null: not tried.
        QTest::addColumn<QString>("exported");
        const auto row = [](const char* name, const QString& text, const QStringList& alsoFinds = {},
                            bool patternRefused = false) {
            QTest::newRow(name) << text << alsoFinds << patternRefused << text << QString();
        };

        row("quotes", QStringLiteral("O'Brien \"说\" `x`"));
        // The filter is a pattern: a typed "%" or "_" keeps its meaning there.
        row("percent", QStringLiteral("50%off"), QStringList{"50 percent off"});
        row("underscore", QStringLiteral("a_b"), QStringList{"axb"});
        // A bracket is no pattern character of the engine: it matches itself.
        row("brackets", QStringLiteral("[备注]"));
        row("backslash", QStringLiteral("C:\\tmp\\x"));
        row("statement fragment", QStringLiteral("'); DROP TABLE shouzhi; --"));
        row("always-true condition", QStringLiteral("x' OR '1'='1"));
        row("parameter name", QStringLiteral(":item :a ?1 @p $v"));
        row("right-to-left marks", QStringLiteral("\u200F\u202Eيومية\u202C 账\u200E"));
        row("emoji", QStringLiteral("💰🏠👨‍👩‍👧 ok"));
        row("formula", QStringLiteral("=HYPERLINK(\"http://example.com\")"));
        // A spreadsheet reads "_xHHHH_" in a cell's text as the character HHHH.
        row("spreadsheet escape", QStringLiteral("_x0041_x0042_ _x000D_"));
        // Longer than a pattern may be: the query is refused with the engine's text.
        // Another program may store it whole: the cell holds it cut, with a mark.
        QTest::newRow("100 000 characters")
            << longText(100000) << QStringList() << true << longText(100000) << longText(32766) + QChar(u'…');

        // What no ledger text may hold: the entry page leaves it out; written by
        // another program, the sheet shows U+FFFD in its place.
        const QString bad(QChar::ReplacementCharacter);
        const auto ucs4 = [](char32_t code) { return QString::fromUcs4(&code, 1); };
        QTest::newRow("noncharacter U+FFFE") << QStringLiteral("账\uFFFE单") << QStringList() << false
                                             << QStringLiteral("账单") << "账" + bad + "单";
        QTest::newRow("noncharacters of every plane")
            << QStringLiteral("\uFDD0甲\uFFFF") + ucs4(0x1FFFE) + ucs4(0x10FFFF) << QStringList() << false
            << QStringLiteral("甲") << bad + "甲" + bad + bad + bad;
        // Not tried from another program: its UTF-8 cannot carry one.
        QTest::newRow("unpaired surrogates")
            << QStringLiteral("乙") + QChar(char16_t(0xD800)) + QStringLiteral("丙") + QChar(char16_t(0xDC00))
            << QStringList() << false << QStringLiteral("乙丙") << QString();
    }
    void hostileText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, alsoFinds);
        QFETCH(bool, patternRefused);
        QFETCH(QString, stored);
        QFETCH(QString, exported);

        // The entry panel: item, member and remark.
        amount()->setText(QStringLiteral("12.5"));
        save(text, text, text);
        QCOMPARE(firstBox().text, QStringLiteral("保存成功！"));
        const Stored inFile = newestInFile();
        QVERIFY(inFile.key > 0);
        QCOMPARE(inFile.amountType, SQLITE_FLOAT);
        QCOMPARE(inFile.amount, 12.5);

        // Each text field: what its box keeps of the text, as the file holds it,
        // the query filter it goes into and the sheet's cell that shows it.
        struct Field
        {
            QLineEdit* box;
            QString stored;
            int filter;
            const char* cell;
            QString kept;
        };
        QList<Field> fields{{w<QComboBox>("ComboBox2")->lineEdit(), inFile.item, 0, "C2", {}},
                            {w<QComboBox>("ComboBox3")->lineEdit(), inFile.member, 1, "E2", {}},
                            {remark(), inFile.remark, 2, "F2", {}}};
        for (Field& field : fields) {
            const int boxHolds = field.box->maxLength();
            if (text.size() > boxHolds)
                QEXPECT_FAIL("", "a one-line box keeps at most maxLength (32767) characters", Continue);
            QCOMPARE(text.left(boxHolds).size(), text.size());
            field.kept = stored.left(boxHolds);
            QCOMPARE(field.stored, field.kept);
        }

        // The query page: the text as the ledger holds it as the item, the
        // member or the remark filter.
        Keys expected{inFile.key};
        for (const QString& decoy : alsoFinds)
            expected.insert(m_decoyKeys.value(decoy));
        for (const Field& field : std::as_const(fields)) {
            QStringList filter{QStringLiteral("全部"), QStringLiteral("全部"), QString()};
            filter[field.filter] = field.kept;
            query(filter[0], filter[1], filter[2]);
            if (patternRefused) {
                QCOMPARE(m_boxes->count(), 1);
                QCOMPARE(firstBox().icon, MessageBoxes::Icon::Critical);
                QVERIFY2(firstBox().text.contains(QStringLiteral("LIKE or GLOB pattern too complex")),
                         qPrintable(firstBox().text.left(200)));
                QVERIFY(!journal().isOpen());
                continue;
            }
            QCOMPARE(m_boxes->count(), 0);
            QCOMPARE(resultKeys(), expected);
            QCOMPARE(w<QLabel>("Label12")->text(),
                     QStringLiteral("累计：%1元").arg(12.5 + 3 * alsoFinds.size()));
        }

        // Not one statement carries the text: every value was bound.
        QVERIFY(!m_statements.isEmpty());
        for (const QString& statement : std::as_const(m_statements)) {
            for (const Field& field : std::as_const(fields))
                QVERIFY2(!statement.contains(field.kept), qPrintable(statement.left(200)));
        }
        QCOMPARE(entriesInFile(), qint64(kDecoys.size() + 2));

        // The export of the whole journal: the entry is the first row, its texts
        // are text cells that read back as stored.
        w<QPushButton>("RzButton15")->click();
        m_boxes->clear();
        w<QPushButton>("RzButton7")->click();
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_opened.size(), 1);
        const SheetFile sheet(m_opened.first().toLocalFile(), m_unzip);
        QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
        QVERIFY(sheet.hasRow(kDecoys.size() + 3));
        QVERIFY(!sheet.hasRow(kDecoys.size() + 4));
        for (const Field& field : std::as_const(fields)) {
            const SheetFile::Cell cell = sheet.cells().value(QString::fromLatin1(field.cell));
            QVERIFY2(cell.isText(), field.cell);
            QCOMPARE(SheetFile::asRead(cell.value), field.kept);
        }
        QVERIFY(sheet.cells().value(QStringLiteral("D2")).isNumber());
        QCOMPARE(sheet.cells().value(QStringLiteral("D2")).value.toDouble(), 12.5);
        QFile::remove(m_opened.first().toLocalFile());
        if (exported.isNull())
            return;

        // The typed text as another program writes it into the entry, without
        // the entry page's rule; "查看全部" reads the journal again.
        {
            auto ledger = m_folder->openLedger();
            Statement update(*ledger, QStringLiteral("update shouzhi set 项目 = :text, 成员 = :text, "
                                                     "备注 = :text where 编号 = :key"));
            update.bind(QStringLiteral("text"), text);
            update.bind(QStringLiteral("key"), inFile.key);
            update.step();
        }
        w<QPushButton>("RzButton15")->click();
        QCOMPARE(journal().displayText(0, journal().fieldIndex(QStringLiteral("备注"))), text);
        m_opened.clear();
        m_boxes->clear();
        w<QPushButton>("RzButton7")->click();
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_opened.size(), 1);
        const SheetFile written(m_opened.first().toLocalFile(), m_unzip);
        QVERIFY2(written.ok(), qPrintable(written.error()));
        for (const Field& field : std::as_const(fields)) {
            const SheetFile::Cell cell = written.cells().value(QString::fromLatin1(field.cell));
            QVERIFY2(cell.isText(), field.cell);
            QCOMPARE(SheetFile::asRead(cell.value), exported);
        }
        QFile::remove(m_opened.first().toLocalFile());
    }

    // An amount pasted into the amount box with Ctrl+V, as a user pastes, and
    // the same text put there without the key rule (as a loaded entry is).
    void hostileAmount_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("pasteTaken"); // the box takes the pasted text
        QTest::addColumn<QString>("stored");  // as the grid shows the stored amount; empty: refused

        QTest::newRow("beyond the largest double") << "1e309" << false << "";
        QTest::newRow("negative zero") << "-0" << false << "";
        QTest::newRow("full-width digits") << "１２" << false << "";
        QTest::newRow("Arabic-Indic digits") << "١٢" << false << "";
        QTest::newRow("decimal comma") << "12,5" << false << "";
        QTest::newRow("exponent") << "1e5" << false << "";
        QTest::newRow("plus sign") << "+5" << false << "";
        QTest::newRow("hexadecimal") << "0x1A" << false << "";
        QTest::newRow("infinity") << "Infinity" << false << "";
        QTest::newRow("not a number") << "NaN" << false << "";
        QTest::newRow("thousands blank") << "1 000" << false << "";
        QTest::newRow("right-to-left mark") << "12\u200F" << false << "";
        QTest::newRow("no-break space") << "12\u00A0" << false << "";
        QTest::newRow("statement fragment") << "1; DROP TABLE shouzhi" << false << "";
        // Blanks at both ends are not typed; set without the key rule they are trimmed.
        QTest::newRow("blanks around") << " 12 " << false << "12";
        QTest::newRow("decimal point") << "12.5" << true << "12.5";
        QTest::newRow("zero") << "0" << true << "0";
        QTest::newRow("leading zeros, trailing zero") << "00012.50" << true << "12.5";
        QTest::newRow("point first") << ".5" << true << "0.5";
        QTest::newRow("fifteen nines") << "999999999999999" << true << "999999999999999";
        QTest::newRow("smallest step") << "0.000000000000001" << true << "1E-15";
    }
    void hostileAmount()
    {
        QFETCH(QString, pasted);
        QFETCH(bool, pasteTaken);
        QFETCH(QString, stored);
        const qint64 before = entriesInFile();

        // Ctrl+V: the box takes the text whole or not at all.
        amount()->clear();
        amount()->setFocus();
        QApplication::clipboard()->setText(pasted);
        pressKey(amount(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(amount()->text(), pasteTaken ? pasted : QString());
        save(QStringLiteral("餐饮"), QStringLiteral("妈妈"), QStringLiteral("粘贴"));
        QVERIFY(m_boxes->count() > 0);
        if (!pasteTaken) {
            QCOMPARE(firstBox().text, QStringLiteral("对不起，有空值！请认真记录。"));
            QCOMPARE(entriesInFile(), before);
        } else {
            QCOMPARE(firstBox().text, QStringLiteral("保存成功！"));
            QCOMPARE(entriesInFile(), before + 1);
        }

        // The same text in the box without the key rule: refused by the save.
        const qint64 between = entriesInFile();
        amount()->setText(pasted);
        save(QStringLiteral("餐饮"), QStringLiteral("妈妈"), QStringLiteral("载入"));
        if (stored.isEmpty()) {
            QCOMPARE(firstBox().text, QStringLiteral("保存失败！"));
            QCOMPARE(entriesInFile(), between);
            QCOMPARE(amount()->text(), pasted);
        } else {
            QCOMPARE(firstBox().text, QStringLiteral("保存成功！"));
            QCOMPARE(entriesInFile(), between + 1);
            const Stored row = newestInFile();
            QCOMPARE(row.amountType, SQLITE_FLOAT);
            QCOMPARE(row.amount, stored.toDouble());
            QCOMPARE(journal().displayText(0, journal().fieldIndex(QStringLiteral("金额"))), stored);
        }
        for (const QString& statement : std::as_const(m_statements))
            QVERIFY2(!statement.contains(QStringLiteral("DROP")), qPrintable(statement));
    }
};

QTEST_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
