#pragma once

class QApplication;

// Tool tips as balloon hints: shown after the pointer rests 800 ms, money green
// with a green frame and black text. Sets the program's style: Fusion with that
// delay, and password boxes that show "*" for each character typed.
namespace BalloonHints {
void install(QApplication& app);
} // namespace BalloonHints
