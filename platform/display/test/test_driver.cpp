#include "platform/display/test/test_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/display/keys.h"
#include "platform/runtime/program.h"

namespace disp {
namespace {

// A text as shown: without the '&' that marks its access key ("&&" shows one '&').
std::string plain(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

bool isEntry(const Control& c) {
    return c.kind == ControlKind::Entry || c.kind == ControlKind::SpinBox;
}

bool isScroll(EventKind kind) {
    switch (kind) {
        case EventKind::ScrollUp:
        case EventKind::ScrollDown:
        case EventKind::PageUp:
        case EventKind::PageDown:
        case EventKind::ScrollTop:
        case EventKind::ScrollBottom:
        case EventKind::ScrollDrag:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string TestDriver::nameOf(const WindowState& w) {
    return "window \"" + w.caption + "\" (" + w.description->label + ", thread " +
           std::to_string(w.thread) + ")";
}

TestDriver::TestDriver(TestDisplay& display) : m_display(display) {
    m_previous = HasDisplay() ? &CurrentDisplay() : nullptr;
    SetDisplay(&m_display);
    EventQueue::SetWaitObserver(&m_display.m_observer);
}

TestDriver::~TestDriver() {
    finish();
    EventQueue::SetWaitObserver(nullptr);
    SetDisplay(m_previous);
}

void TestDriver::finish() {
    bool settled = true;
    for (int round = 0; round < 8; ++round) {
        settled = settle();
        if (!settled) {
            break;
        }
        std::vector<Event> closes;
        {
            std::lock_guard guard(m_display.m_lock);
            const bool live = std::any_of(m_display.m_threads.begin(), m_display.m_threads.end(),
                                          [](const auto& t) { return !t.second.ended; });
            if (!live) {
                return;
            }
            bool answered = false;
            for (ShownMessage& box : m_display.m_messages) {
                if (!box.answered) {
                    ADD_FAILURE() << "message box \"" << box.caption << "\" / \"" << box.text
                                  << "\" of thread " << box.thread
                                  << " was never answered; answered with its default button";
                    answerLocked(box, box.defaultButton);
                    answered = true;
                }
            }
            for (auto& p : m_display.m_popups) {
                if (!p.chosen) {
                    ADD_FAILURE() << "the popup menu of thread " << p.popup.thread
                                  << " was never answered; dismissed";
                    p.chosen = true;
                    p.choice = -1;
                    --m_display.threadLocked(p.popup.thread).popups;
                    answered = true;
                }
            }
            if (!answered) {
                // Windows left open at the end are closed as their close box would.
                for (const auto& [id, w] : m_display.m_windows) {
                    if (!w.destroyed && !m_display.m_threads[w.thread].ended) {
                        closes.push_back({id, EventKind::CloseWindow, 0, 0, {}});
                    }
                }
            }
        }
        m_display.m_changed.notify_all();
        m_display.posts(std::move(closes));
    }
    if (settled) {
        settle();
    }
    std::lock_guard guard(m_display.m_lock);
    for (const auto& [number, t] : m_display.m_threads) {
        if (!t.ended) {
            std::fprintf(stderr,
                         "test display: thread %d did not end when its windows were closed; "
                         "stopping, since it would go on using a display that is gone\n",
                         number);
            std::fflush(stderr);
            std::abort();
        }
    }
}

int TestDriver::Start(std::function<void()> procedure, std::size_t stackBytes) {
    const int thread = rt::StartThread(
        [this, procedure = std::move(procedure)] {
            m_display.contact();
            procedure();
        },
        stackBytes);
    {
        std::lock_guard guard(m_display.m_lock);
        m_display.threadLocked(thread).tracked = true;
    }
    WaitIdle();
    return thread;
}

std::string TestDriver::unsettledLocked() const {
    std::ostringstream out;
    int live = 0;
    for (const auto& [number, t] : m_display.m_threads) {
        if (t.ended) {
            continue;
        }
        ++live;
        if (t.boxes == 0 && t.popups == 0 && !(t.waiting && !t.kicked)) {
            out << " thread " << number << " is running (not waiting for input);";
        }
    }
    const int others = rt::RunningThreads() - m_display.m_baselineThreads - live;
    if (others > 0) {
        out << " " << others << " runtime thread(s) run that never reached the display;";
    }
    return out.str();
}

void TestDriver::WaitIdle() {
    (void)settle();
}

bool TestDriver::settle() {
    std::unique_lock guard(m_display.m_lock);
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    while (!m_display.settledLocked()) {
        if (m_display.m_changed.wait_until(guard, deadline) == std::cv_status::timeout &&
            !m_display.settledLocked()) {
            ADD_FAILURE() << "the screen did not settle within " << m_timeout.count()
                          << " ms:" << unsettledLocked();
            return false;
        }
    }
    return true;
}

void TestDriver::act(std::vector<Event> events) {
    m_display.posts(std::move(events));
    WaitIdle();
}

// Windows ------------------------------------------------------------------------------------

TestDisplay::WindowState* TestDriver::findLocked(const WindowRef& window, const char* what) {
    if (window.Id() != 0) {
        auto it = m_display.m_windows.find(window.Id());
        if (it == m_display.m_windows.end()) {
            ADD_FAILURE() << what << ": there is no window " << window.Id();
            return nullptr;
        }
        if (it->second.destroyed) {
            ADD_FAILURE() << what << ": " << nameOf(it->second) << " is closed";
            return nullptr;
        }
        return &it->second;
    }
    WindowState* found = nullptr;
    std::string open;
    for (auto& [id, w] : m_display.m_windows) {
        if (!w.opened || w.destroyed) {
            continue;
        }
        open += " \"" + w.caption + "\" (" + w.description->label + ")";
        if ((w.description->label == window.Name() || w.caption == window.Name()) &&
            (!found || w.sequence > found->sequence)) {
            found = &w;
        }
    }
    if (!found) {
        ADD_FAILURE() << what << ": no open window \"" << window.Name() << "\"; open:"
                      << (open.empty() ? " none" : open);
    }
    return found;
}

std::string TestDriver::blockedLocked(const WindowState& w) const {
    auto t = m_display.m_threads.find(w.thread);
    if (t != m_display.m_threads.end()) {
        if (t->second.boxes > 0) {
            return "its thread " + std::to_string(w.thread) + " waits in a message box";
        }
        if (t->second.popups > 0) {
            return "its thread " + std::to_string(w.thread) + " waits in a popup menu";
        }
    }
    for (const auto& [id, other] : m_display.m_windows) {
        if (other.thread == w.thread && other.opened && !other.destroyed &&
            other.sequence > w.sequence) {
            return "its thread has a later " + nameOf(other) + " open";
        }
    }
    return {};
}

TestDisplay::WindowState* TestDriver::actionLocked(const WindowRef& window, const char* what) {
    WindowState* w = findLocked(window, what);
    if (!w) {
        return nullptr;
    }
    if (!w->opened) {
        ADD_FAILURE() << what << ": " << nameOf(*w) << " is not open";
        return nullptr;
    }
    const std::string blocked = blockedLocked(*w);
    if (!blocked.empty()) {
        ADD_FAILURE() << what << ": " << nameOf(*w) << " takes no input: " << blocked;
        return nullptr;
    }
    return w;
}

std::vector<WindowInfo> TestDriver::Windows() {
    std::lock_guard guard(m_display.m_lock);
    std::vector<const WindowState*> open;
    for (const auto& [id, w] : m_display.m_windows) {
        if (w.opened && !w.destroyed) {
            open.push_back(&w);
        }
    }
    std::sort(open.begin(), open.end(),
              [](const WindowState* a, const WindowState* b) { return a->sequence < b->sequence; });
    std::vector<WindowInfo> out;
    for (const WindowState* w : open) {
        out.push_back({w->id, w->description->label, w->caption, w->thread,
                       !blockedLocked(*w).empty()});
    }
    return out;
}

WindowId TestDriver::Find(const std::string& labelOrCaption) {
    const std::vector<WindowInfo> open = Windows();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (it->label == labelOrCaption || it->caption == labelOrCaption) {
            return it->id;
        }
    }
    return 0;
}

bool TestDriver::IsOpen(const WindowRef& window) {
    if (window.Id() == 0) {
        return Find(window.Name()) != 0;
    }
    std::lock_guard guard(m_display.m_lock);
    auto it = m_display.m_windows.find(window.Id());
    return it != m_display.m_windows.end() && it->second.opened && !it->second.destroyed;
}

bool TestDriver::Blocked(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Blocked");
    return w && !blockedLocked(*w).empty();
}

// Controls -----------------------------------------------------------------------------------

const Control* TestDriver::descriptionOf(const WindowState& w, int number) const {
    for (const NumberedControl& n : w.numbered) {
        if (n.number == number) {
            return n.control;
        }
    }
    return nullptr;
}

int TestDriver::parentOf(const WindowState& w, int number) const {
    for (const NumberedControl& n : w.numbered) {
        if (n.number == number) {
            return n.parent;
        }
    }
    return 0;
}

int TestDriver::controlLocked(WindowState& w, const ControlRef& control, const char* what) {
    if (!control.ByName()) {
        if (control.Number() == 0 || descriptionOf(w, control.Number())) {
            return control.Number();
        }
        ADD_FAILURE() << what << ": " << nameOf(w) << " has no control " << control.Number();
        return 0;
    }
    for (const NumberedControl& n : w.numbered) {
        if (n.control->label == control.Name()) {
            return n.number;
        }
    }
    for (const NumberedControl& n : w.numbered) {
        if (!n.control->text.empty() && !isEntry(*n.control) &&
            n.control->kind != ControlKind::String && plain(n.control->text) == control.Name()) {
            return n.number;
        }
    }
    ADD_FAILURE() << what << ": " << nameOf(w) << " has no control \"" << control.Name() << "\"";
    return 0;
}

int TestDriver::listLocked(WindowState& w, const ControlRef& list, const char* what) {
    int number = 0;
    if (!list.Empty()) {
        number = controlLocked(w, list, what);
        if (number == 0) {
            return 0;
        }
    } else if (const Control* f = descriptionOf(w, w.focus);
               f && f->kind == ControlKind::List) {
        number = w.focus;
    } else {
        for (const NumberedControl& n : w.numbered) {
            if (n.control->kind == ControlKind::List) {
                if (number != 0) {
                    ADD_FAILURE() << what << ": " << nameOf(w) << " has several lists; name one";
                    return 0;
                }
                number = n.number;
            }
        }
    }
    const Control* c = descriptionOf(w, number);
    if (!c || c->kind != ControlKind::List) {
        ADD_FAILURE() << what << ": " << nameOf(w) << " has no such list";
        return 0;
    }
    return number;
}

bool TestDriver::shownLocked(const WindowState& w, int number) const {
    for (int n = number; n != 0;) {
        auto c = w.controls.find(n);
        if (c != w.controls.end() && c->second.hidden) {
            return false;
        }
        const int parent = parentOf(w, n);
        const Control* p = descriptionOf(w, parent);
        if (p && p->kind == ControlKind::Tab) {
            // Only the sheet's current tab shows its controls.
            const int sheet = parentOf(w, parent);
            int index = 0;
            for (const NumberedControl& t : w.numbered) {
                if (t.number == parent) {
                    break;
                }
                if (t.parent == sheet && t.control->kind == ControlKind::Tab) {
                    ++index;
                }
            }
            auto s = w.controls.find(sheet);
            if (s != w.controls.end() && s->second.tab != index) {
                return false;
            }
        }
        n = parent;
    }
    return true;
}

bool TestDriver::enabledLocked(const WindowState& w, int number) const {
    for (int n = number; n != 0; n = parentOf(w, n)) {
        auto c = w.controls.find(n);
        if (c != w.controls.end() && !c->second.enabled) {
            return false;
        }
    }
    return true;
}

std::vector<int> TestDriver::tabStopsLocked(const WindowState& w) const {
    std::vector<int> stops;
    for (const NumberedControl& n : w.numbered) {
        if (n.number > 0 && TakesFocus(*n.control) && shownLocked(w, n.number) &&
            enabledLocked(w, n.number)) {
            stops.push_back(n.number);
        }
    }
    return stops;
}

bool TestDriver::usableLocked(WindowState& w, int control, const char* what) {
    const Control* c = descriptionOf(w, control);
    if (!c) {
        return false;
    }
    const std::string name = "control " + std::to_string(control) + " (" + c->label + ")";
    if (!shownLocked(w, control)) {
        ADD_FAILURE() << what << ": " << name << " of " << nameOf(w) << " is not visible";
        return false;
    }
    if (!enabledLocked(w, control)) {
        ADD_FAILURE() << what << ": " << name << " of " << nameOf(w) << " is disabled";
        return false;
    }
    return true;
}

void TestDriver::leaveFieldLocked(WindowState& w, std::vector<Event>& events) {
    const Control* c = descriptionOf(w, w.focus);
    if (!c || !isEntry(*c)) {
        return;
    }
    const ControlState& s = w.controls[w.focus];
    if (s.text != s.shown) {
        events.push_back({w.id, EventKind::Accepted, w.focus, 0, s.text});
    }
}

void TestDriver::focusLocked(WindowState& w, int control, std::vector<Event>& events) {
    if (w.focus == control) {
        return;
    }
    leaveFieldLocked(w, events);
    w.focus = control;
    events.push_back({w.id, EventKind::Selected, control, 0, {}});
}

void TestDriver::tabLocked(WindowState& w, int step, std::vector<Event>& events) {
    const std::vector<int> stops = tabStopsLocked(w);
    if (stops.empty()) {
        ADD_FAILURE() << "Leave: " << nameOf(w) << " has no control that takes the focus";
        return;
    }
    int next;
    if (step > 0) {
        auto it = std::upper_bound(stops.begin(), stops.end(), w.focus);
        next = it == stops.end() ? stops.front() : *it;
    } else {
        auto it = std::lower_bound(stops.begin(), stops.end(), w.focus);
        next = it == stops.begin() ? stops.back() : *(it - 1);
    }
    focusLocked(w, next, events);
}

void TestDriver::defaultButtonLocked(WindowState& w, std::vector<Event>& events) {
    for (const NumberedControl& n : w.numbered) {
        if (n.control->kind == ControlKind::Button && n.control->defaultButton &&
            shownLocked(w, n.number) && enabledLocked(w, n.number)) {
            // Enter presses the default button where the focus is: the field is accepted first.
            leaveFieldLocked(w, events);
            events.push_back({w.id, EventKind::Accepted, n.number, 0, {}});
            return;
        }
    }
}

// Reading ------------------------------------------------------------------------------------

std::string TestDriver::Caption(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Caption");
    return w ? w->caption : std::string();
}

std::string TestDriver::Text(const WindowRef& window, const ControlRef& control) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Text");
    if (!w) {
        return {};
    }
    const int n = controlLocked(*w, control, "Text");
    if (n == 0) {
        return control.ByName() ? std::string() : w->caption;
    }
    return w->controls[n].text;
}

bool TestDriver::Enabled(const WindowRef& window, const ControlRef& control) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Enabled");
    const int n = w ? controlLocked(*w, control, "Enabled") : 0;
    return n != 0 && enabledLocked(*w, n);
}

bool TestDriver::Visible(const WindowRef& window, const ControlRef& control) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Visible");
    const int n = w ? controlLocked(*w, control, "Visible") : 0;
    return n != 0 && shownLocked(*w, n);
}

bool TestDriver::ReadOnly(const WindowRef& window, const ControlRef& control) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "ReadOnly");
    const int n = w ? controlLocked(*w, control, "ReadOnly") : 0;
    return n != 0 && w->controls[n].readOnly;
}

bool TestDriver::Refused(const WindowRef& window, const ControlRef& control) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Refused");
    const int n = w ? controlLocked(*w, control, "Refused") : 0;
    return n != 0 && w->controls[n].refused;
}

std::string TestDriver::Focus(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Focus");
    const Control* c = w ? descriptionOf(*w, w->focus) : nullptr;
    return c ? c->label : std::string();
}

int TestDriver::FocusNumber(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "FocusNumber");
    return w ? w->focus : 0;
}

std::string TestDriver::StatusText(const WindowRef& window, int section) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "StatusText");
    if (!w) {
        return {};
    }
    auto it = w->status.find(section);
    return it == w->status.end() ? std::string() : it->second;
}

std::vector<std::vector<std::string>> TestDriver::ListRows(const WindowRef& window,
                                                           const ControlRef& list) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "ListRows");
    const int n = w ? listLocked(*w, list, "ListRows") : 0;
    return n != 0 ? w->controls[n].rows : std::vector<std::vector<std::string>>{};
}

int TestDriver::ListSelection(const WindowRef& window, const ControlRef& list) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "ListSelection");
    const int n = w ? listLocked(*w, list, "ListSelection") : 0;
    return n != 0 ? w->controls[n].selected : -1;
}

int TestDriver::ScrollThumb(const WindowRef& window, const ControlRef& list) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "ScrollThumb");
    const int n = w ? listLocked(*w, list, "ScrollThumb") : 0;
    return n != 0 ? w->controls[n].thumb : 0;
}

int TestDriver::SheetTab(const WindowRef& window, const ControlRef& sheet) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "SheetTab");
    const int n = w ? controlLocked(*w, sheet, "SheetTab") : 0;
    return n != 0 ? w->controls[n].tab : 0;
}

int TestDriver::TimerPeriod(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "TimerPeriod");
    return w ? w->timerPeriod : 0;
}

bool TestDriver::Busy(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Busy");
    return w && w->busy;
}

WindowGeometry TestDriver::Geometry(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Geometry");
    if (!w) {
        return {};
    }
    return {w->x, w->y, w->width, w->height, w->maximized, w->minimized, w->resizable};
}

ControlGeometry TestDriver::Geometry(const WindowRef& window, const ControlRef& control) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Geometry");
    const int n = w ? controlLocked(*w, control, "Geometry") : 0;
    if (n == 0) {
        return {};
    }
    const ControlState& c = w->controls[n];
    return {c.x, c.y, c.width, c.height};
}

std::vector<int> TestDriver::AlertKeys(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "AlertKeys");
    if (!w) {
        return {};
    }
    std::vector<int> keys = w->description->alertKeys;
    for (int k : w->extraAlertKeys) {
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) {
            keys.push_back(k);
        }
    }
    return keys;
}

std::vector<StandardAction> TestDriver::StandardActions(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "StandardActions");
    return w ? w->actions : std::vector<StandardAction>{};
}

StandardAction TestDriver::LastStandardAction(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "LastStandardAction");
    return w && !w->actions.empty() ? w->actions.back() : StandardAction::None;
}

int TestDriver::ActivationReturns(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "ActivationReturns");
    return w ? w->activationReturns : 0;
}

void TestDriver::SetListPageRows(const WindowRef& window, int rows, const ControlRef& list) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "SetListPageRows");
    if (const int n = w ? listLocked(*w, list, "SetListPageRows") : 0) {
        w->controls[n].pageRows = std::max(rows, 1);
    }
}

// Acting -------------------------------------------------------------------------------------

void TestDriver::Type(const WindowRef& window, const ControlRef& field, const std::string& text) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "Type");
        const int n = w ? controlLocked(*w, field, "Type") : 0;
        if (n == 0 || !usableLocked(*w, n, "Type")) {
            return;
        }
        const Control* c = descriptionOf(*w, n);
        if (!isEntry(*c) || c->output || w->controls[n].readOnly) {
            ADD_FAILURE() << "Type: control " << n << " (" << c->label << ") of " << nameOf(*w)
                          << " takes no typing";
            return;
        }
        focusLocked(*w, n, events);
        w->controls[n].text = text;
    }
    act(std::move(events));
}

void TestDriver::Leave(const WindowRef& window) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        if (WindowState* w = actionLocked(window, "Leave")) {
            tabLocked(*w, 1, events);
        }
    }
    act(std::move(events));
}

void TestDriver::LeaveBack(const WindowRef& window) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        if (WindowState* w = actionLocked(window, "LeaveBack")) {
            tabLocked(*w, -1, events);
        }
    }
    act(std::move(events));
}

void TestDriver::Press(const WindowRef& window, const ControlRef& button) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "Press");
        const int n = w ? controlLocked(*w, button, "Press") : 0;
        if (n == 0 || !usableLocked(*w, n, "Press")) {
            return;
        }
        if (descriptionOf(*w, n)->kind != ControlKind::Button) {
            ADD_FAILURE() << "Press: control " << n << " of " << nameOf(*w) << " is no button";
            return;
        }
        focusLocked(*w, n, events);
        events.push_back({w->id, EventKind::Accepted, n, 0, {}});
    }
    act(std::move(events));
}

void TestDriver::Choose(const WindowRef& window, const ControlRef& item) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "Choose");
        const int n = w ? controlLocked(*w, item, "Choose") : 0;
        if (n == 0 || !usableLocked(*w, n, "Choose")) {
            return;
        }
        const Control* c = descriptionOf(*w, n);
        if (c->kind != ControlKind::Item) {
            ADD_FAILURE() << "Choose: control " << n << " of " << nameOf(*w)
                          << " is no menu item";
            return;
        }
        if (c->action != StandardAction::None) {
            // The window system carries out a standard action alone; the program sees none.
            w->actions.push_back(c->action);
            if (c->action == StandardAction::Close) {
                events.push_back({w->id, EventKind::CloseWindow, 0, 0, {}});
            }
        } else {
            events.push_back({w->id, EventKind::Accepted, n, 0, {}});
        }
    }
    act(std::move(events));
}

void TestDriver::Key(const WindowRef& window, int code) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "Key");
        if (!w) {
            return;
        }
        const auto& keys = w->description->alertKeys;
        if (std::find(keys.begin(), keys.end(), code) != keys.end() ||
            std::find(w->extraAlertKeys.begin(), w->extraAlertKeys.end(), code) !=
                w->extraAlertKeys.end()) {
            events.push_back({w->id, EventKind::AlertKey, w->focus, code, {}});
        } else if (code == kKeyTab || code == kShift + kKeyTab) {
            tabLocked(*w, code == kKeyTab ? 1 : -1, events);
        } else if (const Control* f = descriptionOf(*w, w->focus);
                   f && f->kind == ControlKind::List && code != kKeyEnter) {
            ControlState& list = w->controls[w->focus];
            const int rows = static_cast<int>(list.rows.size());
            auto scroll = [&](EventKind kind) {
                events.push_back({w->id, kind, w->focus, 0, {}});
            };
            switch (code) {
                case kKeyUp:
                    if (list.selected > 0) {
                        --list.selected;
                        events.push_back(
                            {w->id, EventKind::NewSelection, w->focus, list.selected, {}});
                    } else {
                        scroll(EventKind::ScrollUp);
                    }
                    break;
                case kKeyDown:
                    if (list.selected + 1 < rows) {
                        ++list.selected;
                        events.push_back(
                            {w->id, EventKind::NewSelection, w->focus, list.selected, {}});
                    } else {
                        scroll(EventKind::ScrollDown);
                    }
                    break;
                case kKeyPageUp:
                    scroll(EventKind::PageUp);
                    break;
                case kKeyPageDown:
                    scroll(EventKind::PageDown);
                    break;
                case kKeyHome:
                    scroll(EventKind::ScrollTop);
                    break;
                case kKeyEnd:
                    scroll(EventKind::ScrollBottom);
                    break;
                case kKeyAppsMenu:
                    events.push_back({w->id, EventKind::ContextMenu, w->focus, -1, {}});
                    break;
                default:
                    break;  // a key the list does nothing with
            }
        } else if (code == kKeyEnter) {
            defaultButtonLocked(*w, events);
        }
    }
    act(std::move(events));
}

void TestDriver::TypeInList(const WindowRef& window, const std::string& character,
                            const ControlRef& list) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "TypeInList");
        const int n = w ? listLocked(*w, list, "TypeInList") : 0;
        if (n == 0 || !usableLocked(*w, n, "TypeInList")) {
            return;
        }
        focusLocked(*w, n, events);
        events.push_back({w->id, EventKind::Locate, n, 0, character});
    }
    act(std::move(events));
}

void TestDriver::Spin(const WindowRef& window, const ControlRef& field, int direction) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "Spin");
        const int n = w ? controlLocked(*w, field, "Spin") : 0;
        if (n == 0 || !usableLocked(*w, n, "Spin")) {
            return;
        }
        const Control* c = descriptionOf(*w, n);
        if (c->kind != ControlKind::SpinBox || w->controls[n].readOnly ||
            (direction != 1 && direction != -1)) {
            ADD_FAILURE() << "Spin: control " << n << " (" << c->label << ") of " << nameOf(*w)
                          << " is no spin box that steps by " << direction;
            return;
        }
        focusLocked(*w, n, events);
        events.push_back(
            {w->id, direction > 0 ? EventKind::SpinUp : EventKind::SpinDown, n, 0, {}});
    }
    act(std::move(events));
}

void TestDriver::SelectRow(const WindowRef& window, int row, const ControlRef& list) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "SelectRow");
        const int n = w ? listLocked(*w, list, "SelectRow") : 0;
        if (n == 0 || !usableLocked(*w, n, "SelectRow")) {
            return;
        }
        ControlState& c = w->controls[n];
        if (row < 0 || row >= static_cast<int>(c.rows.size())) {
            ADD_FAILURE() << "SelectRow: the list of " << nameOf(*w) << " shows no row " << row
                          << " (" << c.rows.size() << " rows)";
            return;
        }
        focusLocked(*w, n, events);
        if (c.selected != row) {
            c.selected = row;
            events.push_back({w->id, EventKind::NewSelection, n, row, {}});
        }
    }
    act(std::move(events));
}

void TestDriver::DoubleClick(const WindowRef& window, int row, const ControlRef& list) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "DoubleClick");
        const int n = w ? listLocked(*w, list, "DoubleClick") : 0;
        if (n == 0 || !usableLocked(*w, n, "DoubleClick")) {
            return;
        }
        ControlState& c = w->controls[n];
        if (row < 0 || row >= static_cast<int>(c.rows.size())) {
            ADD_FAILURE() << "DoubleClick: the list of " << nameOf(*w) << " shows no row " << row
                          << " (" << c.rows.size() << " rows)";
            return;
        }
        // The first click highlights the row.
        focusLocked(*w, n, events);
        if (c.selected != row) {
            c.selected = row;
            events.push_back({w->id, EventKind::NewSelection, n, row, {}});
        }
        events.push_back({w->id, EventKind::DoubleClick, n, row, {}});
    }
    act(std::move(events));
}

void TestDriver::ContextMenu(const WindowRef& window, int row, const ControlRef& list) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "ContextMenu");
        const int n = w ? listLocked(*w, list, "ContextMenu") : 0;
        if (n == 0 || !usableLocked(*w, n, "ContextMenu")) {
            return;
        }
        const ControlState& c = w->controls[n];
        if (row < -1 || row >= static_cast<int>(c.rows.size())) {
            ADD_FAILURE() << "ContextMenu: the list of " << nameOf(*w) << " shows no row " << row;
            return;
        }
        // The highlight is the program's to move (it reads the row from the event).
        focusLocked(*w, n, events);
        events.push_back({w->id, EventKind::ContextMenu, n, row, {}});
    }
    act(std::move(events));
}

void TestDriver::SetTab(const WindowRef& window, const ControlRef& sheet, int tab) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "SetTab");
        const int n = w ? controlLocked(*w, sheet, "SetTab") : 0;
        if (n == 0 || !usableLocked(*w, n, "SetTab")) {
            return;
        }
        int tabs = 0;
        for (const NumberedControl& t : w->numbered) {
            tabs += t.parent == n && t.control->kind == ControlKind::Tab ? 1 : 0;
        }
        if (descriptionOf(*w, n)->kind != ControlKind::Sheet || tab < 0 || tab >= tabs) {
            ADD_FAILURE() << "SetTab: control " << n << " of " << nameOf(*w)
                          << " is no sheet with a tab " << tab;
            return;
        }
        if (w->controls[n].tab != tab) {
            w->controls[n].tab = tab;
            events.push_back({w->id, EventKind::TabChanged, n, tab, {}});
        }
    }
    act(std::move(events));
}

void TestDriver::Scroll(const WindowRef& window, EventKind kind, int value,
                        const ControlRef& list) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "Scroll");
        const int n = w ? listLocked(*w, list, "Scroll") : 0;
        if (n == 0 || !usableLocked(*w, n, "Scroll")) {
            return;
        }
        if (!isScroll(kind) || (kind == EventKind::ScrollDrag && (value < 0 || value > 100))) {
            ADD_FAILURE() << "Scroll: not a scroll-bar event (drag value " << value << ")";
            return;
        }
        if (kind == EventKind::ScrollDrag) {
            w->controls[n].thumb = value;
        } else {
            value = 0;
        }
        events.push_back({w->id, kind, n, value, {}});
    }
    act(std::move(events));
}

void TestDriver::windowEvent(const WindowRef& window, EventKind kind, const char* what) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        if (WindowState* w = actionLocked(window, what)) {
            events.push_back({w->id, kind, 0, 0, {}});
        }
    }
    act(std::move(events));
}

void TestDriver::Tick(const WindowRef& window) {
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = findLocked(window, "Tick");
        if (!w) {
            return;
        }
        if (w->timerPeriod <= 0) {
            ADD_FAILURE() << "Tick: " << nameOf(*w) << " has no timer";
            return;
        }
    }
    windowEvent(window, EventKind::Timer, "Tick");
}

void TestDriver::Activate(const WindowRef& window) {
    windowEvent(window, EventKind::GainFocus, "Activate");
}

void TestDriver::Close(const WindowRef& window) {
    windowEvent(window, EventKind::CloseWindow, "Close");
}

void TestDriver::ResizeTo(const WindowRef& window, int width, int height) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "ResizeTo");
        if (!w) {
            return;
        }
        if (!w->resizable || width <= 0 || height <= 0) {
            ADD_FAILURE() << "ResizeTo: " << nameOf(*w) << " cannot be made " << width << " by "
                          << height;
            return;
        }
        w->maximized = false;
        w->minimized = false;
        w->width = std::max(width, w->minWidth);
        w->height = std::max(height, w->minHeight);
        events.push_back({w->id, EventKind::Resized, 0, 0, {}});
    }
    act(std::move(events));
}

void TestDriver::Maximize(const WindowRef& window) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "Maximize");
        if (!w) {
            return;
        }
        if (!w->resizable) {
            ADD_FAILURE() << "Maximize: " << nameOf(*w) << " has a fixed size";
            return;
        }
        w->maximized = true;
        w->minimized = false;
        events.push_back({w->id, EventKind::Resized, 0, 0, {}});
    }
    act(std::move(events));
}

void TestDriver::Minimize(const WindowRef& window) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        if (WindowState* w = actionLocked(window, "Minimize")) {
            w->minimized = true;
            events.push_back({w->id, EventKind::Resized, 0, 0, {}});
        }
    }
    act(std::move(events));
}

void TestDriver::Restore(const WindowRef& window) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        if (WindowState* w = actionLocked(window, "Restore")) {
            // A minimised window comes back as it was; a maximised one to its normal size.
            if (w->minimized) {
                w->minimized = false;
            } else {
                w->maximized = false;
            }
            events.push_back({w->id, EventKind::Resized, 0, 0, {}});
        }
    }
    act(std::move(events));
}

// Message boxes and popups -------------------------------------------------------------------

std::vector<ShownMessage> TestDriver::PendingMessages() {
    std::lock_guard guard(m_display.m_lock);
    std::vector<ShownMessage> out;
    for (const ShownMessage& box : m_display.m_messages) {
        if (!box.answered) {
            out.push_back(box);
        }
    }
    return out;
}

std::vector<ShownMessage> TestDriver::Messages() {
    std::lock_guard guard(m_display.m_lock);
    return m_display.m_messages;
}

void TestDriver::answerLocked(ShownMessage& box, rt::Button button) {
    box.answered = true;
    box.answer = button;
    // Counted out here, not when the thread wakes: the screen is not settled until it waits again.
    --m_display.threadLocked(box.thread).boxes;
}

void TestDriver::Answer(rt::Button button) {
    {
        std::lock_guard guard(m_display.m_lock);
        std::vector<ShownMessage*> pending;
        for (ShownMessage& box : m_display.m_messages) {
            if (!box.answered) {
                pending.push_back(&box);
            }
        }
        if (pending.size() != 1) {
            std::ostringstream threads;
            for (const ShownMessage* box : pending) {
                threads << " " << box->thread;
            }
            ADD_FAILURE() << "Answer: " << pending.size() << " message boxes wait"
                          << (pending.empty() ? "" : " (threads" + threads.str() +
                                                         "); use AnswerFor");
            return;
        }
        if ((pending[0]->buttons & button) == 0) {
            ADD_FAILURE() << "Answer: the box \"" << pending[0]->text << "\" has no button "
                          << unsigned{button};
            return;
        }
        answerLocked(*pending[0], button);
    }
    m_display.m_changed.notify_all();
    WaitIdle();
}

void TestDriver::AnswerFor(int thread, rt::Button button) {
    {
        std::lock_guard guard(m_display.m_lock);
        auto box = std::find_if(m_display.m_messages.begin(), m_display.m_messages.end(),
                                [&](const ShownMessage& b) { return !b.answered && b.thread == thread; });
        if (box == m_display.m_messages.end()) {
            ADD_FAILURE() << "AnswerFor: no message box of thread " << thread << " waits";
            return;
        }
        if ((box->buttons & button) == 0) {
            ADD_FAILURE() << "AnswerFor: the box \"" << box->text << "\" has no button "
                          << unsigned{button};
            return;
        }
        answerLocked(*box, button);
    }
    m_display.m_changed.notify_all();
    WaitIdle();
}

std::optional<ShownPopup> TestDriver::PendingPopup() {
    std::lock_guard guard(m_display.m_lock);
    std::optional<ShownPopup> found;
    for (const auto& p : m_display.m_popups) {
        if (!p.chosen) {
            if (found) {
                ADD_FAILURE() << "PendingPopup: several popup menus wait";
                return std::nullopt;
            }
            found = p.popup;
        }
    }
    return found;
}

void TestDriver::ChoosePopup(int index) {
    int thread = 0;
    {
        std::lock_guard guard(m_display.m_lock);
        int waiting = 0;
        for (const auto& p : m_display.m_popups) {
            if (!p.chosen) {
                ++waiting;
                thread = p.popup.thread;
            }
        }
        if (waiting != 1) {
            ADD_FAILURE() << "ChoosePopup: " << waiting << " popup menus wait";
            return;
        }
    }
    ChoosePopupFor(thread, index);
}

void TestDriver::ChoosePopupFor(int thread, int index) {
    {
        std::lock_guard guard(m_display.m_lock);
        auto p = std::find_if(m_display.m_popups.begin(), m_display.m_popups.end(),
                              [&](const auto& w) { return !w.chosen && w.popup.thread == thread; });
        if (p == m_display.m_popups.end()) {
            ADD_FAILURE() << "ChoosePopup: no popup menu of thread " << thread << " waits";
            return;
        }
        const auto& items = p->popup.items;
        if (index < -1 || index >= static_cast<int>(items.size()) ||
            (index >= 0 && !items[static_cast<std::size_t>(index)].enabled)) {
            ADD_FAILURE() << "ChoosePopup: item " << index << " cannot be chosen";
            return;
        }
        p->chosen = true;
        p->choice = index;
        --m_display.threadLocked(thread).popups;
    }
    m_display.m_changed.notify_all();
    WaitIdle();
}

}  // namespace disp
