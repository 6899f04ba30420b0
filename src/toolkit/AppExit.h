#pragma once

#include <functional>

// Ending the program goes through quit(); the handler that calls it returns
// straight after. Tests install an observer that records the call instead.
namespace AppExit {

// Leaves every running event loop, and the main one as soon as it starts when
// none runs yet.
void quit();

// True once quit() has asked the program to end (start-up checks it before
// entering the main loop).
bool requested();

void setObserver(std::function<void()> observer);

} // namespace AppExit
