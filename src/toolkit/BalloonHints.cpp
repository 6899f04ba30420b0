/*
 * Puts a proxy over the Fusion style that answers two style hints and paints the tool tip panel
 * itself, handing every other request on to Fusion. install() sets that style for the whole
 * application, then gives tool tips a palette with the same background and black text, since the
 * panel painting draws no text.
 */
#include "BalloonHints.h"

#include "Colors.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

namespace BalloonHints {
namespace {

class HintStyle final : public QProxyStyle
{
public:
    // The proxy takes ownership of the Fusion style created here.
    HintStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 800;
        // Password boxes show each typed character as "*", not as a dot.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_PanelTipLabel) {
            painter->save();
            painter->fillRect(option->rect, Colors::moneyGreen);
            painter->setPen(QPen(Colors::linkGreen, 1));
            painter->setBrush(Qt::NoBrush);
            // A one-pixel pen draws past the right and bottom edges, so a 100 by 20 panel gets a
            // 99 by 19 rectangle to keep its frame inside.
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

void install(QApplication& app)
{
    // The application takes ownership of the style, so nothing here deletes it.
    app.setStyle(new HintStyle);
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, Colors::moneyGreen);
    tips.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(tips);
}

} // namespace BalloonHints
