#pragma once
// The application frame of Chronaut2: a menu bar whose Tests items start each calculator window
// on a thread of its own, and a status bar with two credit texts and a clock (weekday and date,
// time of day) brought up to date on every tick of the frame's timer. Runs on thread 1; the
// program ends when it returns.

#include "platform/display/description.h"
#include "platform/display/environment.h"

namespace calc {

void MainFrame(const disp::Environment& environment);
// The frame from another description of it (tests: another timer period).
void MainFrame(const disp::Environment& environment, const disp::WindowDescription& frame);

// The stack each Tests item asks for its calculator's thread.
inline constexpr int kCalculatorStackBytes = 25'000;

}  // namespace calc
