#pragma once
// The toolbar manager relays a frame toolbar's navigation buttons to the window it is attached
// to. None of the programs has a frame toolbar that drives it, so it stays idle.

#include "platform/classes/window_manager.h"

namespace classes {

class ToolbarManager : public WindowComponent {
public:
    Flow TakeEvent(WindowManager&, const disp::Event&) override { return Flow::Continue; }
};

}  // namespace classes
