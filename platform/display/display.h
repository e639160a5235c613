#pragma once
// The Display interface: what a window procedure's thread asks of the window system, and the
// events the window system hands back.
//
// A window belongs to the runtime thread that created it. Every call below is made by that
// thread (or, for ShowMessage and Popup, by any runtime thread for itself) and returns when the
// display has carried it out; the display marshals it to the window system's own thread. Events
// go into the owning thread's EventQueue; the window system never calls procedure code.
//
// While a thread has a later window open, or waits in a message box or popup, its earlier windows
// take no input (window-modal); other threads' windows keep working.
//
// Entries and spin boxes: the user completes entry in a field, and the display posts Accepted
// with its text, when leaving it after any edit (typing, deleting, pasting), even when the text
// ends as it was, and at every Enter in it, touched or not. Passing through an untouched field
// posts nothing. The Accepted event says whether the user changed the text since the program
// last showed it (value kTyped), even back to the same text: a typed text is read as typed,
// while an untouched one may stand for more than it shows (a time without its seconds). A
// spin-box step is a SpinUp or SpinDown of its own, accepted as it is made; text typed before
// it is accepted first. Escape in a field shown as refused puts back the text the program last
// showed there.
//
// Two displays implement it: the Qt display (real windows) and the test display (no window
// system, driven by tests).

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/description.h"
#include "platform/runtime/busy.h"
#include "platform/runtime/message_box.h"
#include "platform/runtime/progress.h"

namespace disp {

using WindowId = int;  // > 0; 0 is no window

enum class EventKind {
    Accepted,     // control: an entry completed (text: its text; value: kTyped or 0), a button
                  // or menu item pressed
    Selected,     // control gained the input focus
    GainFocus,    // the window was activated
    Timer,        // the window's timer period passed
    AlertKey,     // value: key code; control: the focused control
    CloseWindow,  // the user (or the program) asks the window to close
    Resized,      // the user resized, maximised, minimised or restored the window
    // Lists (control: the list).
    NewSelection,  // value: the highlighted row (0-based within the shown page)
    ScrollUp,      // line up past the first shown row
    ScrollDown,    // line down past the last shown row
    PageUp,
    PageDown,
    ScrollTop,     // Home, or the thumb to the top
    ScrollBottom,  // End, or the thumb to the bottom
    ScrollDrag,    // value: the thumb position 0..100
    Locate,        // text: the printable character typed in the list, or "\b" for Backspace
    DoubleClick,   // value: row
    ContextMenu,   // value: row under the pointer, -1 from the keyboard
    // Sheets (control: the sheet).
    TabChanged,  // value: the new tab, 0-based
    // Spin boxes (control: the spin box).
    SpinUp,
    SpinDown,
};

// The value of an entry's Accepted event when the user typed, deleted or pasted in it.
constexpr int kTyped = 1;

struct Event {
    WindowId window = 0;
    EventKind kind = EventKind::Accepted;
    int control = 0;
    int value = 0;
    std::string text;
};

// A runtime thread's queue of events, one per thread (ThreadQueue). The display posts from its
// own thread; the owning thread takes. Take blocks until an event for `window` arrives (events of
// the thread's other windows stay queued).
class EventQueue {
public:
    void Post(Event event);
    Event Take(WindowId window);
    std::optional<Event> TryTake(WindowId window);
    void Discard(WindowId window);
    bool Empty() const;

    // Test seam: observes threads that wait for input, so that the test display can tell when a
    // thread is idle. No program sets one.
    struct WaitObserver {
        virtual ~WaitObserver() = default;
        virtual void Waiting(int thread, bool waiting) = 0;
        // An event went into `queue`. Called under the queue's lock, so it is ordered with the
        // owner's Waiting reports: a report after it has seen the event.
        virtual void Posted(const EventQueue& /*queue*/) {}
    };
    static void SetWaitObserver(WaitObserver* observer);

private:
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<Event> m_events;  // GUARDED_BY(m_lock)
};

EventQueue& ThreadQueue();

enum class State { Enabled, Hidden, ReadOnly, Refused, Busy };

enum class Property {
    X,  // dialog units; kNotSet for "where the window system places it"
    Y,
    Width,
    Height,
    Maximized,
    Minimized,
    Resizable,
    TimerPeriod,  // hundredths of a second
    Focus,        // the focused control's number
    MinWidth,     // the window never shrinks below this (dialog units)
    MinHeight,
};

constexpr int kNotSet = -2147483647 - 1;

// A window's placement, in dialog units. As read, every field as the window stands. As set: the
// window maximized or minimized as given; x and y kNotSet for where the window system places
// it; width and height kNotSet to keep its size, and kept anyway where it cannot be resized.
struct Placement {
    bool maximized = false;
    bool minimized = false;
    bool resizable = false;  // read only
    int x = kNotSet, y = kNotSet, width = kNotSet, height = kNotSet;
};

// How every display sets a placement, through the window's own properties: a maximized window
// that is to be normal is restored first, so that the position and size land on the normal
// window; one that is to be maximized is maximized last, over them.
void ApplyPlacement(const Placement& to, const std::function<int(Property)>& get,
                    const std::function<void(Property, int)>& set);

// The focused control and the text it shows.
struct FocusedText {
    int control = 0;
    std::string text;
};

// What an entry or spin box takes and expects (Window::Bind gives them).
struct FieldRules {
    // Typed or pasted text never grows beyond this many UTF-8 bytes, and never by half a
    // character; 0: no limit.
    int maxBytes = 0;
    // What the field expects: always its tool tip, and said (in the window's first status
    // section, where it has a status bar) while a typed text is refused.
    std::string hint;
};

struct PopupItem {
    std::string text;
    std::string icon;
    bool enabled = true;
};

class Display {
public:
    virtual ~Display() = default;

    // Creates the window of `window` for the calling thread, hidden; its events go to `queue`.
    virtual WindowId Create(const WindowDescription& window, EventQueue& queue) = 0;
    // Shows it: centred when its description says so, else where the window system places it.
    virtual void Open(WindowId id) = 0;
    virtual void Destroy(WindowId id) = 0;

    // control 0 is the window itself (its caption).
    virtual void SetText(WindowId id, int control, const std::string& text) = 0;
    virtual std::string Text(WindowId id, int control) = 0;
    virtual void SetStatusText(WindowId id, int section, const std::string& text) = 0;
    virtual void SetState(WindowId id, int control, State state, bool on) = 0;
    // What a field refused from now on says in place of its hint (empty: the hint), until it
    // is no longer refused.
    virtual void SetRefusal(WindowId id, int control, const std::string& why) = 0;
    virtual void SetFieldRules(WindowId id, int control, const FieldRules& rules) = 0;
    virtual void SetFocus(WindowId id, int control) = 0;
    // Keys (codes of keys.h) that raise AlertKey events while the window has the focus, besides
    // those of its description; replaces the previous extra set.
    virtual void SetAlertKeys(WindowId id, const std::vector<int>& keys) = 0;
    virtual int GetProperty(WindowId id, Property property) = 0;
    virtual void SetProperty(WindowId id, Property property, int value) = 0;
    // The placement in one call each (ApplyPlacement's order).
    virtual Placement GetPlacement(WindowId id) = 0;
    virtual void SetPlacement(WindowId id, const Placement& placement) = 0;
    // The focused control's number and text in one call.
    virtual FocusedText Focused(WindowId id) = 0;

    // Moves and sizes a control (dialog units), for a window laid out again after a resize.
    virtual void MoveControl(WindowId id, int control, int x, int y, int width, int height) = 0;

    // Lists: the display shows exactly the rows it is given; the scroll bar is the caller's.
    virtual void SetListRows(WindowId id, int list,
                             const std::vector<std::vector<std::string>>& rows, int selected) = 0;
    virtual int ListPageRows(WindowId id, int list) = 0;  // rows that fit the list's height
    virtual void SetScrollThumb(WindowId id, int list, int position) = 0;  // 0..100
    virtual int SheetTab(WindowId id, int sheet) = 0;
    virtual void SetSheetTab(WindowId id, int sheet, int tab) = 0;

    // Block the calling thread until answered; the thread's own windows take no input meanwhile.
    virtual int Popup(WindowId id, const std::vector<PopupItem>& items) = 0;  // index, or -1
    virtual rt::Button ShowMessage(const rt::MessageRequest& request) = 0;

    // Standard actions that the window system carries out alone (cut, copy, paste, printer
    // set-up, help, window arrangement).
    virtual void StandardActionOf(WindowId id, StandardAction action) = 0;

    // At program end: asks every window not owned by `thread` to close (posts CloseWindow).
    virtual void CloseWindowsOfOtherThreads(int thread) = 0;

    // The busy cursor over every window of the program, from any thread, in on/off pairs that
    // may overlap: shown while at least one pair is open. The windows stay drawn.
    virtual void SetBusy(bool on) = 0;

    // Long work of a runtime thread (progress.h), from that thread: shown after a moment, with a
    // way to stop it, until it is done. A display that shows none lets the work run to its end.
    virtual void ShowProgress(std::shared_ptr<rt::Progress> progress) { (void)progress; }
};

// While it lives, the runtime's message boxes, busy cursor and long work (message_box.h, busy.h,
// progress.h) show on
// `display`; the route before it is put back after. A program's start sets one up for the run of
// the program, the test driver for its own lifetime. Routes nest, so they end in the reverse
// order of their making; a box still open when its route ends keeps using `display`, which must
// outlive it.
class DisplayRoute {
public:
    explicit DisplayRoute(Display& display);
    ~DisplayRoute();
    DisplayRoute(const DisplayRoute&) = delete;
    DisplayRoute& operator=(const DisplayRoute&) = delete;

private:
    rt::MessageBoxHandler m_previousBox;
    rt::BusyHandler m_previousBusy;
    rt::ProgressHandler m_previousProgress;
};

}  // namespace disp
