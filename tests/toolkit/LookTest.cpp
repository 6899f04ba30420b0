/*
 * Exercises the toolkit's visible pieces inside a running QApplication: a clickable label, the
 * exit hook, the tooltip style and Qt's own texts in Chinese. runLookTest() hands one LookTest
 * object to QTest, which runs the slots in their declared order. That order matters to newcomers,
 * because balloonHints() and qtTextsInChinese() install into the shared qApp and do not undo it,
 * so a slot added after them sees the changed style and language.
 */
#include "AppExit.h"
#include "AppExitRecorder.h"
#include "BalloonHints.h"
#include "ClickableLabel.h"
#include "Colors.h"
#include "QtTranslation.h"

#include <memory>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleOption>
#include <QTest>
#include <QToolTip>

class LookTest final : public QObject
{
    Q_OBJECT
private slots:
    void clickableLabel();
    void appExitGoesToObserver();
    void balloonHints();
    void qtTextsInChinese();
};

void LookTest::clickableLabel()
{
    ClickableLabel label(QStringLiteral("前"));
    label.resize(40, 20);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    QSignalSpy clicks(&label, &ClickableLabel::clicked);

    QTest::mouseClick(&label, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QTest::mouseClick(&label, Qt::RightButton);
    QCOMPARE(clicks.count(), 1);
    // Pressed on the label, released away from it: no click.
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
    // The release point x = 200 lies well outside the 40 pixel wide label, so the press alone must
    // not count.
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(200, 5));
    QCOMPARE(clicks.count(), 1);
}

void LookTest::appExitGoesToObserver()
{
    // While this recorder lives, quit() is counted by it and the program is not marked as ending,
    // which lets the remaining tests run.
    AppExitRecorder exits;
    AppExit::quit();
    QCOMPARE(exits.calls(), 1);
    QVERIFY(!AppExit::requested());
}

void LookTest::balloonHints()
{
    BalloonHints::install(*qApp);
    QLabel hinted(QStringLiteral("前"));
    hinted.setToolTip(QStringLiteral("前一天"));
    QCOMPARE(hinted.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &hinted), 800);
    QLineEdit password;
    password.setEchoMode(QLineEdit::Password);
    QCOMPARE(password.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &password),
             int('*'));
    auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
    QVERIFY(proxy);
    QCOMPARE(proxy->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), Colors::moneyGreen);
    QCOMPARE(QToolTip::palette().color(QPalette::ToolTipText), QColor(Qt::black));

    // The hint panel: money green inside a green one-pixel frame.
    QImage panel(60, 30, QImage::Format_RGB32);
    panel.fill(Qt::white);
    QStyleOption option;
    option.rect = panel.rect();
    option.palette = QToolTip::palette();
    {
        // The inner block destroys the painter, which ends painting on the image before its pixels
        // are read.
        QPainter painter(&panel);
        QApplication::style()->drawPrimitive(QStyle::PE_PanelTipLabel, &option, &painter, nullptr);
    }
    QCOMPARE(panel.pixelColor(0, 0), Colors::linkGreen);
    // The last pixel of a 60 by 30 image is (59, 29). Frame colour at (0, 0) and fill colour at
    // (1, 1) together show a frame one pixel wide at that corner.
    QCOMPARE(panel.pixelColor(59, 29), Colors::linkGreen);
    QCOMPARE(panel.pixelColor(1, 1), Colors::moneyGreen);
    QCOMPARE(panel.pixelColor(30, 15), Colors::moneyGreen);
}

// The line edits' context menus (and Qt's other own texts) speak Chinese once
// the translation is installed as the program installs it at start.
void LookTest::qtTextsInChinese()
{
    QVERIFY(QtTranslation::install(*qApp));
    QLineEdit edit;
    // The caller owns the menu that createStandardContextMenu() returns, so the pointer deletes
    // it.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    // filter() matches parts of a text, so a mnemonic or shortcut beside the word does no harm.
    QVERIFY2(texts.filter(QStringLiteral("粘贴")).size() == 1, qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY(texts.filter(QStringLiteral("Paste")).isEmpty());
}

int runLookTest(int argc, char** argv)
{
    LookTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LookTest.moc"
