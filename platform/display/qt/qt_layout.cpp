#include "platform/display/qt/qt_layout.h"

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

namespace qtdisp {
namespace {

using disp::Control;
using disp::ControlKind;

struct Item {
    Control* control;
    int parent;  // index of the enclosing group, sheet or tab; -1 at top level
    int number;
    int oldX = 0, oldRight = 0;  // dialog units as designed
    int newX = 0, newRight = 0;
};

void collect(std::vector<Control>& controls, int parent, std::vector<Item>& items) {
    for (Control& c : controls) {
        const int index = static_cast<int>(items.size());
        items.push_back({&c, parent, index + 1});
        collect(c.children, index, items);
    }
}

bool isFrame(ControlKind kind) {
    return kind == ControlKind::Group || kind == ControlKind::Sheet || kind == ControlKind::Tab;
}

bool isField(ControlKind kind) {
    return kind == ControlKind::Entry || kind == ControlKind::SpinBox ||
           kind == ControlKind::String;
}

int heightOf(const Control& c) {
    return c.height > 0 ? c.height : 8;
}

bool sameLine(const Control& a, const Control& b) {
    return a.y < b.y + heightOf(b) && b.y < a.y + heightOf(a);
}

// The cuts: at each position, the dialog units the layout opens up by there.
class Cuts {
public:
    void Add(int at, int by) {
        int& d = m_cuts[at];
        d = std::max(d, by);
    }
    int At(int position) const {
        auto it = m_cuts.find(position);
        return it == m_cuts.end() ? 0 : it->second;
    }
    // What the cuts at or left of `x` move a left edge by.
    int Before(int x) const { return sum(INT_MIN, x, true); }
    // What the cuts strictly between two positions open up.
    int Between(int from, int to) const { return sum(from, to, false); }
    // What the cuts left of a right edge move it by.
    int Left(int right) const { return sum(INT_MIN, right, false); }

private:
    int sum(int after, int upTo, bool inclusive) const {
        int total = 0;
        for (const auto& [at, by] : m_cuts) {
            if (at > after && (at < upTo || (inclusive && at == upTo))) {
                total += by;
            }
        }
        return total;
    }
    std::map<int, int> m_cuts;
};

}  // namespace

disp::WindowDescription FitLayout(const disp::WindowDescription& window,
                                  const FitMeasures& measures) {
    disp::WindowDescription fitted = window;
    std::vector<Item> items;
    collect(fitted.controls, -1, items);

    // A designed width, or what the content takes when the width follows it.
    auto widthOf = [&](const Control& c) {
        if (c.width != disp::kAuto) {
            return std::max(0, c.width);
        }
        if (c.kind == ControlKind::Prompt) {
            return measures.promptWidth(c);
        }
        if (c.kind == ControlKind::Button) {
            return measures.promptWidth(c) + 8;  // its text and the button's own margins
        }
        return isField(c.kind) ? measures.fieldNeed(c) : 0;
    };

    Cuts cuts;
    for (const Item& item : items) {
        const Control& c = *item.control;
        if (!isField(c.kind)) {
            continue;
        }
        const int need = measures.fieldNeed(c);
        if (c.width != disp::kAuto) {
            if (need > c.width) {
                cuts.Add(c.x + c.width, need - c.width);
            }
            continue;
        }
        // Automatic width: as wide as the content, up to the next control on its line.
        int room = INT_MAX;
        for (const Item& other : items) {
            const Control& o = *other.control;
            if (&o != &c && !isFrame(o.kind) && o.kind != ControlKind::Line && o.x > c.x &&
                sameLine(o, c)) {
                room = std::min(room, o.x - c.x - 1);
            }
        }
        if (room != INT_MAX && need > room) {
            cuts.Add(c.x + room, need - room);
        }
    }
    // Prompts move with the field they name.
    std::map<int, int> fieldOfPrompt;  // item index -> item index
    for (const Item& item : items) {
        if (isField(item.control->kind)) {
            const int prompt = disp::LabelFor(fitted, item.number);
            if (prompt > 0 && !fieldOfPrompt.count(prompt - 1)) {
                fieldOfPrompt[prompt - 1] = item.number - 1;
            }
        }
    }

    // A prompt moves left no further than the window's edge lets it and every frame round it,
    // which keeps its margin; what it still lacks opens up before its field.
    for (auto [prompt, field] : fieldOfPrompt) {
        const Item& p = items[static_cast<std::size_t>(prompt)];
        const Control& f = *items[static_cast<std::size_t>(field)].control;
        if (p.control->x >= f.x) {
            continue;
        }
        int room = p.control->x;
        for (int up = p.parent; up >= 0; up = items[static_cast<std::size_t>(up)].parent) {
            const Control& frame = *items[static_cast<std::size_t>(up)].control;
            if (frame.kind != ControlKind::Tab) {
                room = std::min(room, frame.x);
            }
        }
        const int reach = p.control->x + widthOf(*p.control) + 1 - f.x;
        if (reach > room) {
            cuts.Add(f.x, reach - room);
        }
    }

    for (Item& item : items) {
        const Control& c = *item.control;
        item.oldX = c.x;
        item.oldRight = c.x + widthOf(c);
        if (isField(c.kind)) {
            item.newX = c.x + cuts.Before(c.x);
            item.newRight =
                item.newX + widthOf(c) + (c.width != disp::kAuto ? cuts.At(c.x + c.width) : 0);
        } else if (c.kind == ControlKind::Line || isFrame(c.kind)) {
            item.newX = c.x + cuts.Before(c.x);
            item.newRight = item.oldRight + cuts.Left(item.oldRight);
        } else {
            // Buttons and prompts move as a whole, by what opens up left of their middle.
            const int w = widthOf(c);
            item.newX = c.x + cuts.Before(c.x + w / 2);
            item.newRight = item.newX + w;
        }
    }
    for (auto [prompt, field] : fieldOfPrompt) {
        Item& p = items[static_cast<std::size_t>(prompt)];
        const Item& f = items[static_cast<std::size_t>(field)];
        const int w = p.oldRight - p.oldX;
        p.newX = p.oldX + (f.newX - f.oldX);
        // Clear of the field by a unit, however wide the face draws the text.
        if (p.newX + w + 1 > f.newX) {
            p.newX = std::max(0, f.newX - 1 - w);
        }
        p.newRight = p.newX + w;
    }

    // Frames keep their margins round their members, innermost first.
    for (std::size_t i = items.size(); i-- > 0;) {
        Item& frame = items[i];
        if (!isFrame(frame.control->kind) || frame.control->kind == ControlKind::Tab) {
            continue;
        }
        int leftShift = INT_MAX, rightShift = INT_MIN, membersRight = INT_MIN;
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            int up = items[j].parent;
            while (up >= 0 && up != static_cast<int>(i)) {
                up = items[static_cast<std::size_t>(up)].parent;
            }
            if (up != static_cast<int>(i) || items[j].control->kind == ControlKind::Tab) {
                continue;
            }
            leftShift = std::min(leftShift, items[j].newX - items[j].oldX);
            rightShift = std::max(rightShift, items[j].newRight - items[j].oldRight);
            membersRight = std::max(membersRight, items[j].oldRight);
        }
        if (leftShift == INT_MAX) {
            continue;
        }
        frame.newX = frame.oldX + leftShift;
        frame.newRight =
            frame.oldRight + rightShift +
            (membersRight < frame.oldRight ? cuts.Between(membersRight, frame.oldRight) : 0);
    }

    int grow = 0;
    for (Item& item : items) {
        Control& c = *item.control;
        grow = std::max(grow, item.newRight - item.oldRight);
        if (c.kind == ControlKind::Tab) {
            continue;
        }
        c.x = item.newX;
        if (c.width != disp::kAuto) {
            c.width = std::max(0, item.newRight - item.newX);
        }
    }
    fitted.width += grow;
    return fitted;
}

}  // namespace qtdisp
