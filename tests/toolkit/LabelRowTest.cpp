/*
 * Checks a row of captions and values laid out on one line, first as pure arithmetic and then with
 * real labels. The table rows feed designed places and widths to the static LabelRow::positions,
 * whose result must match exactly and never overlap. The widget test then sets a long text, calls
 * arrange(), and finally shrinks the parent.
 */
#include "LabelRow.h"

#include <QLabel>
#include <QTest>

class LabelRowTest final : public QObject
{
    Q_OBJECT
private slots:
    void positions_data();
    void positions();
    void labelsTakeTheirTextsWidthAndFollowTheParent();
};

using Ints = QList<int>;

void LabelRowTest::positions_data()
{
    QTest::addColumn<Ints>("designed");
    QTest::addColumn<Ints>("widths");
    QTest::addColumn<Ints>("expected");
    // Gaps: none before the first, 0 between a caption and its value, 4 before
    // the next caption; the parent is 220 wide.
    const Ints designed{10, 70, 120, 170};

    QTest::newRow("texts fit: designed places") << designed << Ints{50, 30, 50, 20} << designed;
    QTest::newRow("empty values") << designed << Ints{50, 0, 50, 0} << designed;
    // The value now ends at 70 + 50 = 120, so the next caption needs 120 + 4 = 124, and its own
    // value follows at 124 + 50 = 174.
    QTest::newRow("a long value pushes the rest right")
        << designed << Ints{50, 50, 50, 20} << Ints{10, 70, 124, 174};
    QTest::newRow("a long caption pushes its value")
        << designed << Ints{65, 30, 50, 20} << Ints{10, 75, 120, 170};
    QTest::newRow("past the right edge: drawn back as far as needed")
        << designed << Ints{50, 30, 50, 60} << Ints{10, 70, 110, 160};
    // Pushing right gives 10, 70, 124, 174, which ends at 234. Fitting into 220 from the right
    // gives 160, 110, 110 - 4 - 50 = 56 and 56 - 50 = 6.
    QTest::newRow("far past: the first moves too")
        << designed << Ints{50, 50, 50, 60} << Ints{6, 56, 110, 160};
    // Widths and gap add up to 234, more than 220, so the row starts at 0 and runs over the right
    // edge.
    QTest::newRow("wider than the parent: from 0 on")
        << designed << Ints{60, 60, 50, 60} << Ints{0, 60, 124, 174};
}

void LabelRowTest::positions()
{
    QFETCH(Ints, designed);
    QFETCH(Ints, widths);
    QFETCH(Ints, expected);
    const Ints x = LabelRow::positions(designed, widths, {0, 0, 4, 0}, 220);
    QCOMPARE(x, expected);
    for (qsizetype i = 1; i < x.size(); ++i)
        QVERIFY(x[i] >= x[i - 1] + widths[i - 1]);
}

void LabelRowTest::labelsTakeTheirTextsWidthAndFollowTheParent()
{
    QWidget window;
    window.resize(400, 60);
    auto* parent = new QWidget(&window);
    parent->resize(300, 40);
    auto* caption = new QLabel(QStringLiteral("余额："), parent);
    auto* value = new QLabel(parent);
    caption->setGeometry(10, 10, 40, 13);
    value->setGeometry(50, 10, 40, 13);
    LabelRow row({caption, value}, {0, 0});
    // Qt sends resize events at once to visible widgets but defers them for hidden ones, and the
    // last check depends on one.
    window.show();

    value->setText(QStringLiteral("-12345678901.25元"));
    row.arrange();
    QCOMPARE(caption->x(), 10);
    QVERIFY(value->x() >= caption->geometry().right() + 1);
    QVERIFY(value->width() >= value->fontMetrics().horizontalAdvance(value->text()));
    // The label was set at y 10 with height 13, so its centre is (10 + 22) / 2 = 16 and must stay
    // there.
    QCOMPARE(value->geometry().center().y(), 16);

    // A narrower parent draws the line back to keep it inside.
    const int needed = value->geometry().right() + 1;
    // arrange() is not called again: the row has to react to the parent's resize by itself.
    parent->resize(needed - 5, 40);
    QCOMPARE(value->geometry().right() + 1, needed - 5);
}

int runLabelRowTest(int argc, char** argv)
{
    LabelRowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LabelRowTest.moc"
