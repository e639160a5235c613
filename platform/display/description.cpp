/*
 * Builds window descriptions and answers questions about them without a display. Numbering is the
 * base: the lookups by label and by number, and the search for a field's prompt, each walk the
 * whole description again through NumberControls, so nothing is cached and a number holds only
 * while the control tree keeps its shape. The list format reader stands apart and turns a compact
 * string into columns, giving none at all if any part is malformed.
 */
#include "platform/display/description.h"

#include <cctype>
#include <cstdlib>

#include "platform/runtime/log.h"

namespace disp {
namespace {

// `next` is shared by reference through the whole recursion, so numbers run on across levels: a
// group holding two entries and followed by a button gives 1 for the group, 2 and 3 for the
// entries, 4 for the button. `step` sets the direction, 1 for controls and -1 for menus.
void walk(const std::vector<Control>& controls, int parent, int& next, int step,
          std::vector<NumberedControl>& out) {
    for (const Control& c : controls) {
        const int number = next;
        next += step;
        out.push_back({number, &c, parent});
        walk(c.children, number, next, step, out);
    }
}

}  // namespace

Control MakeControl(ControlKind kind, std::string label, std::string text, int x, int y, int width,
                    int height) {
    Control c;
    c.kind = kind;
    c.label = std::move(label);
    c.text = std::move(text);
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    return c;
}

WindowDescription MakeWindow(std::string label, std::string caption, int width, int height) {
    WindowDescription w;
    w.label = std::move(label);
    w.caption = std::move(caption);
    w.width = width;
    w.height = height;
    return w;
}

// The result points into `window`, so it must not outlive the description or a change to its
// control vectors.
std::vector<NumberedControl> NumberControls(const WindowDescription& window) {
    std::vector<NumberedControl> out;
    int next = 1;
    walk(window.controls, 0, next, 1, out);
    // Menu entries count down from -1, which keeps them apart from the controls and leaves 0 free
    // to mean no control or no parent.
    next = -1;
    walk(window.menuBar, 0, next, -1, out);
    return out;
}

int FindControl(const WindowDescription& window, const std::string& label) {
    // With a repeated label the first in depth-first order wins, and controls come before menu
    // entries.
    for (const NumberedControl& n : NumberControls(window)) {
        if (n.control->label == label) {
            return n.number;
        }
    }
    return 0;
}

int RequireControl(const WindowDescription& window, const std::string& label) {
    const int number = FindControl(window, label);
    if (number == 0) {
        rt::log::Warning(rt::log::Category::Display,
                         "window " + window.label + " has no control \"" + label + "\"; stopping");
        std::abort();
    }
    return number;
}

const Control* ControlByNumber(const WindowDescription& window, int number) {
    for (const NumberedControl& n : NumberControls(window)) {
        if (n.number == number) {
            return n.control;
        }
    }
    return nullptr;
}

bool TakesFocus(const Control& control) {
    switch (control.kind) {
        case ControlKind::Entry:
        case ControlKind::SpinBox:
            return !control.output;
        case ControlKind::Button:
        case ControlKind::List:
            return true;
        default:
            return false;
    }
}

int LabelFor(const WindowDescription& window, int field) {
    const auto all = NumberControls(window);
    const Control* target = nullptr;
    for (const NumberedControl& n : all) {
        if (n.number == field) {
            target = n.control;
        }
    }
    if (!target) {
        return 0;
    }
    // An automatic height is -1 and gives no usable line, so 10 units stand in for it.
    const int fieldHeight = target->height > 0 ? target->height : 10;
    int best = 0;
    int bestGap = 0;
    for (const NumberedControl& n : all) {
        const Control& c = *n.control;
        if (c.kind != ControlKind::Prompt || c.x >= target->x) {
            continue;
        }
        // On the field's line: the prompt's top within the field's height, give or take two units.
        if (c.y < target->y - 2 || c.y > target->y + fieldHeight - 2) {
            continue;
        }
        // The gap runs between left edges: for a field at x 60, prompts at 5 and 40 give 55 and
        // 20, and the second is taken. On equal gaps the earlier prompt stays.
        const int gap = target->x - c.x;
        if (best == 0 || gap < bestGap) {
            best = n.number;
            bestGap = gap;
        }
    }
    return best;
}

// "44L(2)|M~Id~L(2)@S10@" reads as width 44, left with indent 2, right border, resizable, header
// "Id" left with indent 2, picture "S10".
std::vector<ListColumn> ParseListFormat(const std::string& format) {
    // Each column: width, alignment with an optional (indent), then modifiers: '|' right
    // border, 'M' resizable, ~header~ with its own alignment, @picture@.
    std::vector<ListColumn> columns;
    std::size_t i = 0;
    auto readInt = [&](int& value) {
        if (i >= format.size() || !std::isdigit(static_cast<unsigned char>(format[i]))) {
            return false;
        }
        value = 0;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) {
            value = value * 10 + (format[i] - '0');
            // Checked after every digit, so the next multiplication by ten cannot overflow an int.
            if (value > 100000) {
                return false;
            }
            ++i;
        }
        return true;
    };
    // The letter is optional and its absence leaves the defaults, but an opened parenthesis must
    // hold a number and be closed.
    auto readAlign = [&](char& align, int& indent) {
        if (i < format.size() &&
            (format[i] == 'L' || format[i] == 'R' || format[i] == 'C' || format[i] == 'D')) {
            align = format[i++];
            if (i < format.size() && format[i] == '(') {
                ++i;
                if (!readInt(indent) || i >= format.size() || format[i] != ')') {
                    return false;
                }
                ++i;
            }
        }
        return true;
    };
    while (i < format.size()) {
        ListColumn col;
        if (!readInt(col.width) || !readAlign(col.align, col.indent)) {
            return {};
        }
        // Only a picture or the end of the string ends a column. Another width straight after a
        // border or header falls to the default case and rejects the whole format, so every column
        // but the last needs its picture.
        bool done = false;
        while (i < format.size() && !done) {
            switch (format[i]) {
                case '|':
                    col.rightBorder = true;
                    ++i;
                    break;
                case 'M':
                    col.resizable = true;
                    ++i;
                    break;
                case '~': {
                    std::size_t end = format.find('~', i + 1);
                    if (end == std::string::npos) {
                        return {};
                    }
                    col.header = format.substr(i + 1, end - i - 1);
                    i = end + 1;
                    if (!readAlign(col.headerAlign, col.headerIndent)) {
                        return {};
                    }
                    break;
                }
                case '@': {
                    std::size_t end = format.find('@', i + 1);
                    if (end == std::string::npos) {
                        return {};
                    }
                    col.picture = format.substr(i + 1, end - i - 1);
                    i = end + 1;
                    done = true;  // the picture closes a column
                    break;
                }
                default:
                    return {};
            }
        }
        columns.push_back(col);
    }
    return columns;
}

}  // namespace disp
