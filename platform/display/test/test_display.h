#pragma once
// The test display: a Display with no window system. It keeps in memory what a person would see
// of every window (caption, the controls' shown texts and states, focus, status bar, list rows,
// sheet tabs, timer, geometry in dialog units) and the message boxes and popups that wait for an
// answer. A TestDriver (test_driver.h) acts on it as a person would and reads it back.
//
// Threads: runtime threads call the Display interface; the test's own thread drives. All state is
// guarded by one lock (m_lock). Posting an event never happens under m_lock, since the queue's
// observer calls back into the display under the queue's lock; m_postLock keeps a window's queue
// alive while an event is posted to it.
//
// Events come only from driver actions, and CloseWindow from StandardActionOf(Close) and
// CloseWindowsOfOtherThreads: what the program itself does (SetText, SetFocus, SetSheetTab, ...)
// changes the screen silently. Closing a message box hands the activation back to the thread's
// newest window; that is counted, never posted as GainFocus.
//
// Geometry: a window opens centred on a screen of kTestScreenWidth by kTestScreenHeight dialog
// units when its description says so, else at (kTestDefaultX, kTestDefaultY), where this window
// system places a window with no position. Setting X or Y to kNotSet puts it back there. X, Y,
// Width and Height are the window's normal (restored) geometry, also while it is maximised or
// minimised. A window never becomes smaller than its minimum size.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/display/display.h"

namespace disp {

constexpr int kTestScreenWidth = 640;
constexpr int kTestScreenHeight = 480;
constexpr int kTestDefaultX = 10;
constexpr int kTestDefaultY = 10;
// A list row, and its header line when a column has a header, in dialog units.
constexpr int kTestListRowHeight = 10;

// A message box as shown.
struct ShownMessage {
    int id = 0;      // in the order shown, from 1
    int thread = 0;  // the asking runtime thread
    std::string caption;
    std::string text;
    rt::Icon icon = rt::Icon::None;
    unsigned buttons = rt::ButtonOk;
    rt::Button defaultButton = rt::ButtonOk;
    bool answered = false;
    rt::Button answer = rt::ButtonNone;
};

// A popup menu waiting for a choice.
struct ShownPopup {
    int id = 0;
    WindowId window = 0;
    int thread = 0;
    std::vector<PopupItem> items;
};

class TestDisplay : public Display {
public:
    TestDisplay();
    ~TestDisplay() override;
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    WindowId Create(const WindowDescription& window, EventQueue& queue) override;
    void Open(WindowId id) override;
    void Destroy(WindowId id) override;
    void SetText(WindowId id, int control, const std::string& text) override;
    std::string Text(WindowId id, int control) override;
    void SetStatusText(WindowId id, int section, const std::string& text) override;
    void SetState(WindowId id, int control, State state, bool on) override;
    void SetRefusal(WindowId id, int control, const std::string& why) override;
    void SetFieldRules(WindowId id, int control, const FieldRules& rules) override;
    void SetFocus(WindowId id, int control) override;
    void SetAlertKeys(WindowId id, const std::vector<int>& keys) override;
    int GetProperty(WindowId id, Property property) override;
    void SetProperty(WindowId id, Property property, int value) override;
    Placement GetPlacement(WindowId id) override;
    void SetPlacement(WindowId id, const Placement& placement) override;
    FocusedText Focused(WindowId id) override;
    void SetListRows(WindowId id, int list, const std::vector<std::vector<std::string>>& rows,
                     int selected) override;
    int ListPageRows(WindowId id, int list) override;
    void SetScrollThumb(WindowId id, int list, int position) override;
    int SheetTab(WindowId id, int sheet) override;
    void SetSheetTab(WindowId id, int sheet, int tab) override;
    int Popup(WindowId id, const std::vector<PopupItem>& items) override;
    rt::Button ShowMessage(const rt::MessageRequest& request) override;
    void StandardActionOf(WindowId id, StandardAction action) override;
    void CloseWindowsOfOtherThreads(int thread) override;
    void MoveControl(WindowId id, int control, int x, int y, int width, int height) override;
    void SetBusy(bool on) override;

    // A runtime thread ended (from its thread-exit hook).
    void ThreadEnded(int thread);

private:
    friend class TestDriver;

    struct ControlState {
        std::string text;   // what the control shows now (typed text included)
        std::string shown;  // the text last set by the program: leaving with another is Accepted
        bool enabled = true;
        bool hidden = false;
        bool readOnly = false;
        bool refused = false;
        bool full = false;    // the last typing met the field's byte limit and was cut
        std::string refusal;  // said in place of the hint while refused
        bool edited = false;  // typed into since the program last set the text or it was accepted
        FieldRules rules;
        std::vector<std::vector<std::string>> rows;
        int selected = -1;
        int thumb = 0;
        int tab = 0;
        int pageRows = 0;  // a test's override of the rows that fit; 0: from the height
        int x = 0, y = 0, width = 0, height = 0;  // as described, or as last moved
    };

    struct WindowState {
        WindowId id = 0;
        int thread = 0;
        long sequence = 0;  // creation order
        EventQueue* queue = nullptr;
        std::unique_ptr<WindowDescription> description;  // stable: numbered points into it
        std::vector<NumberedControl> numbered;
        std::map<int, ControlState> controls;
        std::string caption;
        bool opened = false;
        bool destroyed = false;
        bool busy = false;
        int focus = 0;
        std::map<int, std::string> status;
        std::vector<int> extraAlertKeys;
        int timerPeriod = 0;
        int x = 0, y = 0, width = 0, height = 0;
        bool maximized = false;
        bool minimized = false;
        bool resizable = true;
        int minWidth = 0, minHeight = 0;
        std::vector<StandardAction> actions;
        int activationReturns = 0;
    };

    struct ThreadState {
        bool tracked = false;  // started by the driver
        bool ended = false;
        bool waiting = false;  // in EventQueue::Take
        bool kicked = false;   // an event was posted since it last began to wait
        int boxes = 0;
        int popups = 0;
    };

    struct PopupWait {
        ShownPopup popup;
        bool chosen = false;
        int choice = -1;
    };

    class Observer : public EventQueue::WaitObserver {
    public:
        explicit Observer(TestDisplay& display) : m_display(display) {}
        void Waiting(int thread, bool waiting) override;
        void Posted(const EventQueue& queue) override;

    private:
        TestDisplay& m_display;
    };

    // Notes the calling runtime thread, so that its end is heard of.
    void contact();
    ThreadState& threadLocked(int thread);
    WindowState* windowLocked(WindowId id);
    ControlState* controlLocked(WindowState& w, int control);
    int openingX(const WindowState& w) const;
    int openingY(const WindowState& w) const;
    bool settledLocked() const;
    // Posts to a live window's queue; never under m_lock. False if the window is gone.
    bool post(Event event);
    void posts(std::vector<Event> events);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;  // any change of what WaitIdle or a waiting box looks at
    std::mutex m_postLock;              // taken before m_lock, never while holding it
    Observer m_observer{*this};
    std::map<WindowId, WindowState> m_windows;        // GUARDED_BY(m_lock)
    std::map<const EventQueue*, int> m_queueThreads;  // GUARDED_BY(m_lock)
    std::map<int, ThreadState> m_threads;             // GUARDED_BY(m_lock)
    std::vector<ShownMessage> m_messages;             // GUARDED_BY(m_lock)
    std::vector<PopupWait> m_popups;                  // GUARDED_BY(m_lock)
    WindowId m_nextWindow = 1;                        // GUARDED_BY(m_lock)
    long m_nextSequence = 1;                          // GUARDED_BY(m_lock)
    int m_nextPopup = 1;                              // GUARDED_BY(m_lock)
    int m_busy = 0;                                   // GUARDED_BY(m_lock) open busy pairs
    int m_busyShown = 0;        // GUARDED_BY(m_lock) how often the busy cursor came on
    int m_baselineThreads = 0;  // runtime threads already running when the display was made
    TestDisplay* m_previousActive = nullptr;  // the display that hears of thread ends before
};

}  // namespace disp
