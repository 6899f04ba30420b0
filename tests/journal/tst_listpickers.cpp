/*
 * Drives the entry and query pages by moving the keyboard focus, then compares what the pickers,
 * Memo1 and the recorded message boxes hold with the bytes put into the list files. Each data row
 * gets its own program folder and box recorder from init; the test writes or breaks the list files
 * there and then calls start, so the program meets them as they would lie on a user's disk. Texts
 * that end up in the ledger are read back as raw UTF-8 once the writing side has let go of it.
 * cleanup then ends the program before its recorder and its folder.
 */
#include "EntryStore.h"
#include "FileBytes.h"
#include "JournalWriter.h"
#include "Ledger.h"
#include "ListFiles.h"
#include "MessageBoxRecorder.h"
#include "ProgramFixture.h"
#include "RunningProgram.h"
#include "TempProgramFolder.h"

#include <memory>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <unistd.h>

namespace {

// Joined from parts because a plain C string handed to QString would end at the first NUL.
// withNul("", "") therefore gives a string of length 1, not an empty one.
QString withNul(const QString& before, const QString& after)
{
    return before + QChar(u'\0') + after;
}

} // namespace

// The item and member pickers of the entry and query pages fed from list files
// a user may well have: huge, odd or broken. Each file gives its entries by the
// line rules or a clear error, quickly again at the next focus, and is only read.
class TestListPickers : public QObject, protected ProgramFixture
{
    Q_OBJECT

private:
    QComboBox* direction() { return w<QComboBox>("ComboBox1"); }
    QComboBox* item() { return w<QComboBox>("ComboBox2"); }
    QComboBox* member() { return w<QComboBox>("ComboBox3"); }
    QLineEdit* amount() { return w<QLineEdit>("Edit1"); }
    QLineEdit* remark() { return w<QLineEdit>("Edit2"); }
    QPlainTextEdit* memo1() { return w<QPlainTextEdit>("Memo1"); }
    // Needs a live m_folder, so cleanup asks for the folder before it uses this path.
    QString members() const { return m_folder->path() + QStringLiteral("/opt/cy.dll"); }

    void start() { ProgramFixture::start(BoxesOfTheStart::Cleared); }
    // Moves the focus away and back, as a user tabbing through the page.
    static void enter(QComboBox* picker, QWidget* elsewhere)
    {
        // The focus has to leave first: setFocus on a widget that already has it sends no new
        // focus event, and the list would not be asked for again.
        elsewhere->setFocus();
        picker->setFocus();
    }
    static QStringList items(QComboBox* box)
    {
        QStringList list;
        list.reserve(box->count());
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }
    // Reads one column of the entry with the highest 编号, the one stored last. The column name goes
    // into the SQL text as it is, so callers pass plain column names. The bytes come back
    // undecoded, so a NUL left in the text makes a comparison fail.
    QByteArray storedUtf8(const char* column)
    {
        auto ledger = m_folder->openLedger();
        Statement last(*ledger, QStringLiteral("select %1 from shouzhi order by 编号 desc limit 1")
                                    .arg(QString::fromUtf8(column)));
        // "(none)" tells a ledger without entries from an entry whose column is empty.
        return last.step() ? last.columnUtf8(0) : QByteArray("(none)");
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_folder->setOpening(QStringLiteral("2013-01-01"), 100.0, QStringLiteral("备注"));
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }
    void cleanup()
    {
        // The program goes first, as it still works with the recorder and with the files of the
        // folder.
        m_program.reset();
        m_boxes.reset();
        // A failed check leaves the test function at once, perhaps with the list still write-only,
        // so its permissions are given back here, where every data row ends.
        if (m_folder)
            QFile::setPermissions(members(), QFile::ReadOwner | QFile::WriteOwner);
        m_folder.reset();
    }

    void hostileMemberList_data()
    {
        QTest::addColumn<QString>("kind"); // "bytes", "folder" or "unreadable"
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");

        // Bytes that form no character become U+FFFD without taking their neighbours along: a lone
        // 0x81 is one U+FFFD, 0xB0 before 0x7F becomes U+FFFD while 0x7F stays a character of its
        // own, and a lead byte cut off by the end of the file gives a last U+FFFD. The lines
        // around them keep their places.
        QTest::newRow("no GBK characters")
            << "bytes" << QByteArray("\xb0\xd6\xb0\xd6\r\n\x81\r\n\xb0\x7f\r\n\xc2\xe8\xc2")
            << QStringList{"爸爸", "\uFFFD", "\uFFFD\x7f", "妈\uFFFD"};
        // The length is passed because QByteArray would otherwise stop at the first NUL. A line
        // holding nothing but a NUL is an entry of one character, not an empty one.
        QTest::newRow("NUL bytes") << "bytes" << QByteArray("\xb0\xd6\0\xb0\xd6\r\n\0\r\n", 9)
                                   << QStringList{withNul("爸", "爸"), withNul("", "")};

        // Each line takes 4 bytes for the word, 7 for the padded number and 2 for the break, so
        // 800 000 lines make 10 400 000 bytes. The numbers differ, so a lost, doubled or swapped
        // line shows in the comparison.
        QByteArray big;
        QStringList bigEntries;
        for (int i = 0; i < 800000; ++i) {
            const QByteArray number = QByteArray::number(i).rightJustified(7, '0');
            big += "\xb3\xc9\xd4\xb1" + number + "\r\n"; // 成员
            bigEntries << QStringLiteral("成员") + QString::fromLatin1(number);
        }
        QTest::newRow("10 MB file") << "bytes" << big << bigEntries;

        QTest::newRow("one line of 1 MB")
            << "bytes" << QByteArray(1 << 20, 'a') << QStringList{QString(1 << 20, u'a')};
        // A break ends a line and does not open another: 200 breaks give 200 empty entries, not
        // 201.
        QTest::newRow("only line breaks")
            << "bytes" << QByteArray("\r\n").repeated(200) << QStringList(200, QString());
        QTest::newRow("a folder in place of the file") << "folder" << QByteArray() << QStringList();
        QTest::newRow("no read permission")
            << "unreadable" << QByteArray("\xb0\xd6\xb0\xd6") << QStringList();
    }
    void hostileMemberList()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);

        if (kind == QStringLiteral("unreadable") && geteuid() == 0)
            QSKIP("root reads any file");
        const bool fails = kind != QStringLiteral("bytes");
        if (kind == QStringLiteral("folder")) {
            // mkdir refuses a name that is taken, so the list file has to go before the folder can
            // stand in its place.
            QVERIFY(QFile::remove(members()));
            QVERIFY(QDir().mkdir(members()));
        } else {
            m_folder->writeListBytes(QStringLiteral("opt/cy.dll"), bytes);
            if (kind == QStringLiteral("unreadable"))
                QVERIFY(QFile::setPermissions(members(), QFile::WriteOwner));
        }
        start();
        direction()->setEditText(QStringLiteral("收"));
        item()->setFocus(); // Memo1 now holds the income items
        // Kept to show later that a member list which cannot be read leaves Memo1 with the list
        // read last.
        const QString incomeItems = memo1()->toPlainText();

        // The second round shows that nothing of the first one sticks: a failure is told again,
        // giving one box and then two, and a good list takes the place of the text typed at the
        // end of round one.
        for (int round = 0; round < 2; ++round) {
            enter(member(), remark());
            if (fails) {
                QCOMPARE(m_boxes->count(), round + 1);
                QCOMPARE(m_boxes->last().icon, MessageBoxes::Icon::Critical);
                QVERIFY2(m_boxes->last().text.contains(QDir::toNativeSeparators(members())),
                         qPrintable(m_boxes->last().text));
                QCOMPARE(member()->count(), 0);
                // In the second round the picker held 舅舅 before the focus came, so a failed read
                // has to clear the typed text as well.
                QVERIFY(member()->currentText().isEmpty());
                QCOMPARE(memo1()->toPlainText(), incomeItems);
            } else {
                QCOMPARE(m_boxes->count(), 0);
                QCOMPARE(items(member()), entries);
                // The text field holds as much of the entry as a line edit takes (32 767).
                QCOMPARE(member()->currentText(), entries.value(0).left(member()->lineEdit()->maxLength()));
                // Memo1 takes the entries whole, so the line of 1 MB stands here in full although
                // the picker's text field cuts it.
                QCOMPARE(memo1()->toPlainText(), entries.join(QLatin1Char('\n')));
            }
            member()->setEditText(QStringLiteral("舅舅"));
        }

        w<QAction>("N5")->trigger();
        auto* queryMember = w<QComboBox>("ComboBox7");
        enter(queryMember, w<QLineEdit>("Edit3"));
        // 全部 stands before the entries when the list could be read. After a failed read the query
        // picker has no entry at all, not even 全部.
        if (fails) {
            QCOMPARE(queryMember->count(), 0);
            QVERIFY(queryMember->currentText().isEmpty());
        } else {
            QCOMPARE(items(queryMember), QStringList{QStringLiteral("全部")} + entries);
            QCOMPARE(queryMember->currentText(), QStringLiteral("全部"));
        }

        // The list is only read: the file, or the folder, stays as it was.
        if (kind == QStringLiteral("folder")) {
            QVERIFY(QFileInfo(members()).isDir());
        } else {
            // The test itself cannot read the write-only file either, so it takes the permission
            // back before comparing the bytes.
            QVERIFY(QFile::setPermissions(members(), QFile::ReadOwner | QFile::WriteOwner));
            QCOMPARE(fileBytes(members()), bytes);
        }
    }

    // An unchanged list is not set again, yet every focus still shows its first
    // entry over whatever the picker held, and Memo1 the list read last.
    void everyFocusShowsTheListAsItIsNow()
    {
        start();
        direction()->setEditText(QStringLiteral("支"));
        item()->setFocus();
        const QString expenseItems = memo1()->toPlainText();
        // Without a list file written by the test, the program folder brings its own lists: these
        // three expense items and two members. The checks below count on them.
        QCOMPARE(expenseItems, QStringLiteral("餐饮\n交通--公交\n交通--打车"));
        enter(member(), remark());
        QCOMPARE(memo1()->toPlainText(), QStringLiteral("爸爸\n妈妈"));
        enter(item(), remark());
        // The item list did not change since it was first shown, yet Memo1 held the members in
        // between. Leaving an unchanged picker alone must not skip Memo1.
        QCOMPARE(memo1()->toPlainText(), expenseItems);

        // Typed text, and a value loaded from an entry, give way to the first entry.
        item()->setEditText(QStringLiteral("乱打的"));
        enter(item(), remark());
        QCOMPARE(item()->currentText(), QStringLiteral("餐饮"));
        // Still three, so the entries were not added a second time behind the old ones.
        QCOMPARE(item()->count(), 3);

        // A list saved with the same size (two entries swapped) is offered at the next focus.
        ListFiles::save(members(), QStringLiteral("妈妈\r\n爸爸"));
        enter(member(), remark());
        QCOMPARE(items(member()), (QStringList{"妈妈", "爸爸"}));
        QCOMPARE(memo1()->toPlainText(), QStringLiteral("妈妈\n爸爸"));

        // A stored entry empties the pickers; the next focus fills them again.
        amount()->setText(QStringLiteral("5"));
        // Emptied so that box 0 below is the answer to this click. With no box, value(0) gives an
        // empty one and the comparison fails instead of reading past the end.
        m_boxes->clear();
        w<QPushButton>("RzButton1")->click();
        QCOMPARE(m_boxes->boxes().value(0).text, QStringLiteral("保存成功！"));
        QCOMPARE(item()->count(), 0);
        QCOMPARE(member()->count(), 0);
        enter(item(), remark());
        // The file is the same as at the last read, but the picker was emptied meanwhile.
        // Comparing the file alone would leave it empty here.
        QCOMPARE(items(item()), (QStringList{"餐饮", "交通--公交", "交通--打车"}));
        enter(member(), remark());
        QCOMPARE(items(member()), (QStringList{"妈妈", "爸爸"}));
        QCOMPARE(member()->currentText(), QStringLiteral("妈妈"));

        // A direction without a list leaves the item picker empty.
        direction()->setEditText(QStringLiteral("借"));
        enter(item(), remark());
        QCOMPARE(item()->count(), 0);
        QVERIFY(item()->currentText().isEmpty());
    }

    void nulNeverReachesAStoredEntry_data()
    {
        QTest::addColumn<QString>("way"); // "add", "modify" or "batch"
        QTest::newRow("add on the entry page") << "add";
        QTest::newRow("modify on the entry page") << "modify";
        QTest::newRow("batch, as a bill import writes") << "batch";
    }
    void nulNeverReachesAStoredEntry()
    {
        QFETCH(QString, way);

        // 餐\0饮 and 爸\0爸 as list entries.
        m_folder->writeListBytes(QStringLiteral("opt/xmz.dll"), QByteArray("\xb2\xcd\0\xd2\xfb\r\n", 7));
        m_folder->writeListBytes(QStringLiteral("opt/cy.dll"), QByteArray("\xb0\xd6\0\xb0\xd6", 5));
        const QString remarkText = withNul(QStringLiteral("午"), QStringLiteral("饭"));
        if (way == QStringLiteral("batch")) {
            JournalWriter(m_folder->ledger(), nullptr)
                .addMany(JournalWriter::Rules::Strict, [&](JournalWriter::Batch& batch) {
                    // All five text fields that carry words hold a NUL except 是, and the amount
                    // has none. The batch hands them straight to the writer, without a picker or a
                    // list file in between.
                    batch.add({QDate(2013, 2, 1), withNul(QStringLiteral("支"), QString()),
                               withNul(QStringLiteral("餐"), QStringLiteral("饮")), QStringLiteral("5"),
                               withNul(QStringLiteral("爸"), QStringLiteral("爸")), QStringLiteral("是"),
                               remarkText});
                    return true;
                });
            m_folder->closeLedger();
        } else {
            // The entry to modify must be there before the program starts. Its item and member
            // differ from the expected ones, so a click that stored nothing cannot pass.
            if (way == QStringLiteral("modify"))
                m_folder->addEntry(QStringLiteral("2013-02-01"), QStringLiteral("支"), QStringLiteral("交通"),
                                   5, QStringLiteral("妈妈"));
            start();
            if (way == QStringLiteral("modify")) {
                auto* grid = w<QTableView>("DBGrid1");
                grid->selectRow(0);
                // Double-clicks the middle of the first row's second cell, in coordinates of the
                // viewport, which is the widget that receives a table's mouse events.
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                                   grid->visualRect(grid->model()->index(0, 1)).center());
            }
            direction()->setEditText(QStringLiteral("支"));
            item()->setFocus();
            // The picker still shows the entry with its NUL. The later checks therefore prove that
            // it is dropped on the way into the ledger, not while the list is read.
            QCOMPARE(item()->currentText(), withNul(QStringLiteral("餐"), QStringLiteral("饮")));
            member()->setFocus();
            QCOMPARE(member()->currentText(), withNul(QStringLiteral("爸"), QStringLiteral("爸")));
            amount()->setText(QStringLiteral("5"));
            remark()->setText(remarkText);
            m_boxes->clear();
            w<QPushButton>(way == QStringLiteral("add") ? "RzButton1" : "RzButton2")->click();
            QCOMPARE(m_boxes->boxes().value(0).text, way == QStringLiteral("add")
                                                         ? QStringLiteral("保存成功！")
                                                         : QStringLiteral("修改成功！"));
            // Ended before the ledger is opened again for reading.
            m_program.reset();
        }
        // Compared as bytes: 餐饮 is six bytes of UTF-8, and a NUL kept between the two characters
        // would make it seven.
        QCOMPARE(storedUtf8("项目"), QByteArray("餐饮"));
        QCOMPARE(storedUtf8("成员"), QByteArray("爸爸"));
        QCOMPARE(storedUtf8("备注"), QByteArray("午饭"));
        QCOMPARE(storedUtf8("方向"), QByteArray("支"));
    }
};

QTEST_MAIN(TestListPickers)
#include "tst_listpickers.moc"
