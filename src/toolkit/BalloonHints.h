#pragma once

class QApplication;

// Tool tips as balloon hints: shown after the pointer rests 800 ms, money green
// with a green frame and black text. Sets the Fusion style with that delay.
namespace BalloonHints {
void install(QApplication& app);
} // namespace BalloonHints
