#pragma once
// Main: the browse of the people file, Rostera's main window.

#include "platform/display/environment.h"

namespace roster {

void Main(const disp::Environment& environment);

// Releases the thread's browse view (at thread end) if Main readied it.
void ReleaseBrowseView();

}  // namespace roster
