#pragma once
// What a program's procedures reach the outside world through: the display their windows show on
// and the clock "today" comes from. The program's start makes one and hands it to the first
// procedure, which hands it on to the windows and threads it starts; tests make their own with
// the test display and a clock of their choosing. It is never changed after it is made, and both
// parts may be used from any runtime thread, so one environment serves every thread of a program.
// What it names must outlive every thread that uses it.

#include "platform/display/display.h"
#include "platform/runtime/clock.h"

namespace disp {

struct Environment {
    Display& display;
    const rt::Clock& clock;
};

}  // namespace disp
