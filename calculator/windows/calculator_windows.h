#pragma once
// The window descriptions of the calculators: the Make / Parse RBN window (shared, control for
// control, by its Longs twin), the Compare Dates window of both programs and the application
// frame. Each is built once and never changes, so any thread may read it.

#include "calculator/numbers/date_time_numbers.h"
#include "platform/display/description.h"
#include "platform/runtime/translation.h"

namespace disp {
class Window;
}

namespace calc {

// Which program a Compare Dates window belongs to: the frame's calculator, or the program
// whose only window it is.
enum class Program { Chronaut2, Chronaut3 };

const disp::WindowDescription& MakeParseWindow();                    // P1$WINDOW
const disp::WindowDescription& MakeParseLongsWindow();               // P37$WINDOW
const disp::WindowDescription& CompareDatesWindow(Program program);  // P24$WINDOW, P1$WINDOW
const disp::WindowDescription& AppFrameWindow();                     // P11$APPFRAME

// Binds the outputs of the window's time-split group (days, hours, minutes, seconds) to `split`.
void BindTimeSplit(disp::Window& window, TimeSplit& split);

// The procedures find their controls by label in these descriptions; what follows is no control.
namespace frame {
// Status bar sections, numbered from the left.
constexpr int kCredit1 = 1, kCredit2 = 2, kDate = 3, kTime = 4;
// The texts of sections 1 and 2, set once at start: they say what the program is, nothing it
// computes.
constexpr const char* kCreditText1 = SUITE_TEXT("Window", "Date-time calculator");
constexpr const char* kCreditText2 = SUITE_TEXT("Window", "Every instant as one number.");
}  // namespace frame

}  // namespace calc
