/*
 * Computes new control rectangles from a window's size and moves the controls to them. Init
 * records the described size and rectangles, sets the window's minimum size and registers the
 * resizer with the window manager; a Resized event then leads through TakeEvent and Resize to
 * Layout. Layout starts from the recorded rectangles and not from the current positions, so
 * rounding does not build up over repeated resizes. The manager given to Init is kept by pointer
 * and must outlive its use here.
 */
#include "platform/classes/resizer.h"

#include <algorithm>

namespace classes {
namespace {

bool isContainer(disp::ControlKind kind) {
    return kind == disp::ControlKind::List || kind == disp::ControlKind::Sheet ||
           kind == disp::ControlKind::Group;
}

// Shared edges count as inside, and a width or height below zero counts as zero.
bool holds(const Resizer::Rect& outer, const Resizer::Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + std::max(inner.w, 0) <= outer.x + outer.w &&
           inner.y + std::max(inner.h, 0) <= outer.y + outer.h;
}

}  // namespace

void Resizer::Init(WindowManager& manager, Strategy, int minWidth, int minHeight) {
    m_manager = &manager;
    disp::Window& w = manager.window();
    const disp::WindowDescription& d = w.Description();
    m_designWidth = d.width;
    m_designHeight = d.height;
    // A minimum of zero or less takes the window's present size. The floor of 1 below covers a
    // window that reports none.
    m_minWidth = minWidth > 0 ? minWidth : w.Get(disp::Property::Width);
    m_minHeight = minHeight > 0 ? minHeight : w.Get(disp::Property::Height);
    m_minWidth = std::max(m_minWidth, 1);
    m_minHeight = std::max(m_minHeight, 1);
    w.Set(disp::Property::MinWidth, m_minWidth);
    w.Set(disp::Property::MinHeight, m_minHeight);

    m_items.clear();
    for (const disp::NumberedControl& n : disp::NumberControls(d)) {
        const disp::Control& c = *n.control;
        // Controls skipped here get no entry from Layout, so Resize leaves them where they are.
        if (n.number < 0 || c.kind == disp::ControlKind::Tab) {
            continue;
        }
        m_items.push_back({n.number, c.kind, {c.x, c.y, c.width, c.height}, 0});
    }
    // The parent is the smallest container holding the control.
    for (Item& item : m_items) {
        long best = -1;
        for (const Item& other : m_items) {
            if (&other == &item || !isContainer(other.kind) || other.design.w <= 0 ||
                other.design.h <= 0 || !holds(other.design, item.design)) {
                continue;
            }
            long area = static_cast<long>(other.design.w) * other.design.h;
            if (best < 0 || area < best) {
                best = area;
                item.parent = other.number;
            }
        }
    }
    manager.AddLayoutComponent(*this);
}

std::vector<std::pair<int, Resizer::Rect>> Resizer::Layout(int width, int height) const {
    // A size under the minimum is laid out as the minimum. With a design width of 200 and a
    // minimum of 150, a width of 100 gives dx = -50, not -100.
    const int dx = std::max(width, m_minWidth) - m_designWidth;
    const int dy = std::max(height, m_minHeight) - m_designHeight;
    std::vector<std::pair<int, Rect>> out;
    for (const Item& item : m_items) {
        Rect r = item.design;
        // The shift grows with the distance from the top: for a design height of 100 and dy = 50,
        // a control at y = 40 moves down by 20.
        const int moveY = m_designHeight > 0 ? dy * r.y / m_designHeight : 0;
        switch (item.kind) {
            case disp::ControlKind::List:
            case disp::ControlKind::Sheet:
            case disp::ControlKind::Group:
                // Containers take the whole growth and keep their corner. A size of zero or less
                // is passed on unchanged.
                if (r.w > 0) {
                    r.w += dx;
                }
                if (r.h > 0) {
                    r.h += dy;
                }
                break;
            case disp::ControlKind::Button:
                r.y += dy;
                // For a design width of 200 and dx = 100, a button at x = 150 moves to 225 and one
                // at x = 0 stays at the left edge.
                r.x += m_designWidth > 0 ? dx * r.x / m_designWidth : 0;
                break;
            case disp::ControlKind::Entry:
            case disp::ControlKind::String:
            case disp::ControlKind::SpinBox:
                r.y += moveY;
                if (r.w > 0) {
                    // The width takes its share of the growth while x stays: 80 of a design width
                    // of 200 with dx = 50 becomes 100.
                    r.w += dx * r.w / std::max(m_designWidth, 1);
                }
                break;
            default:
                r.y += moveY;
                break;
        }
        out.emplace_back(item.number, r);
    }
    return out;
}

void Resizer::Resize() {
    if (!m_manager) {
        return;
    }
    disp::Window& w = m_manager->window();
    const int width = w.Get(disp::Property::Width);
    const int height = w.Get(disp::Property::Height);
    for (const auto& [number, r] : Layout(width, height)) {
        w.display().MoveControl(w.Id(), number, r.x, r.y, r.w, r.h);
    }
}

// Continue is returned for a resize too, so handling of the event goes on after the layout.
Flow Resizer::TakeEvent(WindowManager&, const disp::Event& event) {
    if (event.kind == disp::EventKind::Resized) {
        Resize();
    }
    return Flow::Continue;
}

}  // namespace classes
