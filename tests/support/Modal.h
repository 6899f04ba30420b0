#pragma once

#include <functional>

class QWidget;

// Runs the action once on the next active modal widget (the program's own modal
// dialogs, such as a window shown with exec()). Polls every 10 ms, so a handler
// that processes events before exec() cannot make it miss the dialog; fails the
// running test when none appears within the time.
void whenModal(std::function<void(QWidget*)> action, int timeoutMs = 5000);

// Processes events until a modal widget is active; false after the time.
bool waitForActiveModal(int timeoutMs = 5000);
