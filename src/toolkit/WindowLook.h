#pragma once

class QColor;
class QWidget;

// The look every window and page shares.
namespace WindowLook {

// Fills the widget's background with the colour (white page areas, money-green frame).
void paintBackground(QWidget* widget, const QColor& colour);

// Centres the window on the screen it is on (the primary one before it shows).
void centreOnScreen(QWidget* window);

} // namespace WindowLook
