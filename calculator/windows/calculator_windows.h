#pragma once
// The window descriptions of the calculators: the Make / Parse RBN window (shared, control for
// control, by its Longs twin), the Compare Dates window of both programs and the application
// frame. Each is built once and never changes, so any thread may read it.

#include "platform/display/description.h"

namespace calc {

// Which program a Compare Dates window belongs to: the frame's calculator, or the program
// whose only window it is.
enum class Program { Chronaut2, Chronaut3 };

const disp::WindowDescription& MakeParseWindow();                    // P1$WINDOW
const disp::WindowDescription& MakeParseLongsWindow();               // P37$WINDOW
const disp::WindowDescription& CompareDatesWindow(Program program);  // P24$WINDOW, P1$WINDOW
const disp::WindowDescription& AppFrameWindow();                     // P11$APPFRAME

// Control numbers the procedures refer to (they follow the description order).
namespace makeparse {
constexpr int kTestDatePrompt = 1, kTestDate = 2, kTestTime = 4, kClose = 5;
constexpr int kRbnFromStar = 7, kStarDate = 10, kRbn = 11;
constexpr int kDays = 16, kHours = 18, kMinutes = 20, kSeconds = 22;
}  // namespace makeparse

namespace compare {
constexpr int kBeginDatePrompt = 1, kBeginDate = 2, kBeginTime = 4, kEndDate = 6, kEndTime = 8;
constexpr int kClose = 9, kRbnBegin = 11, kBeginStarDate = 14;
constexpr int kDays = 17, kHours = 19, kMinutes = 21, kSeconds = 23;
constexpr int kEndStarDate = 26, kRbnEnd = 28, kDifference = 30;
}  // namespace compare

namespace frame {
constexpr int kMenuBar = -1, kPrintSetup = -3, kExit = -5, kTestsMenu = -6;
constexpr int kItemLongs = -7, kItemMakeParse = -8, kItemCompare = -9;
constexpr int kCut = -11, kCopy = -12, kPaste = -13, kWindowMenu = -14;
constexpr int kHelpIndex = -19, kHelpSearch = -20, kHelpOnHelp = -21;
// Status bar sections, numbered from the left.
constexpr int kCredit1 = 1, kCredit2 = 2, kDate = 3, kTime = 4;
// The texts of sections 1 and 2, set once at start: they say what the program is, nothing it
// computes.
constexpr const char* kCreditText1 = "Date-time calculator";
constexpr const char* kCreditText2 = "Every instant as one number.";
}  // namespace frame

}  // namespace calc
