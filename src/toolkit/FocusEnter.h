#pragma once

#include <functional>

class QWidget;

// Runs the handler each time the widget really receives (or loses) the focus:
// not when a popup of its own closes, nor when its window is reactivated after
// a message box or another window, so closing a box never refills a picker.
void onFocusEnter(QWidget* widget, std::function<void()> handler);
void onFocusLeave(QWidget* widget, std::function<void()> handler);
