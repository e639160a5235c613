#pragma once
// The Make / Parse RBN window and its Longs twin: one date and time of day shown as a Real Big
// Number, a Star Date, the RBN made back from the Star Date and the RBN's split. The decimal
// window computes the RBNs exactly; the Longs window in signed 32-bit integers, which wrap.
// Each run owns its variables and window, so any number may run at once, one per thread.

#include "platform/display/environment.h"

namespace calc {

void MakeParseRBN(const disp::Environment& environment);
void MakeParseRBN_Longs(const disp::Environment& environment);

}  // namespace calc
