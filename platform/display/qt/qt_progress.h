#pragma once
// The window of a runtime thread's long work (progress.h): shown a quarter of a second after the
// work began, unless done by then, with a bar that follows the work; closed when it is done.
// Closing it, or its Cancel, asks whether to stop; stopping ends the program, as the work cannot be
// had without it. GUI thread only.

#include <functional>
#include <memory>

#include "platform/runtime/progress.h"

namespace qtdisp {

// `closeForEnd` is called once the person has chosen to stop.
void ShowProgressWindow(std::shared_ptr<rt::Progress> progress, std::function<void()> closeForEnd);

}  // namespace qtdisp
