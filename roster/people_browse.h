#pragma once
// Main: the browse of the people file, Rostera's main window.

namespace roster {

void Main();

// Releases the thread's browse view (at thread end) if Main readied it.
void ReleaseBrowseView();

}  // namespace roster
