#pragma once
// The resizer: lays a window's controls out again when the window is resized, and keeps the
// window from shrinking below its minimum size.
//
// Strategy 2 gives each kind of control its own rule: lists, sheets and groups grow with the
// window; buttons keep their size and move with the bottom edge, and with the right edge as far
// as they stand to the right; entries, strings and spin boxes grow in width and move down in
// proportion; prompts and lines move down in proportion. A control's parent is the innermost
// container whose rectangle holds it (derived from the positions). Used by one thread.

#include <vector>

#include "platform/classes/window_manager.h"

namespace classes {

class Resizer : public WindowComponent {
public:
    enum Strategy { Strategy2 = 2 };

    // Minimum size in dialog units (0: the window's size when Init runs); no maximum.
    void Init(WindowManager& manager, Strategy strategy, int minWidth = 0, int minHeight = 0);
    void Resize();  // lay the controls out for the window's current size

    Flow TakeEvent(WindowManager& manager, const disp::Event& event) override;

    struct Rect {
        int x, y, w, h;
    };
    // The layout for a window of width x height (for tests).
    std::vector<std::pair<int, Rect>> Layout(int width, int height) const;

private:
    WindowManager* m_manager = nullptr;
    int m_designWidth = 0, m_designHeight = 0;
    int m_minWidth = 0, m_minHeight = 0;
    struct Item {
        int number;
        disp::ControlKind kind;
        Rect design;
        int parent;
    };
    std::vector<Item> m_items;
};

}  // namespace classes
