#pragma once
// The Compare Dates window: a beginning and an end, each shown as a Star Date and the RBN made
// from it, and the difference of the two RBNs (plus one) with its split. Chronaut2 runs it on a
// thread of its own per window and keeps its placement; Chronaut3 runs it as its only window,
// centred, keeping none.

#include "calculator/windows/calculator_windows.h"
#include "platform/display/environment.h"

namespace calc {

void CompareDates(const disp::Environment& environment, Program program);

}  // namespace calc
