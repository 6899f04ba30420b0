/*
 * Checks the list editing of ItemLines on plain strings, and the length limit that InputBox::fits
 * puts on a text. A table row goes through lines() into a QStringList, an ItemLines call changes
 * that list in place, and bars() turns the result back into one row for comparison. A slot ending
 * in _data fills the table for the slot of the same name, which QTest then runs once per row.
 * Besides the resulting text, the rows fix what the call returns: a changed flag, or the caret's
 * line after an append.
 */
#include "InputBox.h"
#include "ItemLines.h"

#include <QTest>

// Texts use "|" for a line break, so a table row shows a whole list on one line.
namespace {
// replace() edits the string in place, so it works on a copy of the argument. "a|b|" becomes
// "a\nb\n": a bar at the end of a row means that the text ends with a line break.
QStringList lines(const QString& bars)
{
    return ItemLines::fromText(QString(bars).replace(QLatin1Char('|'), QLatin1Char('\n')));
}
// Only \n becomes a bar, so a \r coming out of toText() would stay in the row and fail the
// comparison.
QString bars(const QStringList& l)
{
    return ItemLines::toText(l).replace(QLatin1Char('\n'), QLatin1Char('|'));
}
} // namespace

class TestItemLines : public QObject
{
    Q_OBJECT

private slots:
    void splitsEveryLineEnd()
    {
        // \r\n has to count as one break. Splitting at \r and \n separately would put an empty
        // entry between a and b.
        QCOMPARE(ItemLines::fromText(QStringLiteral("a\r\nb\rc\nd")), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(ItemLines::entryCount(lines(QString())), 0);
        // A final break closes the last entry and does not start another, so this text has 2
        // entries. In the next one the third bar closes an empty entry, which makes 3.
        QCOMPARE(ItemLines::entryCount(lines(QStringLiteral("a|b|"))), 2);
        QCOMPARE(ItemLines::entryCount(lines(QStringLiteral("a|b||"))), 3);
    }

    void operations_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("after");

        QTest::newRow("up on line 0") << "up"
                                      << "a|b|c|" << 0 << false << "a|b|c|";
        QTest::newRow("up in the middle") << "up"
                                          << "a|b|c|" << 1 << true << "b|a|c|";
        // The entries trade places but the breaks do not: a text without a final break still has
        // none after the move.
        QTest::newRow("up on the last entry") << "up"
                                              << "a|b|c" << 2 << true << "a|c|b";
        QTest::newRow("up on the empty line after the last") << "up"
                                                             << "a|b|" << 2 << false << "a|b|";
        QTest::newRow("up keeps an empty entry") << "up"
                                                 << "a||b|" << 2 << true << "a|b||";
        QTest::newRow("down on the last entry") << "down"
                                                << "a|b|c|" << 2 << false << "a|b|c|";
        QTest::newRow("down on line 0") << "down"
                                        << "a|b|c|" << 0 << true << "b|a|c|";
        QTest::newRow("down on the empty line after the last") << "down"
                                                               << "a|b|" << 2 << false << "a|b|";
        QTest::newRow("down in an empty list") << "down"
                                               << "" << 0 << false << "";
        QTest::newRow("delete in the middle") << "delete"
                                              << "a|b|c|" << 1 << true << "a|c|";
        QTest::newRow("delete the last, with a break") << "delete"
                                                       << "a|b|c|" << 2 << true << "a|b|";
        // Removing c leaves the break that stood between b and c, so the text now ends with a
        // break although it had none before.
        QTest::newRow("delete the last, without a break") << "delete"
                                                          << "a|b|c" << 2 << true << "a|b|";
        QTest::newRow("delete the only entry") << "delete"
                                               << "a" << 0 << true << "";
        QTest::newRow("delete on the empty line after the last") << "delete"
                                                                 << "a|b|" << 2 << false << "a|b|";
        QTest::newRow("delete in an empty list") << "delete"
                                                 << "" << 0 << false << "";
    }

    void operations()
    {
        QFETCH(QString, op);
        QFETCH(QString, before);
        QFETCH(int, line);
        QFETCH(bool, changed);
        QFETCH(QString, after);

        QStringList l = lines(before);
        bool result = false;
        // Any op other than "up" and "down" runs remove(), so a misspelt name in the table would
        // test deletion.
        if (op == QLatin1String("up"))
            result = ItemLines::moveUp(l, line);
        else if (op == QLatin1String("down"))
            result = ItemLines::moveDown(l, line);
        else
            result = ItemLines::remove(l, line);
        QCOMPARE(result, changed);
        QCOMPARE(bars(l), after);
    }

    void append_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("caretLine");

        QTest::newRow("after a line break") << "a|b|"
                                            << "--"
                                            << "a|b|--|" << 3;
        QTest::newRow("without a line break") << "a|b"
                                              << "--"
                                              << "a|b|--" << 2;
        QTest::newRow("empty list") << ""
                                    << "x"
                                    << "x" << 0;
        QTest::newRow("empty entry") << "a|"
                                     << ""
                                     << "a||" << 2;
        QTest::newRow("blanks kept") << "a|"
                                     << " x "
                                     << "a| x |" << 2;
    }

    void append()
    {
        QFETCH(QString, before);
        QFETCH(QString, entry);
        QFETCH(QString, after);
        QFETCH(int, caretLine);

        QStringList l = lines(before);
        QCOMPARE(ItemLines::append(l, entry), caretLine);
        QCOMPARE(bars(l), after);
    }

    void inputBoxLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");

        // The limit counts GBK bytes, not characters. A Chinese character takes two, so 127 of
        // them and one ASCII letter make 255 and fit, while 128 make 256 and do not.
        QTest::newRow("255 ASCII") << QString(255, QLatin1Char('a')) << true;
        QTest::newRow("256 ASCII") << QString(256, QLatin1Char('a')) << false;
        QTest::newRow("127 Chinese and one ASCII") << QString(127, QChar(0x9910)) + QLatin1Char('a') << true;
        QTest::newRow("128 Chinese") << QString(128, QChar(0x9910)) << false;
        // Far below the limit, but the second character has no GBK code, which alone must make
        // fits() return false.
        QTest::newRow("not in GBK") << QString::fromUtf8("餐\xF0\x9F\x98\x80") << false;
        QTest::newRow("empty") << QString() << true;
    }

    void inputBoxLimit()
    {
        QFETCH(QString, text);
        QFETCH(bool, fits);
        QCOMPARE(InputBox::fits(text), fits);
    }
};

// The class is defined in a .cpp file, so the moc output has to be included after it for the slots
// to be found and linked.
QTEST_MAIN(TestItemLines)
#include "tst_itemlines.moc"
